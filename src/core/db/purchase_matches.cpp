// Matches of purchases to invoiced lines: the matching run's narrow reads, the fixed matches and
// the candidates waiting for the user's choice.
#include "db/purchases.h"

#include "db/database.h"
#include "db/purchase_sql.h"
#include "db/quotes.h"
#include "db/record_rows.h"

#include <QByteArray>
#include <sqlite3.h>
#include <algorithm>

namespace orvane {

namespace {

const char SET_MATCH_SQL[] =
    "UPDATE purchase_mirror SET matched_item_id = ?, matched_quote_id = ?, matched_product_name = ?, "
    "matched_customer_name = ?, matched_sales_amount = ?, matched_invoice_date = ? WHERE id = ?";

// What is left of a purchase now (a missing row counts as quantity 0): it goes to the matched line.
const char REMAINING_SQL[] =
    "SELECT COALESCE((SELECT quantity FROM purchase_mirror WHERE id = ?1), 0) - "
    "COALESCE((SELECT SUM(quantity) FROM inventory_allocations WHERE mirror_id = ?1), 0)";

const char ADD_CANDIDATE_SQL[] =
    "INSERT INTO purchase_match_candidates (mirror_id, item_id, quote_id, product_name, customer_name, "
    "sales_amount, invoice_date, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

#define ORVANE_CLEAR_MATCH                                                                                   \
    "matched_item_id = NULL, matched_quote_id = NULL, matched_product_name = NULL, "                         \
    "matched_customer_name = NULL, matched_sales_amount = NULL, matched_invoice_date = NULL"

} // namespace

// --- The matching's inputs and the matched lines ------------------------------------------------------

namespace {

// The ids the first column of a query gives, as one flag per id: a run tests every invoiced line and
// every purchase against them, and ids are dense.
class IdFlags
{
public:
    IdFlags(SQLite::Database &db, const char *query)
    {
        SQLite::Statement st(db, query);
        while (st.executeStep()) {
            const std::int64_t id = sql::integer(st.getColumn(0));
            if (id < 0)
                continue; // no row of ours has one; nothing asks for it
            if (static_cast<std::uint64_t>(id) >= flags_.size())
                flags_.resize(static_cast<std::size_t>(id) + 1 + flags_.size() / 2, false);
            flags_[static_cast<std::size_t>(id)] = true;
        }
    }
    bool contains(std::int64_t id) const
    {
        return id >= 0 && static_cast<std::uint64_t>(id) < flags_.size() &&
               flags_[static_cast<std::size_t>(id)];
    }

private:
    std::vector<bool> flags_;
};

// A statement on SQLite's own interface, for the two reads of every row: the wrapper's column
// object copies a shared pointer per value, a cost that shows over every invoiced line.
class RawQuery
{
public:
    RawQuery(SQLite::Database &db, const char *query)
        : db_(db.getHandle())
    {
        const int rc = sqlite3_prepare_v2(db_, query, -1, &st_, nullptr);
        if (rc != SQLITE_OK)
            throw SQLite::Exception(db_, rc);
    }
    ~RawQuery() { sqlite3_finalize(st_); }
    RawQuery(const RawQuery &) = delete;
    RawQuery &operator=(const RawQuery &) = delete;

