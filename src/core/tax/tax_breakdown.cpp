// The per-rate breakdown of a document and the division of each rate's tax over its lines.
#include "db/records.h"
#include "money/exact_amounts.h"
#include "tax/line_allocation.h"
#include "tax/tax_rates.h"

#include <array>
#include <optional>

namespace orvane {

namespace {

using namespace exact;

constexpr std::size_t CLASS_COUNT = 2;

std::size_t index_of(TaxClass c)
{
    return c == TaxClass::Reduced ? 1 : 0;
}

TaxClass class_at(std::size_t k)
{
    return k == 1 ? TaxClass::Reduced : TaxClass::Standard;
}

bool any_reduced(const std::vector<LineItem> &items)
{
    for (const LineItem &item : items) {
        if (item.tax_class == TaxClass::Reduced)
            return true;
    }
    return false;
}

// A line's amount (or the part of a discount) in one rate.
struct Part
{
    std::size_t line = 0;
    std::size_t rate = 0;
    Rational amount;
};

// A document with reduced lines, taken apart by rate.
struct Split
{
    std::vector<Part> parts; // in line order
    std::array<bool, CLASS_COUNT> present{};
    std::array<Rational, CLASS_COUNT> net;
};

// A discount is a standard-rate line with a negative amount: it lowers the whole document, so it is
// divided over the rates in proportion to their amounts. Whole-yen amounts are divided in whole yen
// by the largest remainder, so the two parts add up to the discount and no yen goes astray between
// the per-rate table and the total; other amounts are divided exactly.
Split split_by_rate(const std::vector<LineItem> &items, const ExactAmounts &amounts)
{
    Split split;
    std::vector<bool> discount(items.size());
    std::array<Rational, CLASS_COUNT> base;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Rational a = amounts.at(i);
        discount[i] = items[i].tax_class == TaxClass::Standard && a < 0;
        if (!discount[i])
            base[index_of(items[i].tax_class)] += a;
    }
    std::array<Rational, CLASS_COUNT> weight;
    Rational weight_sum;
    for (std::size_t k = 0; k < CLASS_COUNT; ++k) {
        weight[k] = base[k] > 0 ? base[k] : Rational(0);
        weight_sum += weight[k];
    }
    const bool whole_weights = denominator(weight[0]) == 1 && denominator(weight[1]) == 1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Rational a = amounts.at(i);
        if (!discount[i] || weight_sum == 0) {
            split.parts.push_back({i, index_of(items[i].tax_class), a});
            continue;
        }
        std::array<Rational, CLASS_COUNT> share;
        if (whole_weights && denominator(a) == 1) {
            const std::vector<cpp_int> whole = divide_tax<cpp_int>(
                {numerator(weight[0]), numerator(weight[1])}, numerator(weight_sum), numerator(a));
            share = {Rational(whole[0]), Rational(whole[1])};
        } else {
            share[1] = a * weight[1] / weight_sum;
            share[0] = a - share[1];
        }
        for (std::size_t k = 0; k < CLASS_COUNT; ++k) {
            if (weight[k] > 0)
                split.parts.push_back({i, k, share[k]});
        }
    }
    for (const Part &p : split.parts) {
        split.present[p.rate] = true;
        split.net[p.rate] += p.amount;
    }
    return split;
}

// The same division for a document whose lines are all whole yen (the usual one), in 128-bit
// integers: a list of ten thousand documents computes every row's breakdown, and the rationals of
// the general case cost more than everything else it does. Nothing when a rate's amount leaves the
// range that doubles hold exactly (the general case takes it then).
struct WholeSplit
{
    std::array<bool, CLASS_COUNT> present{};
    std::array<std::int64_t, CLASS_COUNT> net{};
};

