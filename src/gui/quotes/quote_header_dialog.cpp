#include "quotes/quote_header_dialog.h"

#include "db/database.h"
#include "widgets/widgets.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

QuoteHeaderDialog::QuoteHeaderDialog(const QString &customer_name, const QString &project_name,
                                     QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("宛先・件名の入力"));
    setModal(true);
    resize(460, 180);

    auto *layout = new QVBoxLayout(this);
    auto *caption =
        plain_label(QStringLiteral("見積書を仕上げるには、宛先（顧客名）と件名を入力してください。"), this);
    caption->setWordWrap(true);
    layout->addWidget(caption);

    auto *form = new QFormLayout;
    auto *customer_row = new QHBoxLayout;
    auto *pick_btn = new QPushButton(QStringLiteral("👤"), this);
    pick_btn->setObjectName(QStringLiteral("iconBtn"));
    pick_btn->setFixedSize(36, 34);
    pick_btn->setToolTip(QStringLiteral("顧客マスタから選択"));
    pick_btn->setAutoDefault(false);
    customer_row->addWidget(pick_btn);

    m_customer_combo = new NoWheelComboBox(this);
    m_customer_combo->setEditable(true);
    m_customer_combo->setInsertPolicy(QComboBox::NoInsert);
    m_customer_combo->lineEdit()->setPlaceholderText(
        QStringLiteral("顧客名（登録済みから選択、または自由入力）"));
    enable_popup_on_dblclick(m_customer_combo);
    enable_fuzzy_completion(m_customer_combo);
    for (const Customer &customer : list_customers()) {
        m_customer_combo->addItem(customer.name, QVariant::fromValue<qlonglong>(customer.id));
        m_existing_names.insert(customer.name);
    }
    m_customer_combo->setCurrentIndex(-1);
    m_customer_combo->setEditText(customer_name);
    customer_row->addWidget(m_customer_combo, 1);

    auto *clear_btn = new QPushButton(QStringLiteral("✕"), this);
    clear_btn->setObjectName(QStringLiteral("iconBtn"));
    clear_btn->setFixedSize(32, 34);
    clear_btn->setToolTip(QStringLiteral("宛先をクリア"));
    clear_btn->setAutoDefault(false);
    customer_row->addWidget(clear_btn);
    form->addRow(plain_label(QStringLiteral("宛先"), this), customer_row);

    m_project_edit = new QLineEdit(project_name, this);
    m_project_edit->setPlaceholderText(QStringLiteral("案件名"));
    form->addRow(plain_label(QStringLiteral("件名"), this), m_project_edit);
    layout->addLayout(form);

    m_register_check = new QCheckBox(QStringLiteral("この宛先を顧客マスタに新規登録する"), this);
    layout->addWidget(m_register_check);

    auto *buttons = new QDialogButtonBox(this);
    // Named before the box takes it: a name given to a button already polished would not reach
    // the style sheet.
    auto *next_btn = new QPushButton(QStringLiteral("次へ"), this);
    next_btn->setObjectName(QStringLiteral("primaryBtn"));
    buttons->addButton(next_btn, QDialogButtonBox::AcceptRole);
    next_btn->setDefault(true);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    connect(pick_btn, &QPushButton::clicked, m_customer_combo, &QComboBox::showPopup);
    connect(clear_btn, &QPushButton::clicked, this, [this] {
        m_customer_combo->setCurrentIndex(-1);
        m_customer_combo->clearEditText();
        m_customer_combo->setFocus();
    });
    connect(m_customer_combo, &QComboBox::currentTextChanged, this,
            &QuoteHeaderDialog::update_register_check);
    connect(next_btn, &QPushButton::clicked, this, &QuoteHeaderDialog::on_next_clicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    update_register_check();
}

QuoteHeaderValues QuoteHeaderDialog::get_values() const
{
    return {m_customer_combo->currentText().trimmed(), m_project_edit->text().trimmed(),
            m_register_check->isChecked()};
}

void QuoteHeaderDialog::update_register_check()
{
    const QString name = m_customer_combo->currentText().trimmed();
    const bool is_new = !name.isEmpty() && !m_existing_names.contains(name);
    m_register_check->setEnabled(is_new);
    if (!is_new)
        m_register_check->setChecked(false);
}

void QuoteHeaderDialog::on_next_clicked()
{
    if (m_customer_combo->currentText().trimmed().isEmpty()) {
        m_customer_combo->setFocus();
        return;
    }
    if (m_project_edit->text().trimmed().isEmpty()) {
        m_project_edit->setFocus();
        return;
    }
    accept();
}

} // namespace orvane
