// The order in which "手動で突合" offers invoiced lines for one purchase: the likeliest first.
#pragma once

#include "db/records.h"

#include <vector>

namespace orvane {

// Sorts lines by how far the line's cost (unit price × quantity, the shop price it was quoted
// from) lies from the purchase's total, then by the days between the purchase and the invoice
// (a line without an issue date last among equals), then newest invoice first. Stable.
void order_lines_for_purchase(std::vector<SalesLine> &lines, const Purchase &purchase);

} // namespace orvane
