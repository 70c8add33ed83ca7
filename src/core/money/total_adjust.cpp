// The total-adjustment planner. Every candidate is measured with calculate_totals, so a planned
// total is exactly what the document will print.
#include "money/total_adjust.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace orvane {

namespace {

// How far on each side of the estimate the search looks: the rounding of the tax moves the total by
// up to a yen or two against the estimate, never more.
constexpr std::int64_t SEARCH_SPAN = 3;

const QStringList &switchable_modes()
{
    static const QStringList modes{QStringLiteral("round"), QStringLiteral("floor"), QStringLiteral("ceil")};
    return modes;
}

// The gap without tax (the tax factor divided out first), shared over the quantity, in whole yen
// with a half going to the even neighbour.
std::int64_t estimate_steps(double gap, double tax_factor, std::int64_t quantity = 1)
{
    return static_cast<std::int64_t>(round_half_even(gap / tax_factor / static_cast<double>(quantity)));
}

// 1 + the rate a discount is taxed at: the standard rate, or on a document with reduced lines the
// rates weighted by their amounts, as the discount is divided between them.
double discount_tax_factor(const std::vector<LineItem> &items, const TaxRounding &mode)
{
    const TaxBreakdown breakdown = compute_tax_breakdown(items, mode);
    if (!breakdown.has_reduced())
        return 1 + tax_rate_percent(TaxClass::Standard) / 100.0;
    double weighted = 0;
    double weight = 0;
    for (const RateAmount &r : breakdown.rates) {
        if (r.net > 0) {
            weighted += r.net * r.rate_percent;
            weight += r.net;
        }
    }
    return weight > 0 ? 1 + weighted / weight / 100.0 : 1 + tax_rate_percent(TaxClass::Standard) / 100.0;
}

LineItem discount_line(double price)
{
    LineItem item;
    item.sale_price = price;
    item.quantity = 1;
    item.unit_price = 0;
    item.tax_included = false;
    return item;
}

struct Candidate
{
    AdjustPlan plan;
    bool exact = false;
    bool above = false;
    bool in_current_mode = false;
    double distance = 0;
};

// Among exact candidates a mode switch alone reads most naturally, then a change of the lines
// in the current mode, then a change together with another rounding.
int exact_rank(const Candidate &c)
{
    if (c.plan.kind == AdjustKind::Mode)
        return 0;
    return c.in_current_mode ? 1 : 2;
}

bool better(const Candidate &a, const Candidate &b)
{
    if (a.exact != b.exact)
        return a.exact;
    if (a.exact)
        return exact_rank(a) < exact_rank(b);
    if (a.distance != b.distance)
        return a.distance < b.distance;
    if (a.above != b.above)
        return !a.above;
    return a.in_current_mode && !b.in_current_mode;
}

} // namespace

double current_total(const std::vector<LineItem> &items, const TaxRounding &mode)
{
    return calculate_totals(items, mode).total;
}

std::optional<PriceForTarget> discount_for_target(const std::vector<LineItem> &items,
                                                  std::int64_t target_total, const TaxRounding &mode)
{
    const double target = static_cast<double>(target_total);
    const double current = current_total(items, mode);
    if (target >= current)
        return std::nullopt;

    const std::int64_t estimate = estimate_steps(target - current, discount_tax_factor(items, mode));
    std::vector<LineItem> trial = items;
    trial.push_back(discount_line(0));
    std::optional<PriceForTarget> best;
    auto key = [&](double total) {
        // equal first, then not above, then nearest
        return std::make_tuple(total != target, total > target, std::fabs(total - target));
    };
    for (std::int64_t price = estimate - SEARCH_SPAN; price <= estimate + SEARCH_SPAN; ++price) {
        if (price >= 0)
            continue;
        trial.back().sale_price = static_cast<double>(price);
        const double total = current_total(trial, mode);
        if (!best || key(total) < key(best->achieved))
            best = PriceForTarget{static_cast<double>(price), total};
    }
    return best;
}

