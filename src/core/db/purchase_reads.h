// Reads of the sales and inventory screens that combine the two sides: the purchases matched to
// the sales lines as the sales screen needs them, and the invoiced lines that no purchase is
// matched to (the manual-match dialog's list).
#pragma once

#include "db/records.h"

#include <QHash>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <vector>

namespace orvane {

// matched_item_id → the purchase matched to the line (the one with the highest id when several
// share a line, as get_purchase_mirror_matches_by_item_id). Only the fields the sales screen shows
// are read: id, matched_item_id, total_price, supplier_name and seller_name.
QHash<std::int64_t, Purchase> read_sales_matches(SQLite::Database &db);

// Every invoiced line not matched to any purchase, in the order of list_invoiced_sales_items.
std::vector<SalesLine> list_unmatched_sales_lines();
std::vector<SalesLine> list_unmatched_sales_lines(SQLite::Database &db);

} // namespace orvane
