#include "accounting/accounting_mapping_dialog.h"
#include "widgets/widgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace orvane {

namespace {

QString field_id(const QString &service, const QString &key)
{
    return service + QLatin1Char('/') + key;
}

} // namespace

AccountingMappingDialog::AccountingMappingDialog(QWidget *parent,
                                                 const std::vector<AccountingMapping> &mappings,
                                                 int fiscal_start_month, const QString &initial_service)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("会計ソフト連携の設定"));
    setModal(true);
    setMinimumSize(660, 600);
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("会計ソフトに登録されている名称と1文字でも違うと取り込めません。"
                                            "お使いの会計ソフトの勘定科目・税区分の名称に合わせてください。"),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    m_tabs = new QTabWidget(this);
    for (const QString &service : accounting_services()) {
        auto *scroll = new QScrollArea(m_tabs);
        scroll->setWidgetResizable(true);
        auto *page = new QWidget(scroll);
        auto *form = new QFormLayout(page);
        for (const MappingField &f : mapping_fields()) {
            if (f.key == mapping_key::METHOD) {
                auto *box = new QComboBox(page);
                box->addItem(QStringLiteral("税込経理"), METHOD_INCLUSIVE);
                box->addItem(QStringLiteral("税抜経理"), METHOD_EXCLUSIVE);
                form->addRow(f.label, box);
                m_methods.insert(service, box);
                // The tax names that follow the method's defaults change with it.
                connect(box, &QComboBox::currentIndexChanged, this, [this, service] {
                    AccountingMapping m = mapping_of(service);
                    fill(service, m);
                });
                continue;
            }
            // freee's transaction import has no sub-account column.
            if (service == SERVICE_FREEE && f.key.endsWith(QLatin1String("_sub")))
                continue;
            auto *edit = new QLineEdit(page);
            edit->setObjectName(f.key);
            form->addRow(f.label, edit);
            m_fields.insert(field_id(service, f.key), edit);
        }
        auto *reset =
            new QPushButton(QStringLiteral("%1の初期値に戻す").arg(accounting_service_name(service)), page);
        form->addRow(QString(), reset);
        m_resets.insert(service, reset);
        connect(reset, &QPushButton::clicked, this,
                [this, service] { fill(service, AccountingMapping(service)); });
        scroll->setWidget(page);
        m_tabs->addTab(scroll, accounting_service_name(service));
    }
    for (const AccountingMapping &m : mappings)
        fill(m.service(), m);
    const qsizetype initial = accounting_services().indexOf(initial_service);
    if (initial >= 0)
        m_tabs->setCurrentIndex(static_cast<int>(initial));
    layout->addWidget(m_tabs, 1);

    auto *fiscal = new QFormLayout;
    m_fiscal_month = new QComboBox(this);
    for (int month = 1; month <= 12; ++month)
        m_fiscal_month->addItem(QStringLiteral("%1月").arg(month), month);
    m_fiscal_month->setCurrentIndex(std::clamp(fiscal_start_month, 1, 12) - 1);
    fiscal->addRow(QStringLiteral("会計期間の始まり（「今期」の期首）"), m_fiscal_month);
    layout->addLayout(fiscal);

    m_problems = plain_label(this);
    m_problems->setWordWrap(true);
    m_problems->setObjectName(QStringLiteral("errorText"));
    m_problems->setStyleSheet(QStringLiteral("color: #d9534f;"));
    m_problems->hide();
    layout->addWidget(m_problems);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_save = new QPushButton(QStringLiteral("保存"), this);
    m_save->setObjectName(QStringLiteral("primaryBtn"));
    m_save->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
}

void AccountingMappingDialog::fill(const QString &service, const AccountingMapping &mapping)
{
    QComboBox *box = m_methods.value(service);
    {
        const QSignalBlocker block(box);
        box->setCurrentIndex(mapping.tax_inclusive() ? 0 : 1);
    }
    for (const MappingField &f : mapping_fields())
        if (QLineEdit *edit = m_fields.value(field_id(service, f.key)))
            edit->setText(mapping.value(f.key));
}

AccountingMapping AccountingMappingDialog::mapping_of(const QString &service) const
{
    AccountingMapping mapping(service);
    const QString method = m_methods.value(service)->currentData().toString();
    // The names typed against the previous method's defaults: a tax name still equal to one of
    // the two defaults follows the method.
    mapping.set(mapping_key::METHOD, method);
    for (const MappingField &f : mapping_fields()) {
        const QLineEdit *edit = m_fields.value(field_id(service, f.key));
        if (!edit)
            continue;
        const QString text = edit->text().trimmed();
        const bool a_default = text == AccountingMapping::default_value(service, f.key, METHOD_INCLUSIVE) ||
                               text == AccountingMapping::default_value(service, f.key, METHOD_EXCLUSIVE);
        if (!a_default || f.key.startsWith(QLatin1String("account_")))
            mapping.set(f.key, text);
    }
    return mapping;
}

std::vector<AccountingMapping> AccountingMappingDialog::mappings() const
{
    std::vector<AccountingMapping> list;
    for (const QString &service : accounting_services())
        list.push_back(mapping_of(service));
    return list;
}

int AccountingMappingDialog::fiscal_start_month() const
{
    return m_fiscal_month->currentData().toInt();
}

QLineEdit *AccountingMappingDialog::field(const QString &service, const QString &key) const
{
    return m_fields.value(field_id(service, key));
}

QComboBox *AccountingMappingDialog::method_box(const QString &service) const
{
    return m_methods.value(service);
}

QPushButton *AccountingMappingDialog::reset_button(const QString &service) const
{
    return m_resets.value(service);
}

void AccountingMappingDialog::accept()
{
    QStringList problems;
    for (const AccountingMapping &m : mappings())
        for (const QString &p : m.problems())
            problems << QStringLiteral("%1: %2").arg(accounting_service_name(m.service()), p);
    if (!problems.isEmpty()) {
        m_problems->setText(problems.join(QLatin1Char('\n')));
        m_problems->show();
        return;
    }
    QDialog::accept();
}

bool edit_accounting_settings(QWidget *parent, const QString &initial_service)
{
    std::vector<AccountingMapping> mappings;
    for (const QString &service : accounting_services())
        mappings.push_back(load_accounting_mapping(service));
    AccountingMappingDialog dialog(parent, mappings, load_fiscal_year_start_month(), initial_service);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    for (const AccountingMapping &m : dialog.mappings())
        save_accounting_mapping(m);
    save_fiscal_year_start_month(dialog.fiscal_start_month());
    return true;
}

} // namespace orvane
