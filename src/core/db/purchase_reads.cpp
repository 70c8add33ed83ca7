#include "db/purchase_reads.h"

#include "db/database.h"
#include "db/purchases.h"
#include "db/quotes.h"
#include "db/record_rows.h"

#include <algorithm>

namespace orvane {

QHash<std::int64_t, Purchase> read_sales_matches(SQLite::Database &db)
{
    static const sql::RowReader<Purchase> rows =
        purchase_rows_only({"id", "matched_item_id", "total_price", "supplier_name", "seller_name"});
    SQLite::Statement st(db, rows.select("FROM purchase_mirror pm WHERE pm.matched_item_id IS NOT NULL "
                                         "ORDER BY pm.id"));
    QHash<std::int64_t, Purchase> out;
    while (st.executeStep()) {
        Purchase p = rows.read(st);
        out.insert(*p.matched_item_id, std::move(p));
    }
    return out;
}

std::vector<SalesLine> list_unmatched_sales_lines(SQLite::Database &db)
{
    std::vector<SalesLine> lines = list_invoiced_sales_items(db);
    const QSet<std::int64_t> matched = get_matched_item_ids(db);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const SalesLine &line) { return matched.contains(line.item_id); }),
                lines.end());
    return lines;
}

std::vector<SalesLine> list_unmatched_sales_lines()
{
    SQLite::Database db = get_connection();
    return list_unmatched_sales_lines(db);
}

} // namespace orvane
