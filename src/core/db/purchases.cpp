#include "db/purchases.h"

#include "db/database.h"
#include "db/quotes.h"
#include "db/sql_util.h"
#include "errors.h"

#include <QHash>
#include <cmath>

namespace orvane {

namespace {

#define ORVANE_PURCHASE_COLUMNS                                                                              \
    "pm.id, pm.source_purchase_id, pm.item_name, pm.quantity, pm.unit_price, pm.total_price, "               \
    "pm.purchase_date, pm.supplier_name, pm.supplier_address, pm.matched_item_id, pm.matched_quote_id, "     \
    "pm.matched_product_name, pm.matched_customer_name, pm.matched_sales_amount, pm.matched_invoice_date, "  \
    "pm.inventory_dismissed, pm.synced_at, pm.source_removed_at, pm.source, pm.entered_as_exclusive, "       \
    "pm.tax_rate"

// The seller shown for a purchase: the shop written on its matched line, else on the first confirmed
// allocation's line that has one.
#define ORVANE_SELLER_NAME                                                                                   \
    "COALESCE((SELECT NULLIF(qi.shop_name, '') FROM quote_items qi WHERE qi.id = pm.matched_item_id), "      \
    "(SELECT qi.shop_name FROM inventory_allocations a JOIN quote_items qi ON qi.id = a.quote_item_id "      \
    "WHERE a.mirror_id = pm.id AND a.status = 'confirmed' AND qi.shop_name <> '' ORDER BY a.id LIMIT 1), "   \
    "'')"

#define ORVANE_REMAINING                                                                                     \
    "pm.quantity - COALESCE((SELECT SUM(a.quantity) FROM inventory_allocations a WHERE a.mirror_id = "       \
    "pm.id), 0)"

#define ORVANE_NO_ALLOCATION "NOT EXISTS (SELECT 1 FROM inventory_allocations a WHERE a.mirror_id = pm.id)"
#define ORVANE_ORDER " ORDER BY pm.purchase_date DESC, pm.id DESC"

// The mirror select: every column plus seller_name (column 21).
#define ORVANE_MIRROR_SELECT                                                                                 \
    "SELECT " ORVANE_PURCHASE_COLUMNS ", " ORVANE_SELLER_NAME " FROM purchase_mirror pm"
// The same with the remaining quantity (column 22).
#define ORVANE_MIRROR_SELECT_REMAINING                                                                       \
    "SELECT " ORVANE_PURCHASE_COLUMNS ", " ORVANE_SELLER_NAME ", " ORVANE_REMAINING " FROM purchase_mirror " \
    "pm"

#define ORVANE_CLEAR_MATCH                                                                                   \
    "matched_item_id = NULL, matched_quote_id = NULL, matched_product_name = NULL, "                         \
    "matched_customer_name = NULL, matched_sales_amount = NULL, matched_invoice_date = NULL"

Purchase read_purchase(SQLite::Statement &st)
{
    Purchase p;
    p.id = sql::integer(st.getColumn(0));
    p.source_purchase_id = sql::integer(st.getColumn(1));
    p.item_name = sql::text(st.getColumn(2));
    p.quantity = sql::real(st.getColumn(3));
    p.unit_price = sql::real(st.getColumn(4));
    p.total_price = sql::real(st.getColumn(5));
    p.purchase_date = sql::text(st.getColumn(6));
    p.supplier_name = sql::text(st.getColumn(7));
    p.supplier_address = sql::text(st.getColumn(8));
    p.matched_item_id = sql::opt_integer(st.getColumn(9));
    p.matched_quote_id = sql::opt_integer(st.getColumn(10));
    p.matched_product_name = sql::opt_text(st.getColumn(11));
    p.matched_customer_name = sql::opt_text(st.getColumn(12));
    p.matched_sales_amount = sql::opt_real(st.getColumn(13));
    p.matched_invoice_date = sql::opt_text(st.getColumn(14));
    p.inventory_dismissed = sql::flag(st.getColumn(15));
    p.synced_at = sql::text(st.getColumn(16));
    p.source_removed_at = sql::opt_text(st.getColumn(17));
    p.source = sql::text(st.getColumn(18));
    p.entered_as_exclusive = sql::flag(st.getColumn(19));
    p.tax_rate = sql::real(st.getColumn(20));
    if (st.getColumnCount() > 21)
        p.seller_name = sql::text(st.getColumn(21));
    if (st.getColumnCount() > 22)
        p.remaining_quantity = sql::real(st.getColumn(22));
    return p;
}

template <typename... Args>
std::vector<Purchase> query_purchases(SQLite::Database &db, const char *query, const Args &...args)
{
    SQLite::Statement st(db, query);
    sql::bind_all(st, args...);
    std::vector<Purchase> out;
    while (st.executeStep())
        out.push_back(read_purchase(st));
    return out;
}

MatchCandidate read_candidate(SQLite::Statement &st)
{
    MatchCandidate c;
    c.id = sql::integer(st.getColumn(0));
    c.mirror_id = sql::integer(st.getColumn(1));
    c.item_id = sql::integer(st.getColumn(2));
    c.quote_id = sql::integer(st.getColumn(3));
    c.product_name = sql::text(st.getColumn(4));
    c.customer_name = sql::text(st.getColumn(5));
    c.sales_amount = sql::real(st.getColumn(6));
    c.invoice_date = sql::text(st.getColumn(7));
    c.created_at = sql::text(st.getColumn(8));
    return c;
}

const char CANDIDATE_COLUMNS[] =
    "id, mirror_id, item_id, quote_id, product_name, customer_name, sales_amount, invoice_date, created_at";

// Quantity times unit price to whole yen, halves to even (the default rounding mode of rint).
double manual_total(double quantity, double unit_price)
{
    return std::nearbyint(quantity * unit_price);
}

void check_allocation_status(const QString &status)
{
    if (status != ALLOCATION_RESERVED && status != ALLOCATION_CONFIRMED)
        throw ValueError(QStringLiteral("不正な引当状態: '%1'").arg(status));
}

const char UPSERT_SQL[] =
    "INSERT INTO purchase_mirror (source_purchase_id, item_name, quantity, unit_price, total_price, "
    "purchase_date, supplier_name, supplier_address, synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT (source_purchase_id) DO UPDATE SET item_name = excluded.item_name, "
    "quantity = excluded.quantity, unit_price = excluded.unit_price, "
    "total_price = excluded.total_price, purchase_date = excluded.purchase_date, "
    "supplier_name = excluded.supplier_name, supplier_address = excluded.supplier_address, "
    "synced_at = excluded.synced_at";

const char ALLOCATE_SQL[] =
    "INSERT INTO inventory_allocations (mirror_id, quote_item_id, quantity, status, created_at) "
    "VALUES (?, ?, ?, ?, ?)";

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

const QString EMPTY_SUPPLIER_MESSAGE = QStringLiteral("仕入先名が空のため登録番号を保存できません");

} // namespace

// --- Writing the mirror ------------------------------------------------------------------------------

void upsert_purchase_mirror(SQLite::Database &db, const PurchaseInput &p)
{
    sql::exec(db, UPSERT_SQL, p.source_purchase_id, p.item_name, p.quantity, p.unit_price, p.total_price,
              p.purchase_date, p.supplier_name, p.supplier_address, current_timestamp());
}

void upsert_purchase_mirror(const PurchaseInput &purchase)
{
    sql::write([&](SQLite::Database &db) { upsert_purchase_mirror(db, purchase); });
}

int prune_purchase_mirror(SQLite::Database &db, const QSet<std::int64_t> &keep_source_ids)
{
    struct Row
    {
        std::int64_t id;
        bool allocated;
        bool stamped;
    };
    std::vector<Row> gone;
    {
        SQLite::Statement st(db, "SELECT pm.id, pm.source_purchase_id, "
                                 "EXISTS (SELECT 1 FROM inventory_allocations a WHERE a.mirror_id = pm.id), "
                                 "COALESCE(pm.source_removed_at, '') <> '' "
                                 "FROM purchase_mirror pm WHERE pm.source <> 'manual'");
        while (st.executeStep()) {
            if (!keep_source_ids.contains(sql::integer(st.getColumn(1))))
                gone.push_back(
                    {sql::integer(st.getColumn(0)), sql::flag(st.getColumn(2)), sql::flag(st.getColumn(3))});
        }
    }
    const QString now = current_timestamp();
    SQLite::Statement stamp(db, "UPDATE purchase_mirror SET source_removed_at = ? WHERE id = ?");
    SQLite::Statement remove(db, "DELETE FROM purchase_mirror WHERE id = ?");
    int deleted = 0;
    for (const Row &r : gone) {
        if (r.allocated) {
            if (!r.stamped) {
                stamp.reset();
                sql::bind_all(stamp, now, r.id);
                stamp.exec();
            }
        } else {
            remove.reset();
            sql::bind_all(remove, r.id);
            deleted += remove.exec();
        }
    }
    return deleted;
}

MirrorUpsertCounts upsert_purchase_mirror_rows(SQLite::Database &db,
                                               const std::vector<PurchaseInput> &purchases)
{
    // The seven copied fields of every synced row, by source id, read in one query.
    QHash<std::int64_t, PurchaseInput> stored;
    {
        SQLite::Statement st(db, "SELECT source_purchase_id, item_name, quantity, unit_price, total_price, "
                                 "purchase_date, supplier_name, supplier_address FROM purchase_mirror");
        while (st.executeStep()) {
            PurchaseInput p;
            p.source_purchase_id = sql::integer(st.getColumn(0));
            p.item_name = sql::text(st.getColumn(1));
            p.quantity = sql::real(st.getColumn(2));
            p.unit_price = sql::real(st.getColumn(3));
            p.total_price = sql::real(st.getColumn(4));
            p.purchase_date = sql::text(st.getColumn(5));
            p.supplier_name = sql::text(st.getColumn(6));
            p.supplier_address = sql::text(st.getColumn(7));
            stored.insert(p.source_purchase_id, std::move(p));
        }
    }
    const auto same = [](const PurchaseInput &a, const PurchaseInput &b) {
        return a.item_name == b.item_name && a.quantity == b.quantity && a.unit_price == b.unit_price &&
               a.total_price == b.total_price && a.purchase_date == b.purchase_date &&
               a.supplier_name == b.supplier_name && a.supplier_address == b.supplier_address;
    };
    MirrorUpsertCounts counts;
    std::optional<SQLite::Statement> upsert;
    const QString now = current_timestamp();
    for (const PurchaseInput &p : purchases) {
        const auto it = stored.find(p.source_purchase_id);
        const bool exists = it != stored.end();
        if (exists && same(*it, p)) {
            ++counts.unchanged;
            continue;
        }
        if (!upsert)
            upsert.emplace(db, UPSERT_SQL);
        upsert->reset();
        sql::bind_all(*upsert, p.source_purchase_id, p.item_name, p.quantity, p.unit_price, p.total_price,
                      p.purchase_date, p.supplier_name, p.supplier_address, now);
        upsert->exec();
        ++(exists ? counts.updated : counts.inserted);
        // A source id read twice is written as the last reading says, like one upsert after another.
        stored.insert(p.source_purchase_id, p);
    }
    return counts;
}

int prune_purchase_mirror(const QSet<std::int64_t> &keep_source_ids)
{
    return sql::write([&](SQLite::Database &db) { return prune_purchase_mirror(db, keep_source_ids); });
}

// --- Reading purchases -------------------------------------------------------------------------------

std::vector<Purchase> list_unmatched_purchase_mirror(SQLite::Database &db)
{
    return query_purchases(db, "SELECT " ORVANE_PURCHASE_COLUMNS " FROM purchase_mirror pm "
                               "WHERE pm.matched_item_id IS NULL AND " ORVANE_NO_ALLOCATION ORVANE_ORDER);
}

std::vector<Purchase> list_unmatched_purchase_mirror()
{
    return sql::read([](SQLite::Database &db) { return list_unmatched_purchase_mirror(db); });
}

std::vector<SalesLine> list_invoiced_lines_for_matching(SQLite::Database &db)
{
    SQLite::Statement st(db, "SELECT i.id, q.id, q.customer_name, q.issued_at, i.product_name, i.quantity, "
                             "i.unit_price, i.sale_price, i.source_url "
                             "FROM quote_items i JOIN quotes q ON q.id = i.quote_id "
                             "WHERE q.document_type = ? AND i.source_url <> '' "
                             "ORDER BY q.issued_at DESC, q.id DESC, i.id ASC");
    sql::bind_all(st, DOCUMENT_TYPE_INVOICE);
    std::vector<SalesLine> lines;
    while (st.executeStep()) {
        SalesLine s;
        s.item_id = sql::integer(st.getColumn(0));
        s.quote_id = sql::integer(st.getColumn(1));
        s.customer_name = sql::text(st.getColumn(2));
        s.issued_at = sql::opt_text(st.getColumn(3));
        s.product_name = sql::text(st.getColumn(4));
        s.quantity = sql::integer(st.getColumn(5));
        s.unit_price = sql::real(st.getColumn(6));
        s.sale_price = sql::real(st.getColumn(7));
        s.source_url = sql::text(st.getColumn(8));
        lines.push_back(std::move(s));
    }
    return lines;
}

std::vector<Purchase> list_unmatched_purchases_for_matching(SQLite::Database &db)
{
    SQLite::Statement st(db,
                         "SELECT pm.id, pm.purchase_date, pm.supplier_address, pm.total_price, pm.item_name "
                         "FROM purchase_mirror pm "
                         "WHERE pm.matched_item_id IS NULL AND " ORVANE_NO_ALLOCATION ORVANE_ORDER);
    std::vector<Purchase> out;
    while (st.executeStep()) {
        Purchase p;
        p.id = sql::integer(st.getColumn(0));
        p.purchase_date = sql::text(st.getColumn(1));
        p.supplier_address = sql::text(st.getColumn(2));
        p.total_price = sql::real(st.getColumn(3));
        p.item_name = sql::text(st.getColumn(4));
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<Purchase> list_all_purchase_mirror(SQLite::Database &db)
{
    return query_purchases(db, ORVANE_MIRROR_SELECT ORVANE_ORDER);
}

std::vector<Purchase> list_all_purchase_mirror()
{
    return sql::read([](SQLite::Database &db) { return list_all_purchase_mirror(db); });
}

std::vector<Purchase> list_purchases_with_remaining(SQLite::Database &db)
{
    return query_purchases(db, ORVANE_MIRROR_SELECT_REMAINING ORVANE_ORDER);
}

std::vector<Purchase> list_purchases_with_remaining()
{
    return sql::read([](SQLite::Database &db) { return list_purchases_with_remaining(db); });
}

std::optional<Purchase> get_purchase_mirror(SQLite::Database &db, std::int64_t mirror_id)
{
    std::vector<Purchase> rows = query_purchases(db, ORVANE_MIRROR_SELECT " WHERE pm.id = ?", mirror_id);
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

std::optional<Purchase> get_purchase_mirror(std::int64_t mirror_id)
{
    return sql::read([&](SQLite::Database &db) { return get_purchase_mirror(db, mirror_id); });
}

std::vector<Purchase> list_inventory_items(SQLite::Database &db)
{
    return query_purchases(db, ORVANE_MIRROR_SELECT
                           " WHERE pm.inventory_dismissed = 0 AND " ORVANE_NO_ALLOCATION ORVANE_ORDER);
}

std::vector<Purchase> list_inventory_items()
{
    return sql::read([](SQLite::Database &db) { return list_inventory_items(db); });
}

std::vector<Purchase> list_dismissed_inventory_items(SQLite::Database &db)
{
    return query_purchases(db, ORVANE_MIRROR_SELECT " WHERE pm.inventory_dismissed = 1" ORVANE_ORDER);
}

std::vector<Purchase> list_dismissed_inventory_items()
{
    return sql::read([](SQLite::Database &db) { return list_dismissed_inventory_items(db); });
}

QMap<std::int64_t, Purchase> get_purchase_mirror_matches_by_item_id(SQLite::Database &db)
{
    QMap<std::int64_t, Purchase> out;
    for (Purchase &p :
         query_purchases(db, ORVANE_MIRROR_SELECT " WHERE pm.matched_item_id IS NOT NULL ORDER BY pm.id"))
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

std::optional<SalesItemShopContext> get_sales_item_shop_context(SQLite::Database &db, std::int64_t item_id)
{
    SQLite::Statement line(db, "SELECT product_name, source_url, shop_name FROM quote_items WHERE id = ?");
    sql::bind_all(line, item_id);
    if (!line.executeStep())
        return std::nullopt;
    SalesItemShopContext ctx;
    ctx.product_name = sql::text(line.getColumn(0));
    ctx.source_url = sql::text(line.getColumn(1));
    ctx.shop_name = sql::text(line.getColumn(2));
    SQLite::Statement match(db, "SELECT id, supplier_name FROM purchase_mirror WHERE matched_item_id = ? "
                                "ORDER BY id LIMIT 1");
    sql::bind_all(match, item_id);
    if (match.executeStep()) {
        ctx.mirror_id = sql::integer(match.getColumn(0));
        ctx.supplier_name = sql::text(match.getColumn(1));
    }
    return ctx;
}

std::optional<SalesItemShopContext> get_sales_item_shop_context(std::int64_t item_id)
{
    return sql::read([&](SQLite::Database &db) { return get_sales_item_shop_context(db, item_id); });
}

// --- Manual purchases --------------------------------------------------------------------------------

std::int64_t add_manual_purchase_mirror(SQLite::Database &db, const QString &item_name, double quantity,
                                        double unit_price, const QString &purchase_date,
                                        const QString &supplier_name, const QString &supplier_address,
                                        bool entered_as_exclusive, double tax_rate)
{
    // Hand-entered purchases count downwards from -1, so they never meet a synced (positive) id.
    const std::int64_t source_id =
        sql::query_int(db, "SELECT MIN(COALESCE(MIN(source_purchase_id), 0), 0) - 1 FROM purchase_mirror")
            .value_or(-1);
    sql::exec(
        db,
        "INSERT INTO purchase_mirror (source_purchase_id, item_name, quantity, unit_price, total_price, "
        "purchase_date, supplier_name, supplier_address, synced_at, source, entered_as_exclusive, tax_rate) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'manual', ?, ?)",
        source_id, item_name, quantity, unit_price, manual_total(quantity, unit_price), purchase_date,
        supplier_name, supplier_address, current_timestamp(), entered_as_exclusive, tax_rate);
    return db.getLastInsertRowid();
}

std::int64_t add_manual_purchase_mirror(const QString &item_name, double quantity, double unit_price,
                                        const QString &purchase_date, const QString &supplier_name,
                                        const QString &supplier_address, bool entered_as_exclusive,
                                        double tax_rate)
{
    return sql::write([&](SQLite::Database &db) {
        return add_manual_purchase_mirror(db, item_name, quantity, unit_price, purchase_date, supplier_name,
                                          supplier_address, entered_as_exclusive, tax_rate);
    });
}

bool update_manual_purchase_mirror(SQLite::Database &db, std::int64_t mirror_id, const QString &item_name,
                                   double quantity, double unit_price, const QString &purchase_date,
                                   const QString &supplier_name, const QString &supplier_address,
                                   bool entered_as_exclusive, double tax_rate)
{
    return sql::exec(
               db,
               "UPDATE purchase_mirror SET item_name = ?, quantity = ?, unit_price = ?, total_price = ?, "
               "purchase_date = ?, supplier_name = ?, supplier_address = ?, entered_as_exclusive = ?, "
               "tax_rate = ? WHERE id = ? AND source = 'manual'",
               item_name, quantity, unit_price, manual_total(quantity, unit_price), purchase_date,
               supplier_name, supplier_address, entered_as_exclusive, tax_rate, mirror_id) > 0;
}

bool update_manual_purchase_mirror(std::int64_t mirror_id, const QString &item_name, double quantity,
                                   double unit_price, const QString &purchase_date,
                                   const QString &supplier_name, const QString &supplier_address,
                                   bool entered_as_exclusive, double tax_rate)
{
    return sql::write([&](SQLite::Database &db) {
        return update_manual_purchase_mirror(db, mirror_id, item_name, quantity, unit_price, purchase_date,
                                             supplier_name, supplier_address, entered_as_exclusive, tax_rate);
    });
}

bool delete_manual_purchase_mirror(SQLite::Database &db, std::int64_t mirror_id)
{
    return sql::exec(db, "DELETE FROM purchase_mirror WHERE id = ? AND source = 'manual'", mirror_id) > 0;
}

bool delete_manual_purchase_mirror(std::int64_t mirror_id)
{
    return sql::write([&](SQLite::Database &db) { return delete_manual_purchase_mirror(db, mirror_id); });
}

// --- Stock -------------------------------------------------------------------------------------------

std::vector<Purchase> list_available_purchase_mirror_for_picker(SQLite::Database &db)
{
    return query_purchases(db,
                           ORVANE_MIRROR_SELECT_REMAINING " WHERE COALESCE(pm.source_removed_at, '') = '' "
                                                          "AND " ORVANE_REMAINING " > 0" ORVANE_ORDER);
}

std::vector<Purchase> list_available_purchase_mirror_for_picker()
{
    return sql::read([](SQLite::Database &db) { return list_available_purchase_mirror_for_picker(db); });
}

double get_purchase_mirror_remaining_quantity(SQLite::Database &db, std::int64_t mirror_id)
{
    SQLite::Statement st(db, "SELECT " ORVANE_REMAINING " FROM purchase_mirror pm WHERE pm.id = ?");
    sql::bind_all(st, mirror_id);
    return st.executeStep() ? sql::real(st.getColumn(0)) : 0.0;
}

double get_purchase_mirror_remaining_quantity(std::int64_t mirror_id)
{
    return sql::read(
        [&](SQLite::Database &db) { return get_purchase_mirror_remaining_quantity(db, mirror_id); });
}

double get_line_allocated_quantity(SQLite::Database &db, std::int64_t mirror_id, std::int64_t quote_item_id)
{
    SQLite::Statement st(db, "SELECT COALESCE(SUM(quantity), 0) FROM inventory_allocations "
                             "WHERE mirror_id = ? AND quote_item_id = ?");
    sql::bind_all(st, mirror_id, quote_item_id);
    return st.executeStep() ? sql::real(st.getColumn(0)) : 0.0;
}

std::int64_t create_inventory_allocation(SQLite::Database &db, std::int64_t mirror_id,
                                         std::int64_t quote_item_id, double quantity, const QString &status)
{
    check_allocation_status(status);
    sql::exec(db, ALLOCATE_SQL, mirror_id, quote_item_id, quantity, status, current_timestamp());
    return db.getLastInsertRowid();
}

std::int64_t create_inventory_allocation(std::int64_t mirror_id, std::int64_t quote_item_id, double quantity,
                                         const QString &status)
{
    check_allocation_status(status);
    return sql::write([&](SQLite::Database &db) {
        return create_inventory_allocation(db, mirror_id, quote_item_id, quantity, status);
    });
}

void confirm_inventory_allocations_for_quote(SQLite::Database &db, std::int64_t quote_id)
{
    sql::exec(db,
              "UPDATE inventory_allocations SET status = 'confirmed' "
              "WHERE quote_item_id IN (SELECT id FROM quote_items WHERE quote_id = ?)",
              quote_id);
}

void confirm_inventory_allocations_for_quote(std::int64_t quote_id)
{
    sql::write([&](SQLite::Database &db) { confirm_inventory_allocations_for_quote(db, quote_id); });
}

std::vector<Allocation> list_inventory_allocations(SQLite::Database &db)
{
    SQLite::Statement st(db, "SELECT id, mirror_id, quote_item_id, quantity, status, created_at "
                             "FROM inventory_allocations ORDER BY id");
    std::vector<Allocation> out;
    while (st.executeStep()) {
        Allocation a;
        a.id = sql::integer(st.getColumn(0));
        a.mirror_id = sql::integer(st.getColumn(1));
        a.quote_item_id = sql::integer(st.getColumn(2));
        a.quantity = sql::real(st.getColumn(3));
        a.status = sql::text(st.getColumn(4));
        a.created_at = sql::text(st.getColumn(5));
        out.push_back(std::move(a));
    }
    return out;
}

std::vector<Allocation> list_inventory_allocations()
{
    return sql::read([](SQLite::Database &db) { return list_inventory_allocations(db); });
}

QSet<std::int64_t> list_quote_ids_with_removed_source_allocations(SQLite::Database &db)
{
    QSet<std::int64_t> out;
    SQLite::Statement st(db, "SELECT DISTINCT qi.quote_id FROM inventory_allocations a "
                             "JOIN quote_items qi ON qi.id = a.quote_item_id "
                             "JOIN purchase_mirror pm ON pm.id = a.mirror_id "
                             "WHERE COALESCE(pm.source_removed_at, '') <> ''");
    while (st.executeStep())
        out.insert(sql::integer(st.getColumn(0)));
    return out;
}

QSet<std::int64_t> list_quote_ids_with_removed_source_allocations()
{
    return sql::read([](SQLite::Database &db) { return list_quote_ids_with_removed_source_allocations(db); });
}

void set_purchase_mirror_dismissed(SQLite::Database &db, std::int64_t mirror_id, bool dismissed)
{
    sql::exec(db, "UPDATE purchase_mirror SET inventory_dismissed = ? WHERE id = ?", dismissed, mirror_id);
}

void set_purchase_mirror_dismissed(std::int64_t mirror_id, bool dismissed)
{
    sql::write([&](SQLite::Database &db) { set_purchase_mirror_dismissed(db, mirror_id, dismissed); });
}

// --- Matches -----------------------------------------------------------------------------------------

void set_purchase_mirror_match(SQLite::Database &db, std::int64_t mirror_id, std::int64_t item_id,
                               std::int64_t quote_id, const QString &product_name,
                               const QString &customer_name, double sales_amount, const QString &invoice_date)
{
    sql::exec(db, SET_MATCH_SQL, item_id, quote_id, product_name, customer_name, sales_amount, invoice_date,
              mirror_id);
    SQLite::Statement st(db, REMAINING_SQL);
    sql::bind_all(st, mirror_id);
    st.executeStep();
    const double remaining = sql::real(st.getColumn(0));
    st.reset();
    if (remaining > 0)
        create_inventory_allocation(db, mirror_id, item_id, remaining, ALLOCATION_CONFIRMED);
}

void set_purchase_mirror_matches(SQLite::Database &db, const std::vector<MatchFix> &fixes)
{
    if (fixes.empty())
        return;
    SQLite::Statement write(db, SET_MATCH_SQL);
    SQLite::Statement remaining(db, REMAINING_SQL);
    SQLite::Statement allocate(db, ALLOCATE_SQL);
    const QString now = current_timestamp();
    for (const MatchFix &f : fixes) {
        write.reset();
        sql::bind_all(write, f.item_id, f.quote_id, f.product_name, f.customer_name, f.sales_amount,
                      f.invoice_date, f.mirror_id);
        write.exec();
        remaining.reset();
        sql::bind_all(remaining, f.mirror_id);
        remaining.executeStep();
        const double left = sql::real(remaining.getColumn(0));
        if (left > 0) {
            allocate.reset();
            sql::bind_all(allocate, f.mirror_id, f.item_id, left, ALLOCATION_CONFIRMED, now);
            allocate.exec();
        }
    }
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
    SQLite::Statement st(db, std::string("SELECT ") + CANDIDATE_COLUMNS +
                                 " FROM purchase_match_candidates ORDER BY id");
    while (st.executeStep()) {
        MatchCandidate c = read_candidate(st);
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
        SQLite::Statement st(db, std::string("SELECT ") + CANDIDATE_COLUMNS +
                                     " FROM purchase_match_candidates WHERE mirror_id = ? AND item_id = ? "
                                     "ORDER BY id LIMIT 1");
        sql::bind_all(st, mirror_id, item_id);
        if (st.executeStep())
            chosen = read_candidate(st);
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

// --- Registration numbers ----------------------------------------------------------------------------

QMap<QString, QString> get_supplier_invoice_numbers(SQLite::Database &db)
{
    QMap<QString, QString> out;
    SQLite::Statement st(db, "SELECT supplier_name, registration_number FROM supplier_invoice_numbers");
    while (st.executeStep())
        out.insert(sql::text(st.getColumn(0)), sql::text(st.getColumn(1)));
    return out;
}

QMap<QString, QString> get_supplier_invoice_numbers()
{
    return sql::read([](SQLite::Database &db) { return get_supplier_invoice_numbers(db); });
}

void set_supplier_invoice_number(SQLite::Database &db, const QString &supplier_name,
                                 const QString &registration_number)
{
    const QString name = supplier_name.trimmed();
    if (name.isEmpty())
        throw ValueError(EMPTY_SUPPLIER_MESSAGE);
    if (registration_number.trimmed().isEmpty())
        sql::exec(db, "DELETE FROM supplier_invoice_numbers WHERE supplier_name = ?", name);
    else
        sql::exec(db,
                  "INSERT OR REPLACE INTO supplier_invoice_numbers (supplier_name, registration_number, "
                  "updated_at) "
                  "VALUES (?, ?, ?)",
                  name, registration_number, current_timestamp());
}

void set_supplier_invoice_number(const QString &supplier_name, const QString &registration_number)
{
    if (supplier_name.trimmed().isEmpty())
        throw ValueError(EMPTY_SUPPLIER_MESSAGE);
    sql::write(
        [&](SQLite::Database &db) { set_supplier_invoice_number(db, supplier_name, registration_number); });
}

bool import_supplier_invoice_number(SQLite::Database &db, const QString &supplier_name,
                                    const QString &registration_number)
{
    const QString name = supplier_name.trimmed();
    // Blanks around the number are no part of it, and a number of blanks is none.
    const QString number = registration_number.trimmed();
    if (name.isEmpty() || number.isEmpty())
        return false;
    if (sql::query_int(db, "SELECT 1 FROM supplier_invoice_numbers WHERE supplier_name = ?", name))
        return false;
    // A number the user deleted after it was imported is not brought back unless it changed.
    if (sql::query_int(
            db, "SELECT 1 FROM supplier_invoice_imports WHERE supplier_name = ? AND imported_number = ?",
            name, number))
        return false;
    sql::exec(db,
              "INSERT INTO supplier_invoice_numbers (supplier_name, registration_number, updated_at) VALUES "
              "(?, ?, ?)",
              name, number, current_timestamp());
    sql::exec(
        db, "INSERT OR REPLACE INTO supplier_invoice_imports (supplier_name, imported_number) VALUES (?, ?)",
        name, number);
    return true;
}

bool import_supplier_invoice_number(const QString &supplier_name, const QString &registration_number)
{
    return sql::write([&](SQLite::Database &db) {
        return import_supplier_invoice_number(db, supplier_name, registration_number);
    });
}

QMap<std::int64_t, QString> get_purchase_invoice_numbers(SQLite::Database &db)
{
    QMap<std::int64_t, QString> out;
    SQLite::Statement st(db, "SELECT mirror_id, registration_number FROM purchase_invoice_numbers");
    while (st.executeStep())
        out.insert(sql::integer(st.getColumn(0)), sql::text(st.getColumn(1)));
    return out;
}

QMap<std::int64_t, QString> get_purchase_invoice_numbers()
{
    return sql::read([](SQLite::Database &db) { return get_purchase_invoice_numbers(db); });
}

void set_purchase_invoice_number(SQLite::Database &db, std::int64_t mirror_id,
                                 const QString &registration_number)
{
    if (registration_number.trimmed().isEmpty())
        sql::exec(db, "DELETE FROM purchase_invoice_numbers WHERE mirror_id = ?", mirror_id);
    else
        sql::exec(
            db,
            "INSERT OR REPLACE INTO purchase_invoice_numbers (mirror_id, registration_number, updated_at) "
            "VALUES (?, ?, ?)",
            mirror_id, registration_number, current_timestamp());
}

void set_purchase_invoice_number(std::int64_t mirror_id, const QString &registration_number)
{
    sql::write(
        [&](SQLite::Database &db) { set_purchase_invoice_number(db, mirror_id, registration_number); });
}

QMap<std::int64_t, QString> get_item_invoice_numbers(SQLite::Database &db)
{
    QMap<std::int64_t, QString> out;
    {
        SQLite::Statement st(db, "SELECT quote_item_id, registration_number FROM item_invoice_numbers");
        while (st.executeStep())
            out.insert(sql::integer(st.getColumn(0)), sql::text(st.getColumn(1)));
    }
    // A line's own number wins over the older per-line table.
    SQLite::Statement st(db, "SELECT id, invoice_number FROM quote_items WHERE invoice_number <> ''");
    while (st.executeStep())
        out.insert(sql::integer(st.getColumn(0)), sql::text(st.getColumn(1)));
    return out;
}

QMap<std::int64_t, QString> get_item_invoice_numbers()
{
    return sql::read([](SQLite::Database &db) { return get_item_invoice_numbers(db); });
}

void set_item_invoice_number(SQLite::Database &db, std::int64_t item_id, const QString &registration_number)
{
    sql::exec(db, "UPDATE quote_items SET invoice_number = ? WHERE id = ?", registration_number, item_id);
    sql::exec(db, "DELETE FROM item_invoice_numbers WHERE quote_item_id = ?", item_id);
}

void set_item_invoice_number(std::int64_t item_id, const QString &registration_number)
{
    sql::write([&](SQLite::Database &db) { set_item_invoice_number(db, item_id, registration_number); });
}

} // namespace orvane
