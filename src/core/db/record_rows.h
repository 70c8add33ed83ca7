// The one column list and row reader of every record kind. A column added to a table is added to
// its kind's list in record_rows.cpp, and every read of the kind sees it; a narrow read names the
// fields it needs (RowReader::only) from the same list. Not part of the store's interface.
#pragma once

#include "db/records.h"
#include "db/row_reader.h"

#include <initializer_list>

namespace orvane {

// What is left of a purchase (alias pm): its quantity minus all its allocations.
#define ORVANE_PURCHASE_REMAINING                                                                            \
    "pm.quantity - COALESCE((SELECT SUM(a.quantity) FROM inventory_allocations a WHERE a.mirror_id = "       \
    "pm.id), 0)"

// Every stored column of the kind. The aliases the lists use: q quotes, i quote_items,
// pm purchase_mirror; the other kinds read their table unaliased.
const sql::RowReader<Quote> &quote_rows();
const sql::RowReader<LineItem> &line_item_rows();
const sql::RowReader<SalesLine> &sales_line_rows();
const sql::RowReader<Purchase> &purchase_rows(); // seller_name left empty
const sql::RowReader<PurchaseInput> &purchase_input_rows();
const sql::RowReader<Allocation> &allocation_rows();
const sql::RowReader<MatchCandidate> &match_candidate_rows();
const sql::RowReader<Customer> &customer_rows();
const sql::RowReader<Product> &product_rows();

// A purchase with its derived columns: seller_name, and remaining_quantity as well.
const sql::RowReader<Purchase> &purchase_rows_with_seller();
const sql::RowReader<Purchase> &purchase_rows_with_remaining();

// The narrow forms: only the named fields, in the order named.
sql::RowReader<Quote> quote_rows_only(std::initializer_list<const char *> names);
sql::RowReader<LineItem> line_item_rows_only(std::initializer_list<const char *> names);
sql::RowReader<SalesLine> sales_line_rows_only(std::initializer_list<const char *> names);
sql::RowReader<Purchase> purchase_rows_only(std::initializer_list<const char *> names);

} // namespace orvane
