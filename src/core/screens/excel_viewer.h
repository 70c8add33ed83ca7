// The spreadsheet viewer: a workbook (read by text/xlsx_reader.h) rendered as a page of sheet tabs
// whose text the user can select and send to the quote panel.
#pragma once

#include "screens/web_theme.h"
#include "text/xlsx_reader.h"

#include <QString>

namespace orvane {

// The page of a workbook read before; file_name is its title and heading.
QString render_workbook_html(const Workbook &workbook, const QString &file_name, const ThemeChoice &theme);

// Reads the file and renders it; throws WorkbookError.
QString render_excel_html(const QString &path, const ThemeChoice &theme);

} // namespace orvane
