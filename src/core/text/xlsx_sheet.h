// One worksheet of a workbook: its cells with their display text and format, and its merged
// ranges, within the part of the sheet that is shown.
#pragma once

#include "text/xlsx_reader.h"
#include "text/xlsx_styles.h"
#include "text/zip_archive.h"

#include <vector>

namespace orvane::xlsx {

struct SheetContext
{
    const std::vector<QString> &shared;
    const std::vector<CellFormat> &formats;
    bool date1904 = false;
};

// Reads the worksheet part into sheet (whose name is set). Throws WorkbookError.
void read_sheet(const ZipArchive &zip, const QString &part, const SheetContext &ctx, WorkbookSheet &sheet);

} // namespace orvane::xlsx
