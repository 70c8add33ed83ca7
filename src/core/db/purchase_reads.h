// Reads of the sales and inventory screens that combine the two sides: the invoiced lines that no
// purchase is matched to (the manual-match dialog's list).
#pragma once

#include "db/records.h"

#include <SQLiteCpp/Database.h>
#include <vector>

namespace orvane {

// Every invoiced line not matched to any purchase, in the order of list_invoiced_sales_items.
std::vector<SalesLine> list_unmatched_sales_lines();
std::vector<SalesLine> list_unmatched_sales_lines(SQLite::Database &db);

} // namespace orvane
