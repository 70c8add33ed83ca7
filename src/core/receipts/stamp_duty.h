// Stamp duty (印紙税) on a paper receipt for sales proceeds (document no. 17-1): the bands as a
// table, and when a receipt must carry the 「収入印紙」 box.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace orvane {

// Amounts up to and including up_to (and above the band before) owe duty yen.
struct StampDutyBand
{
    std::int64_t up_to = 0;
    std::int64_t duty = 0;
};
// In ascending order; the last band has no upper bound (up_to is the largest int64).
const std::vector<StampDutyBand> &stamp_duty_bands();

// The duty for the amount the receipt states (without tax when the tax is stated separately).
std::int64_t stamp_duty_for(std::int64_t amount);

// How the receipt leaves us: printed on paper (the PDF for printing) or only as an electronic file
// (PDF by mail or fax), which is no taxable document.
enum class ReceiptOutput {
    Print,
    Electronic,
};

struct StampDecision
{
    bool box = false;      // the 「収入印紙」 box is printed
    std::int64_t duty = 0; // what the user is told to stick on
    std::int64_t base = 0; // the amount the band was looked up for
    bool card = false;     // a card payment: 「クレジットカード決済」, no receipt of money
};

// gross: the amount received (tax included); tax: the tax in it; tax_stated: the receipt states the
// tax (or the amount without it), so the band is looked up without the tax. A card payment is no
// receipt of money and a receipt sent only as a file is no paper document: neither gets the box.
StampDecision stamp_decision(const QString &method, ReceiptOutput output, std::int64_t gross,
                             std::int64_t tax, bool tax_stated);

} // namespace orvane
