#include "purchases/manual_match_order.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane {

namespace {

struct Rank
{
    double amount_gap = 0;
    qint64 day_gap = 0;
};

} // namespace

void order_lines_for_purchase(std::vector<SalesLine> &lines, const Purchase &purchase)
{
    const QDate bought = QDate::fromString(purchase.purchase_date.left(10), Qt::ISODate);
    std::vector<std::pair<Rank, std::size_t>> ranks;
    ranks.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const SalesLine &l = lines[i];
        const QDate issued = QDate::fromString(l.issued_at.value_or(QString()).left(10), Qt::ISODate);
        Rank r;
        r.amount_gap = std::abs(l.unit_price * static_cast<double>(l.quantity) - purchase.total_price);
        r.day_gap = issued.isValid() && bought.isValid() ? std::abs(bought.daysTo(issued))
                                                         : std::numeric_limits<qint64>::max();
        ranks.emplace_back(r, i);
    }
    std::stable_sort(ranks.begin(), ranks.end(), [](const auto &a, const auto &b) {
        if (a.first.amount_gap != b.first.amount_gap)
            return a.first.amount_gap < b.first.amount_gap;
        return a.first.day_gap < b.first.day_gap;
    });
    std::vector<SalesLine> sorted;
    sorted.reserve(lines.size());
    for (const auto &rank : ranks)
        sorted.push_back(std::move(lines[rank.second]));
    lines = std::move(sorted);
}

} // namespace orvane
