// The combined-invoice dialog: reads customers, rules and notes from the store, writes through the
// billing core in one transaction.
#include "billing/combined_invoice_dialog.h"

#include "db/database.h"
#include "db/masters.h"
#include "errors.h"
#include "money/money.h"
#include "widgets/widgets.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orvane {

namespace {

enum Column { CHECK, NUMBER, DATE, PROJECT, SUBTOTAL, TOTAL, STATE, COLUMN_COUNT };

} // namespace

CombinedInvoiceDialog::CombinedInvoiceDialog(QWidget *parent, PromptsPtr prompts,
                                             std::optional<std::int64_t> customer_id)
    : QDialog(parent)
    , m_prompts(std::move(prompts))
{
    setWindowTitle(QStringLiteral("まとめて請求書を作成"));
    resize(860, 600);
    auto *layout = new QVBoxLayout(this);

    auto *form = new QFormLayout;
    m_customer_combo = new NoWheelComboBox(this);
    for (const Customer &c : list_customers())
        m_customer_combo->addItem(c.name, QVariant::fromValue<qlonglong>(c.id));
    form->addRow(QStringLiteral("顧客"), m_customer_combo);

    auto *rule_row = new QHBoxLayout;
    m_closing_spin = new NoScrollSpinBox(this);
    m_closing_spin->setRange(1, LAST_DAY_OF_MONTH);
    m_closing_spin->setSuffix(QStringLiteral("日"));
    m_closing_spin->setSpecialValueText(QString());
    m_payment_month_combo = new NoWheelComboBox(this);
    for (const char *label : {"当月", "翌月", "翌々月", "3か月後"})
        m_payment_month_combo->addItem(QString::fromUtf8(label));
    m_payment_day_spin = new NoScrollSpinBox(this);
    m_payment_day_spin->setRange(1, LAST_DAY_OF_MONTH);
    m_payment_day_spin->setSuffix(QStringLiteral("日"));
    rule_row->addWidget(new QLabel(QStringLiteral("締め日"), this));
    rule_row->addWidget(m_closing_spin);
    rule_row->addWidget(new QLabel(QStringLiteral("（31日は末日）　支払サイト"), this));
    rule_row->addWidget(m_payment_month_combo);
    rule_row->addWidget(m_payment_day_spin);
    rule_row->addStretch(1);
    form->addRow(QStringLiteral("締め・支払"), rule_row);

    auto *period_row = new QHBoxLayout;
    m_from_edit = new NoScrollDateEdit(this);
    m_to_edit = new NoScrollDateEdit(this);
    for (NoScrollDateEdit *edit : {m_from_edit, m_to_edit}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    period_row->addWidget(m_from_edit);
    period_row->addWidget(new QLabel(QStringLiteral("〜"), this));
    period_row->addWidget(m_to_edit);
    period_row->addStretch(1);
    form->addRow(QStringLiteral("対象期間"), period_row);

    m_due_edit = new NoScrollDateEdit(this);
    m_due_edit->setCalendarPopup(true);
    m_due_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    form->addRow(QStringLiteral("お支払期限"), m_due_edit);
    layout->addLayout(form);

    m_table = new QTableWidget(0, COLUMN_COUNT, this);
    m_table->setHorizontalHeaderLabels({QString(), QStringLiteral("納品書番号"), QStringLiteral("納品日"),
                                        QStringLiteral("件名"), QStringLiteral("小計（税抜）"),
                                        QStringLiteral("合計（税込）"), QStringLiteral("状態")});
    m_table->horizontalHeader()->setSectionResizeMode(PROJECT, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(m_table, 1);
    m_empty_label = new QLabel(QStringLiteral("この期間に請求できる納品書はありません。"), this);
    m_empty_label->setStyleSheet(QStringLiteral("color: #e67e22;"));
    m_empty_label->hide();
    layout->addWidget(m_empty_label);
    m_sum_label = new QLabel(this);
    layout->addWidget(m_sum_label);

    auto *layout_row = new QHBoxLayout;
    m_layout_group = new QButtonGroup(this);
    auto *grouped = new QRadioButton(QStringLiteral("納品書ごとに明細をまとめる"), this);
    auto *one_line = new QRadioButton(QStringLiteral("納品書1件を1行にする"), this);
    m_layout_group->addButton(grouped, static_cast<int>(CombinedLayout::Grouped));
    m_layout_group->addButton(one_line, static_cast<int>(CombinedLayout::OnePerNote));
    grouped->setChecked(true);
    layout_row->addWidget(grouped);
    layout_row->addWidget(one_line);
    layout_row->addStretch(1);
    layout->addLayout(layout_row);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_create_btn = buttons->addButton(QStringLiteral("請求書を作成"), QDialogButtonBox::AcceptRole);
    m_create_btn->setObjectName(QStringLiteral("primaryBtn"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_create_btn, &QPushButton::clicked, this, &CombinedInvoiceDialog::on_create);

    connect(m_customer_combo, &QComboBox::currentIndexChanged, this,
            &CombinedInvoiceDialog::on_customer_changed);
    for (NoScrollSpinBox *spin : {m_closing_spin, m_payment_day_spin})
        connect(spin, &QSpinBox::valueChanged, this, &CombinedInvoiceDialog::on_rule_changed);
    connect(m_payment_month_combo, &QComboBox::currentIndexChanged, this,
            &CombinedInvoiceDialog::on_rule_changed);
    for (NoScrollDateEdit *edit : {m_from_edit, m_to_edit})
        connect(edit, &QDateEdit::dateChanged, this, &CombinedInvoiceDialog::reload_notes);
    connect(m_table, &QTableWidget::itemChanged, this, &CombinedInvoiceDialog::update_sum);

    if (customer_id) {
        const int index = m_customer_combo->findData(QVariant::fromValue<qlonglong>(*customer_id));
        if (index >= 0)
            m_customer_combo->setCurrentIndex(index);
    }
    on_customer_changed();
}

void CombinedInvoiceDialog::set_layout(CombinedLayout layout)
{
    m_layout_group->button(static_cast<int>(layout))->setChecked(true);
}

ClosingRule CombinedInvoiceDialog::rule_from_fields() const
{
    return {m_closing_spin->value(), m_payment_month_combo->currentIndex(), m_payment_day_spin->value()};
}

void CombinedInvoiceDialog::on_customer_changed()
{
    ClosingRule rule;
    if (m_customer_combo->currentIndex() >= 0) {
        SQLite::Database db = get_connection();
        rule = get_closing_rule(db, m_customer_combo->currentData().toLongLong()).value_or(ClosingRule{});
    }
    m_loading = true;
    m_closing_spin->setValue(rule.closing_day);
    m_payment_month_combo->setCurrentIndex(rule.payment_month_offset);
    m_payment_day_spin->setValue(rule.payment_day);
    m_loading = false;
    on_rule_changed();
}

void CombinedInvoiceDialog::on_rule_changed()
{
    if (m_loading)
        return;
    const ClosingRule rule = rule_from_fields();
    const BillingPeriod period = proposed_period(rule, QDate::currentDate());
    m_loading = true;
    m_from_edit->setDate(period.from);
    m_to_edit->setDate(period.to);
    m_due_edit->setDate(payment_due_date(rule, period.to));
    m_loading = false;
    reload_notes();
}

void CombinedInvoiceDialog::reload_notes()
{
    if (m_loading)
        return;
    m_notes.clear();
    if (m_customer_combo->currentIndex() >= 0) {
        SQLite::Database db = get_connection();
        m_notes =
            list_delivery_notes(db, m_customer_combo->currentData().toLongLong(),
                                m_customer_combo->currentText(), {m_from_edit->date(), m_to_edit->date()});
    }
    const QSignalBlocker blocker(m_table);
    m_table->setRowCount(static_cast<int>(m_notes.size()));
    for (int row = 0; row < static_cast<int>(m_notes.size()); ++row) {
        const DeliveryNote &note = m_notes[static_cast<std::size_t>(row)];
        auto *check = new QTableWidgetItem;
        const bool billed = note.billed_invoice_id.has_value();
        check->setFlags(billed ? Qt::NoItemFlags : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        check->setCheckState(billed ? Qt::Unchecked : Qt::Checked);
        m_table->setItem(row, CHECK, check);
        m_table->setItem(row, NUMBER, new QTableWidgetItem(note.number));
        m_table->setItem(row, DATE, new QTableWidgetItem(note.date.toString(Qt::ISODate)));
        m_table->setItem(row, PROJECT, new QTableWidgetItem(note.project_name));
        for (const auto &[column, amount] :
             {std::pair{SUBTOTAL, note.subtotal}, std::pair{TOTAL, note.total}}) {
            auto *cell = new QTableWidgetItem(format_yen(amount) + QStringLiteral("円"));
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_table->setItem(row, column, cell);
        }
        m_table->setItem(row, STATE,
                         new QTableWidgetItem(billed ? billed_mark(note.billed_invoice_number)
                                                     : QStringLiteral("未請求")));
    }
    m_table->resizeColumnsToContents();
    m_empty_label->setVisible(m_notes.empty());
    update_sum();
}

void CombinedInvoiceDialog::update_sum()
{
    int count = 0;
    double subtotal = 0;
    double total = 0;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, CHECK)->checkState() != Qt::Checked)
            continue;
        ++count;
        subtotal += m_notes[static_cast<std::size_t>(row)].subtotal;
        total += m_notes[static_cast<std::size_t>(row)].total;
    }
    m_sum_label->setText(
        QStringLiteral(
            "選択 %1件　小計（税抜）%2円　納品書の合計 %3円（請求書の消費税は税率ごとに全体で計算します）")
            .arg(count)
            .arg(format_yen(subtotal), format_yen(total)));
    m_create_btn->setEnabled(count > 0);
}

void CombinedInvoiceDialog::on_create()
{
    if (m_customer_combo->currentIndex() < 0) {
        m_prompts->warning(this, QStringLiteral("まとめて請求"), QStringLiteral("顧客を選んでください。"));
        return;
    }
    if (m_from_edit->date() > m_to_edit->date()) {
        m_prompts->warning(this, QStringLiteral("まとめて請求"),
                           QStringLiteral("対象期間の開始日が終了日より後になっています。"));
        return;
    }
    CombinedInvoiceRequest request;
    request.customer_id = m_customer_combo->currentData().toLongLong();
    request.customer_name = m_customer_combo->currentText();
    request.period = {m_from_edit->date(), m_to_edit->date()};
    request.layout = static_cast<CombinedLayout>(m_layout_group->checkedId());
    request.due_date = m_due_edit->date();
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->item(row, CHECK)->checkState() == Qt::Checked)
            request.note_ids.push_back(m_notes[static_cast<std::size_t>(row)].quote_id);
    }
    try {
        SQLite::Database db = get_connection();
        if (const std::optional<Customer> customer = get_customer(db, *request.customer_id))
            request.honorific = customer->default_honorific;
        save_closing_rule(db, *request.customer_id, rule_from_fields());
        m_created = create_combined_invoice(db, request);
    } catch (const Error &e) {
        m_prompts->warning(this, QStringLiteral("まとめて請求"), e.message());
        reload_notes();
        return;
    }
    Q_EMIT invoice_created(*m_created);
    accept();
}

} // namespace orvane
