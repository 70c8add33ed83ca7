// The purchase mirror: the sync's writes, the hand-entered purchases and the reads of the screens.
#include "db/purchases.h"

#include "db/database.h"
#include "db/purchase_sql.h"
#include "db/record_rows.h"
#include "errors.h"

#include <QHash>
#include <cmath>

namespace orvane {

namespace {

const char UPSERT_SQL[] =
    "INSERT INTO purchase_mirror (source_purchase_id, item_name, quantity, unit_price, total_price, "
    "purchase_date, supplier_name, supplier_address, synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT (source_purchase_id) DO UPDATE SET item_name = excluded.item_name, "
    "quantity = excluded.quantity, unit_price = excluded.unit_price, "
    "total_price = excluded.total_price, purchase_date = excluded.purchase_date, "
    "supplier_name = excluded.supplier_name, supplier_address = excluded.supplier_address, "
    "synced_at = excluded.synced_at";

// Quantity times unit price to whole yen, halves to even (the default rounding mode of rint).
double manual_total(double quantity, double unit_price)
{
    return std::nearbyint(quantity * unit_price);
}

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
        const auto &rows = purchase_input_rows();
        SQLite::Statement st(db, rows.select("FROM purchase_mirror"));
        while (st.executeStep()) {
            PurchaseInput p = rows.read(st);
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
    return purchase_sql::query(db, purchase_rows(),
                               " WHERE pm.matched_item_id IS NULL AND " ORVANE_NO_ALLOCATION ORVANE_ORDER);
}

std::vector<Purchase> list_unmatched_purchase_mirror()
{
    return sql::read([](SQLite::Database &db) { return list_unmatched_purchase_mirror(db); });
}

std::vector<Purchase> list_all_purchase_mirror(SQLite::Database &db)
{
    return purchase_sql::query_in_list_order(db, purchase_rows_with_seller());
}

std::vector<Purchase> list_all_purchase_mirror()
{
    return sql::read([](SQLite::Database &db) { return list_all_purchase_mirror(db); });
}

std::vector<Purchase> list_purchases_with_remaining(SQLite::Database &db)
{
    return purchase_sql::query(db, purchase_rows_with_remaining(), ORVANE_ORDER);
}

std::vector<Purchase> list_purchases_with_remaining()
{
    return sql::read([](SQLite::Database &db) { return list_purchases_with_remaining(db); });
}

std::optional<Purchase> get_purchase_mirror(SQLite::Database &db, std::int64_t mirror_id)
{
    std::vector<Purchase> rows =
        purchase_sql::query(db, purchase_rows_with_seller(), " WHERE pm.id = ?", mirror_id);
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
    return purchase_sql::query(db, purchase_rows_with_seller(),
                               " WHERE pm.inventory_dismissed = 0 AND " ORVANE_NO_ALLOCATION ORVANE_ORDER);
}

std::vector<Purchase> list_inventory_items()
{
    return sql::read([](SQLite::Database &db) { return list_inventory_items(db); });
}

std::vector<Purchase> list_dismissed_inventory_items(SQLite::Database &db)
{
    return purchase_sql::query(db, purchase_rows_with_seller(),
                               " WHERE pm.inventory_dismissed = 1" ORVANE_ORDER);
}

std::vector<Purchase> list_dismissed_inventory_items()
{
    return sql::read([](SQLite::Database &db) { return list_dismissed_inventory_items(db); });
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

} // namespace orvane
