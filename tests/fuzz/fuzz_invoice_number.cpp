// Registration numbers: whatever the text, a found number is "T" and 13 digits, and normalising a
// found number gives it back.
#include "fuzz_common.h"
#include "text/invoice_number.h"

using namespace orvane;

namespace {

bool is_number(const QString &n)
{
    if (n.size() != 14 || n.at(0) != u'T')
        return false;
    for (qsizetype i = 1; i < n.size(); ++i)
        if (n.at(i) < u'0' || n.at(i) > u'9')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = fuzz::text(data, size);

    const QString found = find_registration_number(input);
    if (!found.isEmpty()) {
        FUZZ_EXPECT(is_number(found));
        FUZZ_EXPECT(normalize_registration_number(found) == found);
    }
    const QString normal = normalize_registration_number(input);
    if (!normal.isEmpty()) {
        FUZZ_EXPECT(is_number(normal));
        (void)corporate_check_digit_ok(normal);
    }
    (void)corporate_check_digit_ok(input);
    FUZZ_EXPECT(nta_detail_url(input).startsWith(QStringLiteral("https://")));
    (void)shop_host(input);
    (void)is_marketplace(input);

    // Two fields out of one input: item and shop.
    const qsizetype cut = input.indexOf(u'\n');
    const QString item = cut < 0 ? input : input.left(cut);
    const QString shop = cut < 0 ? QString() : input.mid(cut + 1);
    FUZZ_EXPECT(!shop_info_search_query(shop, item).isEmpty());
    (void)item_search_query(item, shop);
    (void)google_search_url(input);
    (void)shop_label(shop, item, QString());
    (void)effective_number(normal, found);
    return 0;
}
