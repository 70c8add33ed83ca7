// Payment states and the balances of invoices.
#include "payments/payment_status.h"

#include "db/database.h"
#include "db/quotes.h"
#include "db/sql_util.h"
#include "errors.h"
#include "payments/invoice_amounts.h"

#include <algorithm>

namespace orvane {

PaymentStatus payment_status(std::int64_t total, std::int64_t settled, const std::optional<QString> &due_date,
                             const QDate &today)
{
    PaymentStatus s;
    s.total = total;
    s.settled = settled;
    s.left = std::max<std::int64_t>(total - settled, 0);
    s.overpaid = std::max<std::int64_t>(settled - total, 0);
    if (s.left == 0) {
        s.state = PaymentState::Paid;
        return s;
    }
    const QDate due = due_date ? QDate::fromString(due_date->left(10), Qt::ISODate) : QDate();
    if (due.isValid() && today > due) {
        s.state = PaymentState::Overdue;
        s.overdue_days = static_cast<int>(due.daysTo(today));
        return s;
    }
    s.state = settled > 0 ? PaymentState::Partial : PaymentState::Unpaid;
    return s;
}

QString payment_status_label(const PaymentStatus &status)
{
    switch (status.state) {
    case PaymentState::Unpaid:
        return QStringLiteral("未入金");
    case PaymentState::Partial:
        return QStringLiteral("一部入金");
    case PaymentState::Paid:
        return QStringLiteral("入金済");
    case PaymentState::Overdue:
        return QStringLiteral("期限超過 (%1日)").arg(status.overdue_days);
    }
    return {};
}

QString payment_state_key(PaymentState state)
{
    switch (state) {
    case PaymentState::Unpaid:
        return QStringLiteral("unpaid");
    case PaymentState::Partial:
        return QStringLiteral("partial");
    case PaymentState::Paid:
        return QStringLiteral("paid");
    case PaymentState::Overdue:
        return QStringLiteral("overdue");
    }
    return {};
}

std::int64_t invoice_amount_due(const std::vector<LineItem> &items, const TaxRounding &tax_rounding,
                                const QDate &issue_date)
{
    return static_cast<std::int64_t>(
        round_half_even(calculate_totals(items, tax_rounding, issue_date).total));
}

QString invoice_list_number(std::int64_t id, const std::optional<QString> &issued_at,
                            const QString &created_at)
{
    const QString basis = issued_at.value_or(QString());
    if (basis.isEmpty())
        return quote_number_text(created_at, id).value_or(QStringLiteral("-") + QString::number(id));
    return quote_number_text(basis, id).value_or(QStringLiteral("-") + QString::number(id));
}

namespace {

// The day an invoice was issued (its creation day before it was numbered): its tax rates are
// those in force then, as printed.
QDate issue_date_of(const QuoteSummary &q)
{
    return QDate::fromString(q.issued_at.value_or(q.created_at).left(10), Qt::ISODate);
}

InvoiceBalance balance_of(const QuoteSummary &q, std::int64_t amount_due,
                          const QHash<std::int64_t, PaymentSums> &sums,
                          const QHash<std::int64_t, QString> &reminders, const QDate &today)
{
    InvoiceBalance b;
    b.id = q.id;
    b.number = invoice_list_number(q.id, q.issued_at, q.created_at);
    b.customer_name = q.customer_name;
    b.customer_id = q.customer_id;
    b.project_name = q.project_name;
    b.issued_on = q.issued_at.value_or(q.created_at).left(10);
    b.due_date = q.due_date && !q.due_date->isEmpty() ? q.due_date : std::nullopt;
    const PaymentSums paid = sums.value(q.id);
    b.payment_count = paid.count;
    b.status = payment_status(amount_due, paid.settled(), b.due_date, today);
    b.last_reminder = reminders.value(q.id);
    return b;
}

} // namespace

std::vector<InvoiceBalance> read_invoice_balances(SQLite::Database &db, const QDate &today)
{
    const std::vector<QuoteSummary> invoices = list_quote_summaries(db, DOCUMENT_TYPE_INVOICE);
    const QHash<std::int64_t, PaymentSums> sums = read_payment_sums(db);
    const QHash<std::int64_t, QString> reminders = read_last_reminders(db);
    std::vector<InvoiceBalance> out;
    out.reserve(invoices.size());
    for (const QuoteSummary &q : invoices)
        out.push_back(balance_of(q, invoice_amount_due(q.amounts, q.tax_rounding, issue_date_of(q)), sums,
                                 reminders, today));
    return out;
}

std::vector<InvoiceBalance> read_open_invoice_balances(SQLite::Database &db, const QDate &today,
                                                       const RatesInForce &rates, bool none_missing)
{
    const QHash<std::int64_t, InvoiceAmount> open = read_open_invoice_amounts(db, rates, none_missing);
    const QList<std::int64_t> ids = open.keys();
    const QHash<std::int64_t, PaymentSums> sums = read_payment_sums(db, ids);
    const QHash<std::int64_t, QString> reminders = read_last_reminders(db);
    std::vector<InvoiceBalance> out;
    out.reserve(static_cast<std::size_t>(ids.size()));
    for (const QuoteSummary &q : list_quote_headers(db, ids))
        out.push_back(balance_of(q, open.value(q.id).amount_due, sums, reminders, today));
    return open_invoices(out);
}

std::vector<InvoiceBalance> read_open_invoice_balances(const QDate &today)
{
    const RatesInForce rates = rates_in_force();
    std::vector<InvoiceBalance> out;
    read_with_kept_invoice_amounts(rates, [&](SQLite::Database &db, bool none_missing) {
        out = read_open_invoice_balances(db, today, rates, none_missing);
    });
    return out;
}

std::optional<InvoiceBalance> read_invoice_balance(SQLite::Database &db, std::int64_t invoice_id,
                                                   const QDate &today)
{
    const std::optional<Quote> quote = get_quote(db, invoice_id);
    if (!quote || quote->document_type != DOCUMENT_TYPE_INVOICE)
        return std::nullopt;
    QuoteSummary q;
    q.id = quote->id;
    q.customer_name = quote->customer_name;
    q.customer_id = quote->customer_id;
    q.project_name = quote->project_name;
    q.created_at = quote->created_at;
    q.document_type = quote->document_type;
    q.issued_at = quote->issued_at;
    q.tax_rounding = quote->tax_rounding;
    q.due_date = quote->due_date;
    q.amounts = list_quote_items(db, invoice_id);
    QHash<std::int64_t, PaymentSums> sums;
    PaymentSums s;
    for (const Payment &p : list_payments(db, invoice_id)) {
        s.amount += p.amount;
        s.fee += p.fee;
        ++s.count;
        s.last_paid_on = std::max(s.last_paid_on, p.paid_on);
    }
    sums.insert(invoice_id, s);
    QHash<std::int64_t, QString> reminders;
    SQLite::Statement st(db, "SELECT MAX(prepared_at) FROM payment_reminders WHERE invoice_id = ?");
    sql::bind_all(st, invoice_id);
    if (st.executeStep() && !st.getColumn(0).isNull())
        reminders.insert(invoice_id, sql::text(st.getColumn(0)));
    return balance_of(q, invoice_amount_due(q.amounts, q.tax_rounding, issue_date_of(q)), sums, reminders,
                      today);
}

std::vector<InvoiceBalance> open_invoices(const std::vector<InvoiceBalance> &balances)
{
    std::vector<InvoiceBalance> out;
    for (const InvoiceBalance &b : balances) {
        if (b.status.left > 0)
            out.push_back(b);
    }
    std::stable_sort(out.begin(), out.end(), [](const InvoiceBalance &a, const InvoiceBalance &b) {
        if (a.status.overdue_days != b.status.overdue_days)
            return a.status.overdue_days > b.status.overdue_days;
        const QString da = a.due_date.value_or(QString());
        const QString db = b.due_date.value_or(QString());
        if (da.isEmpty() != db.isEmpty())
            return !da.isEmpty();
        if (da != db)
            return da < db;
        return a.number < b.number;
    });
    return out;
}

OverdueSummary overdue_summary(const std::vector<InvoiceBalance> &balances)
{
    OverdueSummary s;
    for (const InvoiceBalance &b : balances) {
        if (b.status.state == PaymentState::Overdue) {
            ++s.count;
            s.left += b.status.left;
        }
    }
    return s;
}

OverdueSummary read_overdue_summary(const QDate &today)
{
    return overdue_summary(read_open_invoice_balances(today));
}

PaymentContext payment_context(SQLite::Database &db, std::int64_t invoice_id,
                               std::optional<std::int64_t> edited_payment_id)
{
    const std::optional<Quote> quote = get_quote(db, invoice_id);
    if (!quote || quote->document_type != DOCUMENT_TYPE_INVOICE)
        throw ValueError(QStringLiteral("入金を記録する請求書が見つかりません。"));
    std::int64_t settled = 0;
    for (const Payment &p : list_payments(db, invoice_id)) {
        if (p.id != edited_payment_id)
            settled += p.settled();
    }
    PaymentContext context;
    context.invoice_date =
        QDate::fromString(quote->issued_at.value_or(quote->created_at).left(10), Qt::ISODate);
    context.left =
        invoice_amount_due(list_quote_items(db, invoice_id), quote->tax_rounding, context.invoice_date) -
        settled;
    return context;
}

PaymentContext payment_context(std::int64_t invoice_id, std::optional<std::int64_t> edited_payment_id)
{
    return sql::read(
        [&](SQLite::Database &db) { return payment_context(db, invoice_id, edited_payment_id); });
}

} // namespace orvane
