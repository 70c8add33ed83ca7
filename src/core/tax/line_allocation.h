// A document's amounts and tax divided over its lines by rate: what the sales ledger and the
// accounting export write per line. Each line's parts add up, over the document, to the per-rate
// breakdown exactly.
#pragma once

#include "money/money.h"
#include "tax/tax_rates.h"

namespace orvane {

// A line's part in one rate: its amount without tax there and its share of that rate's tax.
struct LineRatePart
{
    TaxClass tax_class = TaxClass::Standard;
    int rate_percent = 0;
    Rational net;
    std::int64_t tax = 0;
};

// One part for an ordinary line; a discount split over the rates has one part per rate.
struct LineRateShares
{
    std::vector<LineRatePart> parts;
};

// Within each rate, the rate's tax goes to its parts by the largest remainder (as the single-rate
// allotment always did), so the parts of a rate add up to its tax and net.
std::vector<LineRateShares> allocate_lines_by_rate(const std::vector<LineItem> &items,
                                                   const TaxRounding &tax_rounding,
                                                   const RatesInForce &rates);
std::vector<LineRateShares> allocate_lines_by_rate(const std::vector<LineItem> &items,
                                                   const TaxRounding &tax_rounding = std::nullopt,
                                                   const QDate &date = {});

// What allocate_line_amounts and allocate_line_profits give, from the shares above and the rates
// they were made with: for a reader that needs the shares too, so that they are made once.
std::vector<LineAllotment> line_amounts_of(const std::vector<LineRateShares> &shares);
std::vector<double> line_profits_of(const std::vector<LineItem> &items,
                                    const std::vector<LineAllotment> &amounts, const RatesInForce &rates);

} // namespace orvane
