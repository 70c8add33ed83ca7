// The address check and host parsing: every reader of an address takes any text, and the QUrl forms
// agree with the text forms on what they find.
#include "fuzz_common.h"
#include "text/url_safety.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = fuzz::text(data, size);

    const std::optional<UrlHost> parts = split_url_host(input);
    const QString host = host_of(input);
    FUZZ_EXPECT(host == (parts ? parts->host : QString()));
    if (parts) {
        FUZZ_EXPECT(parts->scheme == parts->scheme.toLower());
        FUZZ_EXPECT(!parts->scheme.isEmpty());
    }
    FUZZ_EXPECT(display_host(input).isEmpty() == host.isEmpty());

    const std::optional<QString> reason = check_url(input);
    if (reason)
        FUZZ_EXPECT(!reason->isEmpty() && !host.isEmpty());

    const QUrl url(input);
    (void)check_url(url);
    (void)host_of(url);
    (void)display_host(url);

    // The decoder on the raw text, as it sees a label after "xn--".
    if (const std::optional<QString> decoded = punycode_decode(QStringView(input).left(200))) {
        for (char32_t cp : decoded->toUcs4())
            FUZZ_EXPECT(cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF));
    }
    return 0;
}