std::optional<WholeSplit> split_whole_by_rate(const std::vector<LineItem> &items, const ExactAmounts &amounts)
{
    using Wide = __int128;
    std::vector<bool> discount(items.size());
    std::array<Wide, CLASS_COUNT> base{};
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::int64_t a = amounts.yen[i];
        discount[i] = items[i].tax_class == TaxClass::Standard && a < 0;
        if (!discount[i])
            base[index_of(items[i].tax_class)] += a;
    }
    std::array<Wide, CLASS_COUNT> weight{};
    Wide weight_sum = 0;
    for (std::size_t k = 0; k < CLASS_COUNT; ++k) {
        weight[k] = base[k] > 0 ? base[k] : Wide(0);
        weight_sum += weight[k];
    }
    WholeSplit split;
    std::array<Wide, CLASS_COUNT> net{};
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::int64_t a = amounts.yen[i];
        if (!discount[i] || weight_sum == 0) {
            split.present[index_of(items[i].tax_class)] = true;
            net[index_of(items[i].tax_class)] += a;
            continue;
        }
        const std::vector<Wide> share = divide_tax<Wide>({weight[0], weight[1]}, weight_sum, Wide(a));
        for (std::size_t k = 0; k < CLASS_COUNT; ++k) {
            if (weight[k] > 0) {
                split.present[k] = true;
                net[k] += share[k];
            }
        }
    }
    for (std::size_t k = 0; k < CLASS_COUNT; ++k) {
        if (net[k] >= EXACT_INTEGER_LIMIT || net[k] <= -EXACT_INTEGER_LIMIT)
            return std::nullopt;
        split.net[k] = static_cast<std::int64_t>(net[k]);
    }
    return split;
}

std::array<std::int64_t, CLASS_COUNT> rate_taxes(const Split &split, const TaxRounding &tax_rounding,
                                                 const RatesInForce &rates)
{
    std::array<std::int64_t, CLASS_COUNT> tax{};
    for (std::size_t k = 0; k < CLASS_COUNT; ++k) {
        if (split.present[k])
            tax[k] = calc_tax(rational_to_double(split.net[k]), tax_rounding, rates.of(class_at(k)));
    }
    return tax;
}

ExactAmounts amounts_of(const std::vector<Rational> &values)
{
    ExactAmounts amounts;
    for (const Rational &v : values) {
        std::int64_t sum = 0;
        if (denominator(v) != 1 || v >= EXACT_INTEGER_LIMIT || v <= -EXACT_INTEGER_LIMIT ||
            !add_within_limit(amounts.yen_sum, numerator(v).convert_to<std::int64_t>(), sum)) {
            amounts.whole = false;
            break;
        }
        amounts.yen.push_back(numerator(v).convert_to<std::int64_t>());
        amounts.yen_sum = sum;
    }
    if (amounts.whole)
        return amounts;
    amounts.yen.clear();
    amounts.yen_sum = 0;
    amounts.values = values;
    for (const Rational &v : values)
        amounts.sum += v;
    return amounts;
}

} // namespace

