#include "payments/payment_history_dialog.h"

#include "db/database.h"
#include "db/sql_util.h"
#include "money/money.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orvane {

namespace {

QString yen(std::int64_t amount)
{
    return format_yen(double(amount)) + QStringLiteral("円");
}

} // namespace

PaymentHistoryDialog::PaymentHistoryDialog(std::int64_t invoice_id, PaymentHistoryActions actions,
                                           QWidget *parent)
    : QDialog(parent)
    , m_invoice_id(invoice_id)
    , m_actions(std::move(actions))
{
    setWindowTitle(QStringLiteral("入金履歴・領収書"));
    auto *layout = new QVBoxLayout(this);
    m_head = new QLabel(this);
    m_head->setObjectName(QStringLiteral("historyHead"));
    layout->addWidget(m_head);
    m_table = new QTableWidget(0, 6, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("入金日"), QStringLiteral("入金額"),
                                        QStringLiteral("振込手数料"), QStringLiteral("方法"),
                                        QStringLiteral("メモ"), QStringLiteral("領収書")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table);

    auto *row = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("入金を追加..."), this);
    m_edit = new QPushButton(QStringLiteral("修正..."), this);
    m_remove = new QPushButton(QStringLiteral("削除"), this);
    m_receipt = new QPushButton(QStringLiteral("この入金の領収書..."), this);
    m_whole = new QPushButton(QStringLiteral("請求書全体の領収書..."), this);
    for (QPushButton *b : {add, m_edit, m_remove, m_receipt, m_whole})
        row->addWidget(b);
    layout->addLayout(row);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(QStringLiteral("閉じる"));
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(close);

    connect(add, &QPushButton::clicked, this, [this] {
        m_actions.add();
        reload();
    });
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (const auto p = selected())
            m_actions.edit(*p);
        reload();
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (const auto p = selected())
            m_actions.remove(*p);
        reload();
    });
    connect(m_receipt, &QPushButton::clicked, this, [this] {
        if (const auto p = selected())
            m_actions.receipt(*p);
        reload();
    });
    connect(m_whole, &QPushButton::clicked, this, [this] {
        m_actions.whole_receipt();
        reload();
    });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] { update_buttons(); });
    reload();
    resize(720, 380);
}

void PaymentHistoryDialog::reload()
{
    std::optional<InvoiceBalance> balance;
    std::vector<Receipt> receipts;
    sql::read([&](SQLite::Database &db) {
        balance = read_invoice_balance(db, m_invoice_id, QDate::currentDate());
        m_payments = list_payments(db, m_invoice_id);
        receipts = list_receipts(db, m_invoice_id);
    });
    if (!balance) {
        m_head->setText(QStringLiteral("この請求書は見つかりません。"));
        m_payments.clear();
    } else {
        QString text = QStringLiteral("%1 %2 / %3\nご請求額 %4 ／ 入金済 %5 ／ 残額 %6 ／ %7")
                           .arg(balance->number, balance->customer_name, balance->project_name,
                                yen(balance->status.total), yen(balance->status.settled),
                                yen(balance->status.left), payment_status_label(balance->status));
        if (balance->status.overpaid > 0)
            text += QStringLiteral("（過入金 %1）").arg(yen(balance->status.overpaid));
        if (!balance->last_reminder.isEmpty())
            text += QStringLiteral("\n督促メール作成: %1")
                        .arg(balance->last_reminder.left(16).replace(u'T', u' '));
        for (const Receipt &r : receipts) {
            if (!r.payment_id)
                text +=
                    QStringLiteral("\n請求書全体の領収書: %1（%2回発行）").arg(r.number).arg(r.issue_count);
        }
        m_head->setText(text);
    }
    m_table->setRowCount(static_cast<int>(m_payments.size()));
    for (int i = 0; i < static_cast<int>(m_payments.size()); ++i) {
        const Payment &p = m_payments[std::size_t(i)];
        QString receipt;
        for (const Receipt &r : receipts) {
            if (r.payment_id == p.id)
                receipt = r.issue_count > 1
                              ? QStringLiteral("%1（再発行%2回）").arg(r.number).arg(r.issue_count - 1)
                              : r.number;
        }
        const QStringList cells = {p.paid_on, yen(p.amount), p.fee > 0 ? yen(p.fee) : QString(),
                                   p.method,  p.memo,        receipt};
        for (int c = 0; c < cells.size(); ++c)
            m_table->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    m_table->resizeColumnsToContents();
    m_whole->setEnabled(balance && balance->status.state == PaymentState::Paid && !m_payments.empty());
    update_buttons();
}

std::optional<Payment> PaymentHistoryDialog::selected() const
{
    const int row = m_table->currentRow();
    if (row < 0 || row >= static_cast<int>(m_payments.size()))
        return std::nullopt;
    return m_payments[std::size_t(row)];
}

void PaymentHistoryDialog::update_buttons()
{
    const bool one = selected().has_value();
    m_edit->setEnabled(one);
    m_remove->setEnabled(one);
    m_receipt->setEnabled(one);
}

} // namespace orvane