std::optional<int> pick_raise_line(const std::vector<LineItem> &items, std::optional<int> selected)
{
    auto qualifies = [&](int i) {
        const LineItem &item = items[static_cast<std::size_t>(i)];
        return item.sale_price > 0 && !item.tax_included;
    };
    const int count = static_cast<int>(items.size());
    if (selected && *selected >= 0 && *selected < count && qualifies(*selected))
        return selected;
    std::optional<int> last;
    for (int i = count - 1; i >= 0; --i) {
        if (!qualifies(i))
            continue;
        if (items[static_cast<std::size_t>(i)].quantity == 1)
            return i;
        if (!last)
            last = i;
    }
    return last;
}

std::optional<PriceForTarget> raise_for_target(const std::vector<LineItem> &items, int index,
                                               std::int64_t target_total, const TaxRounding &mode)
{
    if (index < 0 || index >= static_cast<int>(items.size()))
        return std::nullopt;
    const double target = static_cast<double>(target_total);
    const double current = current_total(items, mode);
    if (target <= current)
        return std::nullopt;

    const auto pos = static_cast<std::size_t>(index);
    const double old_price = items[pos].sale_price;
    const std::int64_t quantity = items[pos].quantity == 0 ? 1 : items[pos].quantity;
    const double factor = 1 + tax_rate_percent(items[pos].tax_class) / 100.0;
    const std::int64_t estimate = estimate_steps(target - current, factor, quantity);
    std::vector<LineItem> trial = items;
    std::optional<PriceForTarget> best;
    auto key = [&](double total) {
        // equal first, then nearest, then not above
        return std::make_tuple(total != target, std::fabs(total - target), total > target);
    };
    for (std::int64_t step = std::max<std::int64_t>(1, estimate - SEARCH_SPAN);
         step <= estimate + SEARCH_SPAN; ++step) {
        trial[pos].sale_price = old_price + static_cast<double>(step);
        const double total = current_total(trial, mode);
        if (!best || key(total) < key(best->achieved))
            best = PriceForTarget{trial[pos].sale_price, total};
    }
    return best;
}

std::optional<AdjustPlan> plan_target(const std::vector<LineItem> &items, std::int64_t target_total,
                                      const TaxRounding &mode_now, std::optional<int> selected)
{
    const double target = static_cast<double>(target_total);
    if (current_total(items, mode_now) == target)
        return std::nullopt;

    // A document that has a rounding mode never goes back to the standard calculation.
    std::vector<TaxRounding> modes{mode_now};
    for (const QString &m : switchable_modes())
        if (mode_now != m)
            modes.emplace_back(m);

    const std::optional<int> raise_index = pick_raise_line(items, selected);
    std::optional<Candidate> best;
    for (const TaxRounding &mode : modes) {
        const double total = current_total(items, mode);
        AdjustPlan plan;
        plan.mode = mode;
        if (total == target) {
            plan.kind = AdjustKind::Mode;
            plan.achieved = total;
        } else if (target < total) {
            const std::optional<PriceForTarget> discount = discount_for_target(items, target_total, mode);
            if (!discount)
                continue;
            plan.kind = AdjustKind::Discount;
            plan.price = discount->price;
            plan.achieved = discount->achieved;
        } else {
            if (!raise_index)
                continue;
            const std::optional<PriceForTarget> raise =
                raise_for_target(items, *raise_index, target_total, mode);
            if (!raise)
                continue;
            plan.kind = AdjustKind::Raise;
            plan.price = raise->price;
            plan.achieved = raise->achieved;
            plan.index = raise_index;
        }
        Candidate c;
        c.plan = plan;
        c.exact = plan.achieved == target;
        c.above = plan.achieved > target;
        c.in_current_mode = mode == mode_now;
        c.distance = std::fabs(plan.achieved - target);
        if (!best || better(c, *best))
            best = c;
    }
    if (!best)
        return std::nullopt;
    return best->plan;
}

} // namespace orvane
