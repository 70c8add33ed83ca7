// The stamp duty bands of receipts.
#include "receipts/stamp_duty.h"

#include "payments/payments.h"

#include <limits>

namespace orvane {

const std::vector<StampDutyBand> &stamp_duty_bands()
{
    // 印紙税法 別表第一 第17号文書の1 (receipts for sales proceeds).
    static const std::vector<StampDutyBand> bands = {
        {49'999, 0},
        {1'000'000, 200},
        {2'000'000, 400},
        {3'000'000, 600},
        {5'000'000, 1'000},
        {10'000'000, 2'000},
        {20'000'000, 4'000},
        {30'000'000, 6'000},
        {50'000'000, 10'000},
        {100'000'000, 20'000},
        {200'000'000, 40'000},
        {300'000'000, 60'000},
        {500'000'000, 100'000},
        {1'000'000'000, 150'000},
        {std::numeric_limits<std::int64_t>::max(), 200'000},
    };
    return bands;
}

std::int64_t stamp_duty_for(std::int64_t amount)
{
    for (const StampDutyBand &band : stamp_duty_bands()) {
        if (amount <= band.up_to)
            return band.duty;
    }
    return stamp_duty_bands().back().duty;
}

StampDecision stamp_decision(const QString &method, ReceiptOutput output, std::int64_t gross,
                             std::int64_t tax, bool tax_stated)
{
    StampDecision d;
    d.card = method == PAYMENT_METHOD_CARD;
    d.base = tax_stated ? gross - tax : gross;
    if (d.card || output == ReceiptOutput::Electronic)
        return d;
    d.duty = stamp_duty_for(d.base);
    d.box = d.duty > 0;
    return d;
}

} // namespace orvane
