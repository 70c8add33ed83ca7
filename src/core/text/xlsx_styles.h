// The cell formats of a workbook (bold, fill colour, how a number shows) and the serial dates
// and times that those formats turn numbers into.
#pragma once

#include "text/zip_archive.h"

#include <QString>
#include <optional>
#include <vector>

namespace orvane::xlsx {

enum class NumberKind { Plain, DateTime, TimeOnly, Elapsed };

// How a number format shows a number: as a date (and time), a time of day, a duration or a number.
NumberKind number_kind_of(const QString &format_code);

struct CellFormat
{
    bool bold = false;
    QString fill;
    NumberKind kind = NumberKind::Plain;
};

// The cell formats (cellXfs) of the styles part, by style index. Throws WorkbookError.
std::vector<CellFormat> read_styles(const ZipArchive &zip, const QString &part);

// A serial date of the workbook as text; nullopt when the number is no date Excel can show.
std::optional<QString> serial_text(double serial, NumberKind kind, bool date1904);

} // namespace orvane::xlsx
