#include "db/purchase_reads.h"

#include "db/database.h"
#include "db/purchases.h"
#include "db/quotes.h"

#include <algorithm>

namespace orvane {

QHash<std::int64_t, Purchase> read_sales_matches(SQLite::Database &db)
{
    // The seller is the shop written on the matched line, else on a line the purchase is confirmed
    // for, as in the mirror's own select.
    SQLite::Statement st(
        db,
        "SELECT pm.id, pm.matched_item_id, pm.total_price, pm.supplier_name, "
        "COALESCE(NULLIF(qi.shop_name, ''), (SELECT q2.shop_name FROM inventory_allocations a "
        "JOIN quote_items q2 ON q2.id = a.quote_item_id WHERE a.mirror_id = pm.id AND a.status = 'confirmed' "
        "AND q2.shop_name <> '' ORDER BY a.id LIMIT 1), '') "
        "FROM purchase_mirror pm LEFT JOIN quote_items qi ON qi.id = pm.matched_item_id "
        "WHERE pm.matched_item_id IS NOT NULL ORDER BY pm.id");
    QHash<std::int64_t, Purchase> out;
    while (st.executeStep()) {
        Purchase p;
        p.id = st.getColumn(0).getInt64();
        p.matched_item_id = st.getColumn(1).getInt64();
        p.total_price = st.getColumn(2).getDouble();
        p.supplier_name = QString::fromUtf8(st.getColumn(3).getText());
        p.seller_name = QString::fromUtf8(st.getColumn(4).getText());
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
