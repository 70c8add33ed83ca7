// Price text: any selected text gives a list of distinct, finite, non-negative amounts, each with a
// word of at most four characters.
#include "fuzz_common.h"
#include "text/price_extract.h"

#include <QSet>
#include <cmath>

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = fuzz::text(data, size);
    const std::vector<PriceCandidate> found = price_candidates(input);
    QSet<double> seen;
    for (const PriceCandidate &c : found) {
        FUZZ_EXPECT(std::isfinite(c.amount) && c.amount >= 0);
        FUZZ_EXPECT(!seen.contains(c.amount));
        seen.insert(c.amount);
        FUZZ_EXPECT(c.word.toUcs4().size() <= 4);
    }
    return 0;
}