    void bind(int index, const QString &value)
    {
        const QByteArray utf8 = value.toUtf8();
        const int rc =
            sqlite3_bind_text(st_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            throw SQLite::Exception(db_, rc);
    }
    // True with a row, false at the end; a failure throws like the wrapper's statements.
    bool step()
    {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw SQLite::Exception(db_, rc);
        return false;
    }
    sqlite3_stmt *get() const { return st_; }

private:
    sqlite3 *db_;
    sqlite3_stmt *st_ = nullptr;
};

std::int64_t int_at(sqlite3_stmt *st, int column)
{
    return sqlite3_column_int64(st, column);
}
double real_at(sqlite3_stmt *st, int column)
{
    return sqlite3_column_double(st, column);
}
QString text_at(sqlite3_stmt *st, int column)
{
    const auto *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(st, column));
    const int size = sqlite3_column_bytes(st, column);
    return size == 0 ? QString() : QString::fromUtf8(utf8, size);
}

} // namespace

std::vector<MatchingLine> list_unmatched_lines_for_matching(SQLite::Database &db)
{
    const IdFlags matched(db,
                          "SELECT matched_item_id FROM purchase_mirror WHERE matched_item_id IS NOT NULL");
    RawQuery st(db, "SELECT i.id, q.id, q.issued_at, q.customer_name, i.source_url, i.unit_price, "
                    "i.quantity, i.sale_price, i.product_name "
                    "FROM quote_items i JOIN quotes q ON q.id = i.quote_id "
                    "WHERE q.document_type = ? AND i.source_url <> '' "
                    "ORDER BY q.issued_at DESC, q.id DESC, i.id ASC");
    st.bind(1, DOCUMENT_TYPE_INVOICE);
    sqlite3_stmt *row = st.get();
    std::vector<MatchingLine> out;
    MatchingLine previous; // the lines of one invoice come together and share its fields
    while (st.step()) {
        const std::int64_t item_id = int_at(row, 0);
        if (matched.contains(item_id))
            continue; // its text is never decoded
        MatchingLine l;
        l.item_id = item_id;
        l.quote_id = int_at(row, 1);
        if (l.quote_id == previous.quote_id && !out.empty()) {
            l.issued_at = previous.issued_at;
            l.customer_name = previous.customer_name;
        } else {
            if (sqlite3_column_type(row, 2) != SQLITE_NULL)
                l.issued_at = text_at(row, 2);
            l.customer_name = text_at(row, 3);
        }
        l.source_url = text_at(row, 4);
        l.unit_price = real_at(row, 5);
        l.quantity = int_at(row, 6);
        l.sale_price = real_at(row, 7);
        l.product_name = text_at(row, 8);
        previous.quote_id = l.quote_id;
        previous.issued_at = l.issued_at;
        previous.customer_name = l.customer_name;
        out.push_back(std::move(l));
    }
    return out;
}

std::vector<MatchingPurchase> list_unmatched_purchases_for_matching(SQLite::Database &db)
{
    const IdFlags allocated(db, "SELECT mirror_id FROM inventory_allocations");
    RawQuery st(db, "SELECT pm.id, pm.purchase_date, pm.supplier_address, pm.total_price, pm.item_name, "
                    "typeof(pm.purchase_date) = 'blob' "
                    "FROM purchase_mirror pm WHERE pm.matched_item_id IS NULL");
    sqlite3_stmt *row = st.get();
    std::vector<MatchingPurchase> rows;
    purchase_sql::PurchaseListOrder order;
    while (st.step()) {
        MatchingPurchase p;
        p.id = int_at(row, 0);
        if (allocated.contains(p.id))
            continue;
        p.purchase_date = text_at(row, 1); // as text, then its bytes as stored
        order.add(sqlite3_column_blob(row, 1), sqlite3_column_bytes(row, 1), int_at(row, 5) != 0, p.id);
        p.supplier_address = text_at(row, 2);
        p.total_price = real_at(row, 3);
        p.item_name = text_at(row, 4);
        rows.push_back(std::move(p));
    }
    return order.apply(std::move(rows));
}

QMap<std::int64_t, Purchase> get_purchase_mirror_matches_by_item_id(SQLite::Database &db)
{
    QMap<std::int64_t, Purchase> out;
    for (Purchase &p : purchase_sql::query(db, purchase_rows_with_seller(),
                                           " WHERE pm.matched_item_id IS NOT NULL ORDER BY pm.id"))
        out.insert(*p.matched_item_id, std::move(p));
    return out;
}

QMap<std::int64_t, Purchase> get_purchase_mirror_matches_by_item_id()
{
    return sql::read([](SQLite::Database &db) { return get_purchase_mirror_matches_by_item_id(db); });
}

QSet<std::int64_t> get_matched_item_ids(SQLite::Database &db)
{
    QSet<std::int64_t> out;
    SQLite::Statement st(
        db, "SELECT DISTINCT matched_item_id FROM purchase_mirror WHERE matched_item_id IS NOT NULL");
    while (st.executeStep())
        out.insert(sql::integer(st.getColumn(0)));
    return out;
}

QSet<std::int64_t> get_matched_item_ids()
{
    return sql::read([](SQLite::Database &db) { return get_matched_item_ids(db); });
}

// --- Matches -----------------------------------------------------------------------------------------

void set_purchase_mirror_matches(SQLite::Database &db, const std::vector<MatchFix> &fixes)
{
    if (fixes.empty())
        return;
    SQLite::Statement write(db, SET_MATCH_SQL);
    SQLite::Statement remaining(db, REMAINING_SQL);
    SQLite::Statement allocate(db, purchase_sql::ALLOCATE_SQL);
    const QString now = current_timestamp();
    for (const MatchFix &f : fixes) {
        remaining.reset();
        sql::bind_all(remaining, f.mirror_id);
        remaining.executeStep();
        const double left = sql::real(remaining.getColumn(0));
        // The allocation first: a purchase that becomes matched while it has none is noted as
        // needing the match repair, and the next connection would scan every match for it.
        if (left > 0) {
            allocate.reset();
            sql::bind_all(allocate, f.mirror_id, f.item_id, left, ALLOCATION_CONFIRMED, now);
            allocate.exec();
        }
        write.reset();
        sql::bind_all(write, f.item_id, f.quote_id, f.product_name, f.customer_name, f.sales_amount,
                      f.invoice_date, f.mirror_id);
        write.exec();
    }
}

void set_purchase_mirror_match(SQLite::Database &db, std::int64_t mirror_id, std::int64_t item_id,
                               std::int64_t quote_id, const QString &product_name,
                               const QString &customer_name, double sales_amount, const QString &invoice_date)
{
    set_purchase_mirror_matches(
        db, {{mirror_id, item_id, quote_id, product_name, customer_name, sales_amount, invoice_date}});
}

void set_purchase_mirror_match(std::int64_t mirror_id, std::int64_t item_id, std::int64_t quote_id,
                               const QString &product_name, const QString &customer_name, double sales_amount,
                               const QString &invoice_date)
{
    sql::write([&](SQLite::Database &db) {
        set_purchase_mirror_match(db, mirror_id, item_id, quote_id, product_name, customer_name, sales_amount,
                                  invoice_date);
    });
}

void clear_purchase_mirror_match(SQLite::Database &db, std::int64_t mirror_id)
{
    const std::optional<std::int64_t> item_id =
        sql::query_int(db, "SELECT matched_item_id FROM purchase_mirror WHERE id = ?", mirror_id);
    // Unmatched first: the purchase must not count as matched while its match allocation goes.
    sql::exec(db, "UPDATE purchase_mirror SET " ORVANE_CLEAR_MATCH " WHERE id = ?", mirror_id);
    if (item_id)
        sql::exec(db, "DELETE FROM inventory_allocations WHERE mirror_id = ? AND quote_item_id = ?",
                  mirror_id, *item_id);
}

void clear_purchase_mirror_match(std::int64_t mirror_id)
{
    sql::write([&](SQLite::Database &db) { clear_purchase_mirror_match(db, mirror_id); });
}

// --- Candidates --------------------------------------------------------------------------------------

void clear_all_purchase_match_candidates(SQLite::Database &db)
{
    db.exec("DELETE FROM purchase_match_candidates");
}

void clear_all_purchase_match_candidates()
{
    sql::write([](SQLite::Database &db) { clear_all_purchase_match_candidates(db); });
}

std::int64_t add_purchase_match_candidate(SQLite::Database &db, std::int64_t mirror_id, std::int64_t item_id,
                                          std::int64_t quote_id, const QString &product_name,
                                          const QString &customer_name, double sales_amount,
                                          const QString &invoice_date)
{
    sql::exec(db, ADD_CANDIDATE_SQL, mirror_id, item_id, quote_id, product_name, customer_name, sales_amount,
              invoice_date, current_timestamp());
    return db.getLastInsertRowid();
}

std::int64_t add_purchase_match_candidate(std::int64_t mirror_id, std::int64_t item_id, std::int64_t quote_id,
                                          const QString &product_name, const QString &customer_name,
                                          double sales_amount, const QString &invoice_date)
{
    return sql::write([&](SQLite::Database &db) {
        return add_purchase_match_candidate(db, mirror_id, item_id, quote_id, product_name, customer_name,
                                            sales_amount, invoice_date);
    });
}

void add_purchase_match_candidates(SQLite::Database &db, const std::vector<MatchCandidate> &candidates)
{
    if (candidates.empty())
        return;
    SQLite::Statement st(db, ADD_CANDIDATE_SQL);
    const QString now = current_timestamp();
    for (const MatchCandidate &c : candidates) {
        st.reset();
        sql::bind_all(st, c.mirror_id, c.item_id, c.quote_id, c.product_name, c.customer_name, c.sales_amount,
                      c.invoice_date, now);
        st.exec();
    }
}

QMap<std::int64_t, std::vector<MatchCandidate>>
list_all_purchase_match_candidates_grouped(SQLite::Database &db)
{
    QMap<std::int64_t, std::vector<MatchCandidate>> out;
    const auto &rows = match_candidate_rows();
    SQLite::Statement st(db, rows.select("FROM purchase_match_candidates ORDER BY id"));
    while (st.executeStep()) {
        MatchCandidate c = rows.read(st);
        out[c.mirror_id].push_back(std::move(c));
    }
    return out;
}

QMap<std::int64_t, std::vector<MatchCandidate>> list_all_purchase_match_candidates_grouped()
{
    return sql::read([](SQLite::Database &db) { return list_all_purchase_match_candidates_grouped(db); });
}

int count_pending_purchase_matches(SQLite::Database &db)
{
    return static_cast<int>(
        // The purchases the inventory list shows with candidates, the ones the user can settle there:
        // every screen that names the number names this one.
        sql::query_int(db, "SELECT COUNT(DISTINCT c.mirror_id) FROM purchase_match_candidates c"
                           " JOIN purchase_mirror pm ON pm.id = c.mirror_id"
                           " WHERE pm.inventory_dismissed = 0 AND " ORVANE_NO_ALLOCATION)
            .value_or(0));
}

int count_pending_purchase_matches()
{
    return sql::read([](SQLite::Database &db) { return count_pending_purchase_matches(db); });
}

void resolve_purchase_match_candidate(SQLite::Database &db, std::int64_t mirror_id, std::int64_t item_id)
{
    std::optional<MatchCandidate> chosen;
    {
        SQLite::Statement st(db, match_candidate_rows().select(
                                     "FROM purchase_match_candidates WHERE mirror_id = ? AND item_id = ? "
                                     "ORDER BY id LIMIT 1"));
        sql::bind_all(st, mirror_id, item_id);
        if (st.executeStep())
            chosen = match_candidate_rows().read(st);
    }
    if (!chosen)
        return;
    set_purchase_mirror_match(db, mirror_id, chosen->item_id, chosen->quote_id, chosen->product_name,
                              chosen->customer_name, chosen->sales_amount, chosen->invoice_date);
    sql::exec(db, "DELETE FROM purchase_match_candidates WHERE mirror_id = ?", mirror_id);
}

void resolve_purchase_match_candidate(std::int64_t mirror_id, std::int64_t item_id)
{
    sql::write([&](SQLite::Database &db) { resolve_purchase_match_candidate(db, mirror_id, item_id); });
}

void dismiss_purchase_match_candidates(SQLite::Database &db, std::int64_t mirror_id)
{
    sql::exec(db, "DELETE FROM purchase_match_candidates WHERE mirror_id = ?", mirror_id);
}

void dismiss_purchase_match_candidates(std::int64_t mirror_id)
{
    sql::write([&](SQLite::Database &db) { dismiss_purchase_match_candidates(db, mirror_id); });
}

} // namespace orvane
