// The journal layouts' rows of sales lines and purchases — 弥生会計オンライン, freee and
// マネーフォワード クラウド会計 — with their headers and the split of a sales line over both rates.
#pragma once

#include "accounting/sales_allocation.h"
#include "db/records.h"
#include "text/csv.h"

#include <vector>

namespace orvane {

extern const CsvRow YAYOI_HEADER;
extern const CsvRow FREEE_HEADER;
extern const CsvRow MFCLOUD_HEADER;

// Sales lines are written tax-inclusive in every layout, with the invoice's own allocation
// (sales_line_amounts).
CsvRow yayoi_sales_row(const SalesLine &s, const GrossAndTax &amounts);
CsvRow yayoi_purchase_row(const Purchase &p);
// The running number (first cell) is left empty: the table fills it in once the order is final.
CsvRow freee_sales_row(const SalesLine &s, const GrossAndTax &amounts);
CsvRow freee_purchase_row(const Purchase &p);
CsvRow mfcloud_sales_row(const SalesLine &s, const GrossAndTax &amounts);
CsvRow mfcloud_purchase_row(const Purchase &p);

// A discount divided over both rates becomes one line per rate, each with its part of the amount
// and of the tax; other lines pass unchanged.
std::vector<SalesLine> rows_by_rate(const std::vector<SalesLine> &lines);

} // namespace orvane
