// Stock: what is left of each purchase and the allocations of purchases to quote lines.
#include "db/purchases.h"

#include "db/database.h"
#include "db/purchase_sql.h"
#include "db/record_rows.h"
#include "errors.h"

namespace orvane {

// --- Stock -------------------------------------------------------------------------------------------

std::vector<Purchase> list_available_purchase_mirror_for_picker(SQLite::Database &db)
{
    return purchase_sql::query(db, purchase_rows_with_remaining(),
                               " WHERE COALESCE(pm.source_removed_at, '') = '' "
                               "AND " ORVANE_PURCHASE_REMAINING " > 0" ORVANE_ORDER);
}

std::vector<Purchase> list_available_purchase_mirror_for_picker()
{
    return sql::read([](SQLite::Database &db) { return list_available_purchase_mirror_for_picker(db); });
}

double get_purchase_mirror_remaining_quantity(SQLite::Database &db, std::int64_t mirror_id)
{
    SQLite::Statement st(db, "SELECT " ORVANE_PURCHASE_REMAINING " FROM purchase_mirror pm WHERE pm.id = ?");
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
    purchase_sql::check_allocation_status(status);
    sql::exec(db, purchase_sql::ALLOCATE_SQL, mirror_id, quote_item_id, quantity, status,
              current_timestamp());
    return db.getLastInsertRowid();
}

std::int64_t create_inventory_allocation(std::int64_t mirror_id, std::int64_t quote_item_id, double quantity,
                                         const QString &status)
{
    purchase_sql::check_allocation_status(status);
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
    const auto &rows = allocation_rows();
    SQLite::Statement st(db, rows.select("FROM inventory_allocations ORDER BY id"));
    return rows.read_all(st);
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

bool quote_has_removed_source_allocation(SQLite::Database &db, std::int64_t quote_id)
{
    // The same rule as the set above, for one document: through its lines, not every allocation.
    SQLite::Statement st(db, "SELECT EXISTS (SELECT 1 FROM quote_items qi "
                             "JOIN inventory_allocations a ON a.quote_item_id = qi.id "
                             "JOIN purchase_mirror pm ON pm.id = a.mirror_id "
                             "WHERE qi.quote_id = ? AND COALESCE(pm.source_removed_at, '') <> '')");
    sql::bind_all(st, quote_id);
    return st.executeStep() && st.getColumn(0).getInt() != 0;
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

} // namespace orvane
