#include "db/purchase_reads.h"

#include "db/database.h"
#include "db/purchases.h"
#include "db/quotes.h"

#include <algorithm>

namespace orvane {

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
