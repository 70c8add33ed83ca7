// How an invoice's printed total is divided among its lines and rates for the accounting files: the
// tax-inclusive amount and the tax of each sales line, and per invoice the parts by tax rate. Every
// accounting layout takes its sales amounts from here, so that the rows of one invoice add up to the
// total printed on it.
#pragma once

#include "db/records.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace orvane {

struct GrossAndTax
{
    std::int64_t gross = 0;
    std::int64_t tax = 0;
};

// Per line, in the order of lines: the tax is the line's share of its invoice's tax and the whole
// yen of the amounts without tax are divided so that the lines add up to the invoice's printed total.
std::vector<GrossAndTax> sales_line_amounts(const std::vector<SalesLine> &lines);

// The consumption tax rate of a sales line in percent, on the day its invoice was issued.
int sales_line_rate(const SalesLine &line);

// One invoice as the journals book it: its amounts by rate as the invoice prints them (a discount
// split over the rates), tax-inclusive in whole yen that add up to the printed total; the standard
// rate first.
struct InvoiceRatePart
{
    TaxClass tax_class = TaxClass::Standard;
    int rate = 10;
    std::int64_t gross = 0;
    std::int64_t tax = 0;
};
struct InvoiceEntry
{
    std::int64_t quote_id = 0;
    QString issued_at;
    QString customer_name;
    QString project_name;
    std::vector<InvoiceRatePart> parts;
    std::int64_t total() const;
};

// The invoices of the lines in the order of their first line.
std::vector<InvoiceEntry> invoice_entries(const std::vector<SalesLine> &lines);

} // namespace orvane