TaxBreakdown compute_tax_breakdown(const std::vector<LineItem> &items, const TaxRounding &tax_rounding,
                                   const RatesInForce &rates)
{
    const ExactAmounts amounts = exact_amounts(items, AmountOf::Sale, rates);
    TaxBreakdown result;
    if (!any_reduced(items)) {
        // The single-rate calculation as documents have always printed it.
        result.subtotal = amounts.total_double();
        const std::int64_t tax = calc_tax(result.subtotal, tax_rounding, rates.standard);
        result.tax = static_cast<double>(tax);
        std::int64_t total = 0;
        result.total = amounts.whole && add_within_limit(amounts.yen_sum, tax, total)
                           ? static_cast<double>(total)
                           : rational_to_double(amounts.total() + tax);
        if (!items.empty())
            result.rates.push_back({TaxClass::Standard, rates.standard, result.subtotal, tax, result.total});
        return result;
    }
    if (amounts.whole) {
        if (const std::optional<WholeSplit> whole = split_whole_by_rate(items, amounts)) {
            std::int64_t subtotal = 0;
            std::int64_t tax_sum = 0;
            for (std::size_t k = 0; k < CLASS_COUNT; ++k) {
                if (!whole->present[k])
                    continue;
                const std::int64_t net = whole->net[k];
                const std::int64_t tax =
                    calc_tax(static_cast<double>(net), tax_rounding, rates.of(class_at(k)));
                subtotal += net;
                tax_sum += tax;
                result.rates.push_back({class_at(k), rates.of(class_at(k)), static_cast<double>(net), tax,
                                        static_cast<double>(net + tax)});
            }
            result.subtotal = static_cast<double>(subtotal);
            result.tax = static_cast<double>(tax_sum);
            result.total = static_cast<double>(subtotal + tax_sum);
            return result;
        }
    }
    const Split split = split_by_rate(items, amounts);
    const std::array<std::int64_t, CLASS_COUNT> tax = rate_taxes(split, tax_rounding, rates);
    Rational subtotal;
    std::int64_t tax_sum = 0;
    for (std::size_t k = 0; k < CLASS_COUNT; ++k) {
        if (!split.present[k])
            continue;
        subtotal += split.net[k];
        tax_sum += tax[k];
        result.rates.push_back({class_at(k), rates.of(class_at(k)), rational_to_double(split.net[k]), tax[k],
                                rational_to_double(split.net[k] + tax[k])});
    }
    result.subtotal = rational_to_double(subtotal);
    result.tax = static_cast<double>(tax_sum);
    result.total = rational_to_double(subtotal + tax_sum);
    return result;
}

TaxBreakdown compute_tax_breakdown(const std::vector<LineItem> &items, const TaxRounding &tax_rounding,
                                   const QDate &date)
{
    return compute_tax_breakdown(items, tax_rounding, rates_in_force(date));
}

std::vector<LineRateShares> allocate_lines_by_rate(const std::vector<LineItem> &items,
                                                   const TaxRounding &tax_rounding, const RatesInForce &rates)
{
    const ExactAmounts amounts = exact_amounts(items, AmountOf::Sale, rates);
    std::vector<LineRateShares> result(items.size());
    if (!any_reduced(items)) {
        std::vector<std::int64_t> shares(items.size(), 0);
        if (!items.empty() && !amounts.is_zero())
            shares = tax_shares(amounts, calc_tax(amounts.total_double(), tax_rounding, rates.standard));
        for (std::size_t i = 0; i < items.size(); ++i)
            result[i].parts.push_back({TaxClass::Standard, rates.standard, amounts.at(i), shares[i]});
        return result;
    }
    const Split split = split_by_rate(items, amounts);
    const std::array<std::int64_t, CLASS_COUNT> tax = rate_taxes(split, tax_rounding, rates);
    std::vector<std::int64_t> part_tax(split.parts.size(), 0);
    for (std::size_t k = 0; k < CLASS_COUNT; ++k) {
        if (!split.present[k] || split.net[k] == 0)
            continue;
        std::vector<std::size_t> members;
        std::vector<Rational> values;
        for (std::size_t p = 0; p < split.parts.size(); ++p) {
            if (split.parts[p].rate == k) {
                members.push_back(p);
                values.push_back(split.parts[p].amount);
            }
        }
        const std::vector<std::int64_t> shares = tax_shares(amounts_of(values), tax[k]);
        for (std::size_t m = 0; m < members.size(); ++m)
            part_tax[members[m]] = shares[m];
    }
    for (std::size_t p = 0; p < split.parts.size(); ++p) {
        const Part &part = split.parts[p];
        result[part.line].parts.push_back(
            {class_at(part.rate), rates.of(class_at(part.rate)), part.amount, part_tax[p]});
    }
    return result;
}

std::vector<LineRateShares> allocate_lines_by_rate(const std::vector<LineItem> &items,
                                                   const TaxRounding &tax_rounding, const QDate &date)
{
    return allocate_lines_by_rate(items, tax_rounding, rates_in_force(date));
}

} // namespace orvane
