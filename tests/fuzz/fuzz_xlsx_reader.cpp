// The .xlsx reader: any file is either a workbook within its limits or a WorkbookError, and a
// workbook it read renders. The first byte picks how the rest is read: 0 the file as it is, anything
// else members "name\0content\0..." packed into a sound ZIP here, so that the XML parts are reached.
#include "fuzz_common.h"
#include "screens/excel_viewer.h"
#include "text/xlsx_reader.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString path = fuzz::scratch().filePath(QStringLiteral("input.xlsx"));
    if (data[0] == 0)
        fuzz::input_file(data + 1, size - 1, QStringLiteral("input.xlsx"));
    else
        fuzz::pack_members(fuzz::bytes(data + 1, size - 1), path);
    Workbook book;
    try {
        book = read_workbook(path);
    } catch (const WorkbookError &e) {
        FUZZ_EXPECT(!e.message().isEmpty());
        return 0;
    }
    for (const WorkbookSheet &sheet : book.sheets) {
        FUZZ_EXPECT(sheet.max_row >= 0 && sheet.max_col >= 0);
        for (auto it = sheet.cells.cbegin(); it != sheet.cells.cend(); ++it)
            (void)it->text.size();
        for (const MergedRange &m : sheet.merges)
            FUZZ_EXPECT(m.top >= 1 && m.left >= 1 && m.top <= m.bottom && m.left <= m.right);
    }
    (void)render_workbook_html(book, QStringLiteral("input.xlsx"), ThemeChoice{});
    return 0;
}
