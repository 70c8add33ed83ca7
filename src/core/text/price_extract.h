// Amounts in a piece of text selected on a shop page ("税込1,980円 (税抜1,800円)"). Each amount is
// read as a unit together with the short word in front of it; when there are several, the caller
// lets the user choose. Amounts marked as yen win over bare numbers; percentages, dates and times
// are not amounts.
#pragma once

#include <QString>
#include <vector>

namespace orvane {

struct PriceCandidate
{
    double amount = 0; // keeps its decimals: 1,980.50 gives 1980.5
    QString word;      // at most 4 characters just before the amount (税込, 税抜, 価格), may be empty

    friend bool operator==(const PriceCandidate &, const PriceCandidate &) = default;
};

// The amounts of the text in order of appearance, each value only once; empty when there is none.
std::vector<PriceCandidate> price_candidates(const QString &text);

} // namespace orvane
