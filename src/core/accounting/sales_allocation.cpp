#include "accounting/sales_allocation.h"

#include "money/money.h"
#include "money/rational_ops.h"
#include "tax/tax_rates.h"

#include <QDate>

#include <QHash>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace orvane {

namespace {

QDate issue_date(const SalesLine &line)
{
    return QDate::fromString(line.issued_at.value_or(QString()).left(10), Qt::ISODate);
}

// Doubles up to 2^53 hold every whole number exactly.
constexpr double EXACT_INTEGER_LIMIT = 9007199254740992.0;

bool is_small_whole(double value)
{
    return std::isfinite(value) && std::floor(value) == value && std::fabs(value) < EXACT_INTEGER_LIMIT;
}

// The lines of each invoice, in the order of the invoices' first lines (the lines of one invoice
// need not be next to each other).
std::vector<std::vector<std::size_t>> group_by_invoice(const std::vector<SalesLine> &lines)
{
    QHash<std::int64_t, std::size_t> index;
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto it = index.find(lines[i].quote_id);
        if (it == index.end()) {
            it = index.insert(lines[i].quote_id, groups.size());
            groups.emplace_back();
        }
        groups[it.value()].push_back(i);
    }
    return groups;
}

} // namespace

int sales_line_rate(const SalesLine &line)
{
    return tax_rate_percent(line.tax_class, issue_date(line));
}

std::vector<GrossAndTax> sales_line_amounts(const std::vector<SalesLine> &lines)
{
    using boost::multiprecision::cpp_int;
    std::vector<GrossAndTax> result(lines.size());
    for (const std::vector<std::size_t> &members : group_by_invoice(lines)) {
        std::int64_t tax_sum = 0;
        bool whole = true;
        for (const std::size_t i : members) {
            result[i].tax = static_cast<std::int64_t>(std::trunc(lines[i].line_tax));
            tax_sum += result[i].tax;
            whole = whole && is_small_whole(lines[i].line_ex);
        }
        if (whole) {
            for (const std::size_t i : members)
                result[i].gross = static_cast<std::int64_t>(lines[i].line_ex) + result[i].tax;
            continue;
        }
        // Amounts with fractions of a yen: the whole yen are divided so that, with the tax, the
        // lines add up to the invoice's total as it is printed (rounded half to even); each line
        // gets the whole part of its amount and the yen still missing go to the largest
        // fractions, earlier lines first on ties.
        std::vector<Rational> amounts;
        amounts.reserve(members.size());
        Rational subtotal = 0;
        for (const std::size_t i : members) {
            amounts.push_back(exact_decimal(lines[i].line_ex));
            subtotal += amounts.back();
        }
        const cpp_int total = exact::round_half_even_of(subtotal + Rational(tax_sum));
        const cpp_int net_target = total - tax_sum;
        std::vector<cpp_int> net(members.size());
        std::vector<Rational> fraction(members.size());
        cpp_int handed_out = 0;
        for (std::size_t k = 0; k < members.size(); ++k) {
            net[k] = exact::floor_of(amounts[k]);
            fraction[k] = amounts[k] - Rational(net[k]);
            handed_out += net[k];
        }
        std::vector<std::size_t> by_fraction(members.size());
        std::iota(by_fraction.begin(), by_fraction.end(), 0);
        std::stable_sort(by_fraction.begin(), by_fraction.end(),
                         [&](std::size_t a, std::size_t b) { return fraction[a] > fraction[b]; });
        cpp_int missing = net_target - handed_out;
        for (std::size_t k = 0; missing > 0 && !by_fraction.empty(); k = (k + 1) % by_fraction.size()) {
            net[by_fraction[k]] += 1;
            missing -= 1;
        }
        for (std::size_t k = 0; k < members.size(); ++k)
            result[members[k]].gross = static_cast<std::int64_t>(net[k]) + result[members[k]].tax;
    }
    return result;
}

std::int64_t InvoiceEntry::total() const
{
    std::int64_t sum = 0;
    for (const InvoiceRatePart &part : parts)
        sum += part.gross;
    return sum;
}

std::vector<InvoiceEntry> invoice_entries(const std::vector<SalesLine> &lines)
{
    using boost::multiprecision::cpp_int;
    std::vector<InvoiceEntry> entries;
    const std::vector<std::vector<std::size_t>> groups = group_by_invoice(lines);
    entries.reserve(groups.size());
    for (const std::vector<std::size_t> &members : groups) {
        const SalesLine &first = lines[members.front()];
        InvoiceEntry entry;
        entry.quote_id = first.quote_id;
        entry.issued_at = first.issued_at.value_or(QString());
        entry.customer_name = first.customer_name;
        entry.project_name = first.project_name;
        // The invoice's own figures per rate, as it prints them.
        std::vector<LineItem> items;
        items.reserve(members.size());
        for (const std::size_t i : members) {
            LineItem li;
            li.quantity = lines[i].quantity;
            li.sale_price = lines[i].sale_price;
            li.tax_included = lines[i].tax_included;
            li.tax_class = lines[i].tax_class;
            items.push_back(li);
        }
        const TaxBreakdown breakdown = compute_tax_breakdown(items, first.tax_rounding, issue_date(first));
        // Whole yen: each rate gets the whole part of its net and the yen the printed total still
        // needs go to the largest fractions, the standard rate first on ties.
        std::int64_t tax_sum = 0;
        Rational subtotal = 0;
        std::vector<Rational> nets;
        for (const RateAmount &r : breakdown.rates) {
            nets.push_back(exact_decimal(r.net));
            subtotal += nets.back();
            tax_sum += r.tax;
        }
        const cpp_int total = exact::round_half_even_of(subtotal + Rational(tax_sum));
        std::vector<cpp_int> whole(nets.size());
        cpp_int handed_out = 0;
        for (std::size_t k = 0; k < nets.size(); ++k) {
            whole[k] = exact::floor_of(nets[k]);
            handed_out += whole[k];
        }
        std::vector<std::size_t> order(nets.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return nets[a] - Rational(whole[a]) > nets[b] - Rational(whole[b]);
        });
        cpp_int missing = total - tax_sum - handed_out;
        for (std::size_t k = 0; missing > 0 && !order.empty(); k = (k + 1) % order.size()) {
            whole[order[k]] += 1;
            missing -= 1;
        }
        for (std::size_t k = 0; k < breakdown.rates.size(); ++k) {
            const RateAmount &r = breakdown.rates[k];
            entry.parts.push_back(
                {r.tax_class, r.rate_percent, static_cast<std::int64_t>(whole[k]) + r.tax, r.tax});
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace orvane
