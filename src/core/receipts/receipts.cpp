// Receipts in the data store.
#include "receipts/receipts.h"

#include "db/database.h"
#include "db/quotes.h"
#include "db/sql_util.h"
#include "errors.h"
#include "payments/payment_status.h"
#include "payments/payments.h"
#include "tax/tax_rates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <cmath>

namespace orvane {

namespace {

const char RECEIPT_COLUMNS[] = "id, receipt_number, invoice_id, payment_id, amount, addressee, honorific, "
                               "proviso, method, received_on, tax_stated, breakdown, issue_count, "
                               "issued_at, last_issued_at";

QString breakdown_json(const std::vector<ReceiptRateAmounts> &breakdown)
{
    QJsonArray rows;
    for (const ReceiptRateAmounts &r : breakdown)
        rows.append(QJsonArray{r.rate_label, static_cast<qint64>(r.net), static_cast<qint64>(r.tax)});
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

std::vector<ReceiptRateAmounts> breakdown_from(const QString &json)
{
    std::vector<ReceiptRateAmounts> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array()) {
        const QJsonArray row = v.toArray();
        out.push_back({row.at(0).toString(), row.at(1).toInteger(), row.at(2).toInteger()});
    }
    return out;
}

Receipt receipt_from(SQLite::Statement &st)
{
    Receipt r;
    r.id = sql::integer(st.getColumn(0));
    r.number = sql::text(st.getColumn(1));
    r.invoice_id = sql::integer(st.getColumn(2));
    r.payment_id = sql::opt_integer(st.getColumn(3));
    r.amount = sql::integer(st.getColumn(4));
    r.addressee = sql::text(st.getColumn(5));
    r.honorific = sql::text(st.getColumn(6));
    r.proviso = sql::text(st.getColumn(7));
    r.method = sql::text(st.getColumn(8));
    r.received_on = sql::text(st.getColumn(9));
    r.tax_stated = sql::flag(st.getColumn(10));
    r.breakdown = breakdown_from(sql::text(st.getColumn(11)));
    r.issue_count = static_cast<int>(sql::integer(st.getColumn(12)));
    r.issued_at = sql::text(st.getColumn(13));
    r.last_issued_at = sql::text(st.getColumn(14));
    return r;
}

std::optional<Receipt> find_receipt(SQLite::Database &db, std::int64_t invoice_id,
                                    std::optional<std::int64_t> payment_id)
{
    SQLite::Statement st(db,
                         std::string("SELECT ") + RECEIPT_COLUMNS +
                             " FROM receipts WHERE invoice_id = ? AND payment_id IS ? ORDER BY id LIMIT 1");
    sql::bind_all(st, invoice_id, payment_id);
    if (!st.executeStep())
        return std::nullopt;
    return receipt_from(st);
}

// What was received: one payment, or every payment of the invoice; with the method(s) and the date.
struct Received
{
    std::int64_t amount = 0;
    QString method;
    QString date;
};

Received received_for(SQLite::Database &db, std::int64_t invoice_id, std::optional<std::int64_t> payment_id)
{
    Received r;
    if (payment_id) {
        const std::optional<Payment> p = get_payment(db, *payment_id);
        if (!p || p->invoice_id != invoice_id)
            throw ValueError(QStringLiteral("領収書を発行する入金が見つかりません。"));
        return {p->settled(), p->method, p->paid_on};
    }
    const std::optional<InvoiceBalance> balance = read_invoice_balance(db, invoice_id, QDate::currentDate());
    if (!balance)
        throw ValueError(QStringLiteral("領収書を発行する請求書が見つかりません。"));
    if (balance->status.state != PaymentState::Paid || balance->payment_count == 0)
        throw ValueError(QStringLiteral("請求書全体の領収書は入金済の請求書にだけ発行できます"
                                        "（入金ごとの領収書は入金から発行してください）。"));
    QStringList methods;
    for (const Payment &p : list_payments(db, invoice_id)) {
        r.amount += p.settled();
        if (!methods.contains(p.method))
            methods << p.method;
        r.date = std::max(r.date, p.paid_on);
    }
    r.method = methods.join(QStringLiteral("・"));
    return r;
}

} // namespace

std::int64_t Receipt::tax() const
{
    std::int64_t sum = 0;
    for (const ReceiptRateAmounts &r : breakdown)
        sum += r.tax;
    return sum;
}

// The one place that knows how an invoice's amounts divide by rate: the invoice's own per-rate
// figures for its whole total; for a part payment each rate's share of the amount in proportion to
// its gross, its tax in proportion to its tax, rounded once per rate, the last rate taking what
// rounding left so that the rows add up to the amount.
std::vector<ReceiptRateAmounts> receipt_breakdown(const std::vector<LineItem> &items,
                                                  const TaxRounding &tax_rounding, std::int64_t amount,
                                                  const QDate &date)
{
    const TaxBreakdown b = compute_tax_breakdown(items, tax_rounding, date);
    const auto total = static_cast<std::int64_t>(round_half_even(b.total));
    std::vector<ReceiptRateAmounts> out;
    if (b.rates.empty() || total <= 0) {
        out.push_back({QString::number(rates_in_force(date).standard) + QLatin1Char('%'), amount, 0});
        return out;
    }
    std::int64_t gross_left = amount;
    for (std::size_t i = 0; i < b.rates.size(); ++i) {
        const RateAmount &r = b.rates[i];
        const QString label = QString::number(r.rate_percent) + QLatin1Char('%');
        const bool last = i + 1 == b.rates.size();
        std::int64_t gross = 0;
        std::int64_t tax = 0;
        if (amount == total) {
            gross = static_cast<std::int64_t>(round_half_even(r.net)) + r.tax;
            tax = r.tax;
        } else {
            gross = static_cast<std::int64_t>(round_half_even(double(amount) * r.gross / b.total));
            tax = static_cast<std::int64_t>(round_half_even(double(amount) * double(r.tax) / b.total));
        }
        if (last)
            gross = gross_left;
        gross_left -= gross;
        out.push_back({label, gross - tax, tax});
    }
    return out;
}

ReceiptRequest default_receipt_request(std::int64_t invoice_id, std::optional<std::int64_t> payment_id)
{
    return sql::read([&](SQLite::Database &db) {
        const std::optional<Quote> quote = get_quote(db, invoice_id);
        if (!quote || quote->document_type != DOCUMENT_TYPE_INVOICE)
            throw ValueError(QStringLiteral("領収書を発行する請求書が見つかりません。"));
        ReceiptRequest r;
        r.invoice_id = invoice_id;
        r.payment_id = payment_id;
        r.addressee = quote->customer_name;
        r.honorific = quote->honorific.isEmpty() ? QStringLiteral("様") : quote->honorific;
        r.amount = received_for(db, invoice_id, payment_id).amount;
        return r;
    });
}

QString next_receipt_number(SQLite::Database &db, int year)
{
    const QString prefix = QStringLiteral("R-%1-").arg(year);
    SQLite::Statement st(db, "SELECT receipt_number FROM receipts WHERE substr(receipt_number, 1, ?) = ? "
                             "ORDER BY length(receipt_number) DESC, receipt_number DESC LIMIT 1");
    sql::bind_all(st, static_cast<int>(prefix.size()), prefix);
    int next = 1;
    if (st.executeStep())
        next = sql::text(st.getColumn(0)).mid(prefix.size()).toInt() + 1;
    return prefix + QStringLiteral("%1").arg(next, 5, 10, QLatin1Char('0'));
}

Receipt issue_receipt(const ReceiptRequest &request, const QDate &today)
{
    if (request.addressee.trimmed().isEmpty())
        throw ValueError(QStringLiteral("領収書の宛名を入力してください。"));
    if (request.amount <= 0)
        throw ValueError(QStringLiteral("領収金額は1円以上で入力してください。"));
    return with_transaction([&](SQLite::Database &db) {
        const std::optional<Quote> quote = get_quote(db, request.invoice_id);
        if (!quote || quote->document_type != DOCUMENT_TYPE_INVOICE)
            throw ValueError(QStringLiteral("領収書を発行する請求書が見つかりません。"));
        if (const auto existing = find_receipt(db, request.invoice_id, request.payment_id))
            throw ValueError(QStringLiteral("この入金の領収書（%1）は発行済みです。再発行してください。")
                                 .arg(existing->number));
        const Received received = received_for(db, request.invoice_id, request.payment_id);
        std::int64_t already = 0;
        std::int64_t all_received = 0;
        for (const Receipt &r : list_receipts(db, request.invoice_id))
            already += r.amount;
        for (const Payment &p : list_payments(db, request.invoice_id))
            all_received += p.settled();
        if (request.amount > received.amount || already + request.amount > all_received)
            throw ValueError(
                QStringLiteral(
                    "領収金額%1円が受け取った金額を超えています（入金%2円、発行済みの領収書%3円）。")
                    .arg(format_yen(double(request.amount)), format_yen(double(received.amount)),
                         format_yen(double(already))));

        Receipt r;
        r.number = next_receipt_number(db, today.year());
        r.invoice_id = request.invoice_id;
        r.payment_id = request.payment_id;
        r.amount = request.amount;
        r.addressee = request.addressee.trimmed();
        r.honorific = request.honorific.trimmed();
        r.proviso = request.proviso.trimmed().isEmpty() ? DEFAULT_RECEIPT_PROVISO : request.proviso.trimmed();
        r.method = received.method;
        r.received_on = received.date;
        r.tax_stated = request.tax_stated;
        r.breakdown =
            receipt_breakdown(list_quote_items(db, request.invoice_id), quote->tax_rounding, r.amount);
        r.issued_at = r.last_issued_at = current_timestamp();
        sql::exec(
            db,
            "INSERT INTO receipts (receipt_number, invoice_id, payment_id, amount, addressee, honorific, "
            "proviso, method, received_on, tax_stated, breakdown, issue_count, issued_at, last_issued_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)",
            r.number, r.invoice_id, r.payment_id, r.amount, r.addressee, r.honorific, r.proviso, r.method,
            r.received_on, r.tax_stated, breakdown_json(r.breakdown), r.issued_at, r.last_issued_at);
        r.id = db.getLastInsertRowid();
        return r;
    });
}

Receipt reissue_receipt(std::int64_t receipt_id)
{
    return with_transaction([&](SQLite::Database &db) {
        if (sql::exec(db,
                      "UPDATE receipts SET issue_count = issue_count + 1, last_issued_at = ? WHERE id = ?",
                      current_timestamp(), receipt_id) == 0)
            throw ValueError(QStringLiteral("領収書が見つかりません。"));
        return *get_receipt(db, receipt_id);
    });
}

std::optional<Receipt> get_receipt(SQLite::Database &db, std::int64_t receipt_id)
{
    SQLite::Statement st(db, std::string("SELECT ") + RECEIPT_COLUMNS + " FROM receipts WHERE id = ?");
    sql::bind_all(st, receipt_id);
    if (!st.executeStep())
        return std::nullopt;
    return receipt_from(st);
}

std::optional<Receipt> get_receipt(std::int64_t receipt_id)
{
    SQLite::Database db = get_connection();
    return get_receipt(db, receipt_id);
}

std::optional<Receipt> find_receipt(std::int64_t invoice_id, std::optional<std::int64_t> payment_id)
{
    SQLite::Database db = get_connection();
    return find_receipt(db, invoice_id, payment_id);
}

std::vector<Receipt> list_receipts(SQLite::Database &db, std::int64_t invoice_id)
{
    SQLite::Statement st(db, std::string("SELECT ") + RECEIPT_COLUMNS +
                                 " FROM receipts WHERE invoice_id = ? ORDER BY id");
    sql::bind_all(st, invoice_id);
    std::vector<Receipt> out;
    while (st.executeStep())
        out.push_back(receipt_from(st));
    return out;
}

} // namespace orvane
