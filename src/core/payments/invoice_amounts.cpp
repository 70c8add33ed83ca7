// The kept amounts of invoices.
#include "payments/invoice_amounts.h"

#include "db/database.h"
#include "db/quotes.h"
#include "db/sql_util.h"
#include "payments/payment_status.h"

#include <QLoggingCategory>
#include <SQLiteCpp/Transaction.h>
#include <vector>

Q_LOGGING_CATEGORY(lc_invoice_amounts, "invoice_amounts")

namespace orvane {

namespace {

struct Computed
{
    std::int64_t id = 0;
    InvoiceAmount amount;
};

// The invoices without a row for the rates in force today, computed from their lines and payments.
// Each invoice's amount is at the rates of its own issue day, as printed; today's rates only key
// the rows, so that a change of the rates (which starts on a day) computes every row anew.
std::vector<Computed> compute_missing(SQLite::Database &db, const RatesInForce &rates)
{
    std::vector<Computed> out;
    QHash<std::int64_t, TaxRounding> rounding;
    QHash<std::int64_t, QDate> issued;
    {
        SQLite::Statement st(db, "SELECT q.id, q.tax_rounding, "
                                 "COALESCE((SELECT SUM(p.amount + p.fee) FROM payments p "
                                 "WHERE p.invoice_id = q.id), 0), "
                                 "substr(COALESCE(q.issued_at, q.created_at), 1, 10) "
                                 "FROM quotes q LEFT JOIN invoice_amounts a ON a.invoice_id = q.id "
                                 "AND a.standard_rate = ? AND a.reduced_rate = ? "
                                 "WHERE q.document_type = ? AND a.invoice_id IS NULL");
        sql::bind_all(st, rates.standard, rates.reduced, DOCUMENT_TYPE_INVOICE);
        while (st.executeStep()) {
            Computed c;
            c.id = sql::integer(st.getColumn(0));
            c.amount.settled = sql::integer(st.getColumn(2));
            rounding.insert(c.id, sql::opt_text(st.getColumn(1)));
            issued.insert(c.id, QDate::fromString(sql::text(st.getColumn(3)), Qt::ISODate));
            out.push_back(c);
        }
    }
    if (out.empty())
        return out;
    QList<std::int64_t> ids;
    ids.reserve(static_cast<qsizetype>(out.size()));
    for (const Computed &c : out)
        ids << c.id;
    const QHash<std::int64_t, std::vector<LineItem>> lines = read_line_amounts(db, ids);
    for (Computed &c : out)
        c.amount.amount_due = invoice_amount_due(lines.value(c.id), rounding.value(c.id), issued.value(c.id));
    return out;
}

} // namespace

std::int64_t count_invoices_without_amount(SQLite::Database &db, const RatesInForce &rates)
{
    // Rows exist only for invoices (a document that stops being one loses its row), so the two
    // counts differ by exactly the invoices without one.
    const std::int64_t invoices =
        sql::query_int(db, "SELECT COUNT(*) FROM quotes WHERE document_type = ?", DOCUMENT_TYPE_INVOICE)
            .value_or(0);
    const std::int64_t kept = sql::query_int(db,
                                             "SELECT COUNT(*) FROM invoice_amounts "
                                             "WHERE standard_rate = ? AND reduced_rate = ?",
                                             rates.standard, rates.reduced)
                                  .value_or(0);
    return invoices - kept;
}

int fill_invoice_amounts(SQLite::Database &db, const RatesInForce &rates)
{
    const std::vector<Computed> missing = compute_missing(db, rates);
    SQLite::Statement put(
        db, "INSERT OR REPLACE INTO invoice_amounts "
            "(invoice_id, amount_due, settled, standard_rate, reduced_rate) VALUES (?, ?, ?, ?, ?)");
    for (const Computed &c : missing) {
        sql::bind_all(put, c.id, c.amount.amount_due, c.amount.settled, rates.standard, rates.reduced);
        put.exec();
        put.reset();
    }
    return static_cast<int>(missing.size());
}

QHash<std::int64_t, InvoiceAmount> read_open_invoice_amounts(SQLite::Database &db, const RatesInForce &rates,
                                                             bool none_missing)
{
    QHash<std::int64_t, InvoiceAmount> out;
    {
        SQLite::Statement st(db, "SELECT invoice_id, amount_due, settled FROM invoice_amounts "
                                 "WHERE amount_due > settled AND standard_rate = ? AND reduced_rate = ?");
        sql::bind_all(st, rates.standard, rates.reduced);
        while (st.executeStep())
            out.insert(sql::integer(st.getColumn(0)),
                       {sql::integer(st.getColumn(1)), sql::integer(st.getColumn(2))});
    }
    if (!none_missing && count_invoices_without_amount(db, rates) > 0) {
        for (const Computed &c : compute_missing(db, rates)) {
            if (c.amount.amount_due > c.amount.settled)
                out.insert(c.id, c.amount);
        }
    }
    return out;
}

void read_with_kept_invoice_amounts(const RatesInForce &rates,
                                    const std::function<void(SQLite::Database &, bool none_missing)> &read)
{
    SQLite::Database db = get_connection();
    {
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::DEFERRED);
        if (count_invoices_without_amount(db, rates) == 0) {
            read(db, true);
            tx.commit();
            return;
        }
    }
    try {
        db.setBusyTimeout(0);
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
        db.setBusyTimeout(BUSY_TIMEOUT_MS);
        fill_invoice_amounts(db, rates);
        read(db, true);
        tx.commit();
        return;
    } catch (const SQLite::Exception &e) {
        // Busy, read-only or full: nothing kept this time; the missing rows come from the lines.
        qCInfo(lc_invoice_amounts) << "invoice amounts not kept this time:" << e.what();
    }
    db.setBusyTimeout(BUSY_TIMEOUT_MS);
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::DEFERRED);
    read(db, false);
    tx.commit();
}

} // namespace orvane
