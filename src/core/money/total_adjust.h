// The total-adjustment planner: for a wanted tax-inclusive total it proposes the most natural change
// a customer can be shown (another tax rounding, one discount line, or a raised unit price).
// It only proposes; the caller applies the plan.
#pragma once

#include "money/money.h"

#include <optional>
#include <vector>

namespace orvane {

enum class AdjustKind {
    Mode,     // switch the tax rounding only; the lines stay as they are
    Discount, // add one discount line (price without tax, quantity 1, not tax-included)
    Raise,    // raise the unit price of one existing line
};

struct AdjustPlan
{
    TaxRounding mode; // tax rounding to use with the plan
    AdjustKind kind = AdjustKind::Mode;
    double achieved = 0;      // the tax-inclusive total the plan gives
    double price = 0;         // Discount: the line's (negative, whole-yen) price; Raise: the new unit price
    std::optional<int> index; // Raise: position of the line to raise
};

struct PriceForTarget
{
    double price = 0;
    double achieved = 0;
};

// The tax-inclusive total of the lines under a tax rounding.
double current_total(const std::vector<LineItem> &items, const TaxRounding &mode);

// A discount line that brings the total down to target_total (or to the nearest total below it);
// nothing when the target is not below the current total.
std::optional<PriceForTarget> discount_for_target(const std::vector<LineItem> &items,
                                                  std::int64_t target_total, const TaxRounding &mode);

// The line whose unit price a raise changes: the selected line when it qualifies, else the last
// qualifying line of quantity 1, else the last qualifying line. Discount and tax-included lines never
// qualify.
std::optional<int> pick_raise_line(const std::vector<LineItem> &items, std::optional<int> selected);

// The new unit price of line index that brings the total up to target_total (or as near as the tax
// rounding allows); nothing when the target is not above the current total.
std::optional<PriceForTarget> raise_for_target(const std::vector<LineItem> &items, int index,
                                               std::int64_t target_total, const TaxRounding &mode);

// The best plan to reach target_total from the document's lines and current tax rounding; selected is
// the line the user has selected. Nothing when the target already is the total or no means applies.
std::optional<AdjustPlan> plan_target(const std::vector<LineItem> &items, std::int64_t target_total,
                                      const TaxRounding &mode_now, std::optional<int> selected);

} // namespace orvane
