// Exact line amounts and the largest-remainder division of a tax.
#include "money/exact_amounts.h"

#include "errors.h"

#include <cmath>
#include <limits>

namespace orvane::exact {

bool is_exact_integer(double value)
{
    return std::fabs(value) < static_cast<double>(EXACT_INTEGER_LIMIT) && std::floor(value) == value;
}

bool add_within_limit(std::int64_t a, std::int64_t b, std::int64_t &sum)
{
    return !__builtin_add_overflow(a, b, &sum) && sum < EXACT_INTEGER_LIMIT && sum > -EXACT_INTEGER_LIMIT;
}

std::int64_t to_int64(const cpp_int &value)
{
    if (value > std::numeric_limits<std::int64_t>::max() || value < std::numeric_limits<std::int64_t>::min())
        throw ValueError(QStringLiteral("金額が大きすぎて計算できません。"));
    return value.convert_to<std::int64_t>();
}

namespace {

double unit_price_of(const LineItem &item, AmountOf what, const RatesInForce &rates)
{
    return what == AmountOf::Sale ? display_unit_price(item, rates.of(item.tax_class)) : item.unit_price;
}

} // namespace

ExactAmounts exact_amounts(const std::vector<LineItem> &items, AmountOf what, const RatesInForce &rates)
{
    ExactAmounts amounts;
    amounts.yen.reserve(items.size());
    for (const LineItem &item : items) {
        const double price = unit_price_of(item, what, rates);
        std::int64_t yen = 0;
        std::int64_t sum = 0;
        if (!is_exact_integer(price) ||
            __builtin_mul_overflow(static_cast<std::int64_t>(price), item.quantity, &yen) ||
            yen >= EXACT_INTEGER_LIMIT || yen <= -EXACT_INTEGER_LIMIT ||
            !add_within_limit(amounts.yen_sum, yen, sum)) {
            amounts.whole = false;
            break;
        }
        amounts.yen.push_back(yen);
        amounts.yen_sum = sum;
    }
    if (amounts.whole)
        return amounts;
    amounts.yen.clear();
    amounts.yen_sum = 0;
    amounts.values.reserve(items.size());
    for (const LineItem &item : items) {
        amounts.values.push_back(exact_decimal(unit_price_of(item, what, rates)) * item.quantity);
        amounts.sum += amounts.values.back();
    }
    return amounts;
}

std::vector<std::int64_t> tax_shares(const ExactAmounts &amounts, std::int64_t tax)
{
    std::vector<std::int64_t> shares;
    if (amounts.whole) {
        std::int64_t largest = 0;
        for (std::int64_t yen : amounts.yen)
            largest = std::max(largest, yen < 0 ? -yen : yen);
        std::int64_t product = 0;
        if (!__builtin_mul_overflow(largest, tax < 0 ? -tax : tax, &product))
            return divide_tax<std::int64_t>(amounts.yen, amounts.yen_sum, tax);
    }
    // Scaled to a common denominator the amounts are integers with the same proportions.
    cpp_int denominator_all = 1;
    for (std::size_t i = 0; i < amounts.size(); ++i)
        denominator_all = boost::multiprecision::lcm(denominator_all, denominator(amounts.at(i)));
    std::vector<cpp_int> scaled;
    cpp_int subtotal = 0;
    for (std::size_t i = 0; i < amounts.size(); ++i) {
        const Rational a = amounts.at(i);
        scaled.push_back(cpp_int(numerator(a) * (denominator_all / denominator(a))));
        subtotal += scaled.back();
    }
    for (const cpp_int &share : divide_tax<cpp_int>(scaled, subtotal, cpp_int(tax)))
        shares.push_back(to_int64(share));
    return shares;
}

} // namespace orvane::exact
