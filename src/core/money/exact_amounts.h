// The exact line amounts and the largest-remainder division shared by the totals, the per-rate
// breakdown and the per-line allotments (not part of the money interface).
#pragma once

#include "money/money.h"
#include "money/rational_ops.h"

#include <algorithm>
#include <numeric>

namespace orvane::exact {

// Every integer below 2^53 is a double, so whole yen below it are exact in both forms.
inline constexpr std::int64_t EXACT_INTEGER_LIMIT = std::int64_t{1} << 53;

bool is_exact_integer(double value);
bool add_within_limit(std::int64_t a, std::int64_t b, std::int64_t &sum);
std::int64_t to_int64(const cpp_int &value);

enum class AmountOf { Sale, Cost };

// The amounts (or costs) of the lines, taken exactly from the decimal prices: summing double
// products lets noise cross a rounding boundary (1000.1 + 2.2 + 2.7 adds up to 1005.0000000000001 in
// doubles, whose tax would be 101 instead of 100), and the ledger's per-line allotment would then no
// longer add up to the tax printed on the invoice. Whole yen, the usual case, stay in 64-bit integers:
// the screens sum tens of thousands of lines, and rationals cost far more.
struct ExactAmounts
{
    bool whole = true;
    std::vector<std::int64_t> yen; // when whole
    std::int64_t yen_sum = 0;
    std::vector<Rational> values; // otherwise
    Rational sum;

    Rational at(std::size_t i) const { return whole ? Rational(yen[i]) : values[i]; }
    Rational total() const { return whole ? Rational(yen_sum) : sum; }
    double total_double() const { return whole ? static_cast<double>(yen_sum) : rational_to_double(sum); }
    bool is_zero() const { return whole ? yen_sum == 0 : sum == 0; }
    std::size_t size() const { return whole ? yen.size() : values.size(); }
};

// Sale amounts use each line's display price at its class's rate.
ExactAmounts exact_amounts(const std::vector<LineItem> &items, AmountOf what, const RatesInForce &rates);

// Largest-remainder division of tax over integer amounts with a subtotal other than 0: each line gets
// the whole part (toward minus infinity) of tax × amount ÷ subtotal, and the yen still missing go one
// each to the largest remainders, earlier lines first on ties. The remainders add up to the missing
// yen, so there are never more of them than lines.
template <class Int>
std::vector<Int> divide_tax(const std::vector<Int> &amounts, Int subtotal, const Int &tax)
{
    const bool flip = subtotal < 0;
    if (flip)
        subtotal = -subtotal;
    std::vector<Int> shares;
    std::vector<Int> remainders;
    shares.reserve(amounts.size());
    remainders.reserve(amounts.size());
    Int handed_out = 0;
    for (const Int &amount : amounts) {
        Int ideal = amount;
        if (flip)
            ideal = -ideal;
        ideal *= tax;                 // the ideal share is ideal ÷ subtotal
        Int whole = ideal / subtotal; // truncates toward zero
        Int rest = ideal % subtotal;
        if (rest < 0) {
            whole -= 1;
            rest += subtotal;
        }
        handed_out += whole;
        shares.push_back(whole);
        remainders.push_back(rest);
    }
    std::vector<std::size_t> order(amounts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
    const Int missing = tax - handed_out;
    for (std::size_t k = 0; k < order.size() && Int(static_cast<std::int64_t>(k)) < missing; ++k)
        shares[order[k]] += 1;
    return shares;
}

// The tax divided over the amounts (subtotal other than 0), in 64-bit integers where they suffice.
std::vector<std::int64_t> tax_shares(const ExactAmounts &amounts, std::int64_t tax);

} // namespace orvane::exact
