// The CSV reader and the file decoders: any bytes decode and read without fault, and whatever the
// reader took from a file the writer writes so that the reader gives the same rows back.
#include "fuzz_common.h"
#include "text/csv.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw = fuzz::bytes(data, size);
    const DecodedText decoded = decode_text_bytes(raw);
    if (const std::optional<QString> utf8 = decode_utf8_strict(raw))
        FUZZ_EXPECT(decoded.encoding == TextEncoding::Utf8 && decoded.text == *utf8);
    (void)decode_cp932(raw);
    (void)decode_utf8_lossy(raw);

    const CsvTable rows = parse_csv(decoded.text);
    CsvTable kept;
    for (const CsvRow &row : rows) {
        for (const QString &field : row)
            FUZZ_EXPECT(!field.contains(QChar(0)));
        // One empty field and no field at all are both written as an empty line.
        if (!(row.size() == 1 && row.front().isEmpty()))
            kept.push_back(row);
    }
    FUZZ_EXPECT(parse_csv(csv_text(kept)) == kept);

    // What the code page writes, it reads back.
    const QByteArray cp932 = encode_cp932(decoded.text);
    FUZZ_EXPECT(decode_cp932_strict(cp932).has_value());
    return 0;
}
