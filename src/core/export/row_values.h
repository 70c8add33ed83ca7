// What every layout of the accounting files reads from a sales line or a purchase: whole yen as
// text, the tax within an amount, the rate and its class, the date a sales line is filed under.
#pragma once

#include "db/records.h"

#include <QString>
#include <cstdint>

namespace orvane {

QString number_text(std::int64_t value);
// A finite whole number that a double holds exactly.
bool is_small_whole(double value);
// To the nearest yen, a half going to the even neighbour; 0 for a value that is not finite.
std::int64_t whole_yen(double value);
// The tax within a tax-inclusive whole-yen amount at the percent.
std::int64_t tax_within(std::int64_t amount, int percent = 10);

// A sales line carries its class and rate; a purchase its rate (manual purchases at 8 % are
// reduced-rated).
bool is_reduced_sale(const SalesLine &s);
bool is_reduced_purchase(const Purchase &p);
int purchase_percent(const Purchase &p);

// issued_at, empty for a line not issued.
QString sales_date_of(const SalesLine &s);

} // namespace orvane
