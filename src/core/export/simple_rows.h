// The application's own simple tables of the accounting files: their headers and one row per
// invoiced sales line or purchase, amounts as typed (not journal amounts).
#pragma once

#include "db/records.h"
#include "export/csv_exporter.h"
#include "text/csv.h"
#include "text/invoice_number.h"

namespace orvane {

extern const CsvRow SIMPLE_SALES_HEADER;
extern const CsvRow SIMPLE_PURCHASE_HEADER;

// sale_price × quantity as the simple table writes it: exact for prices with decimals.
double simple_sales_value(const SalesLine &s);
CsvRow simple_sales_row(const SalesLine &s, const PurchaseMatches &matches, const InvoiceNumbers &numbers);
CsvRow simple_purchase_row(const Purchase &p, const InvoiceNumbers &numbers);

} // namespace orvane
