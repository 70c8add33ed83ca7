// The workbook reader of the spreadsheet viewer: an Excel workbook (.xlsx/.xlsm) read-only — sheets,
// merged ranges, bold fonts, fill colours and the values the spreadsheet program saved.
#pragma once

#include "errors.h"

#include <QHash>
#include <QString>
#include <vector>

namespace orvane {

// The part of a sheet that is kept and shown.
inline constexpr int MAX_ROWS = 2000;
inline constexpr int MAX_COLS = 100;

// A file that cannot be read as a workbook; the message says why, in Japanese.
class WorkbookError : public Error
{
public:
    using Error::Error;
};

struct SheetCell
{
    QString text; // the display text
    bool bold = false;
    QString fill; // "rrggbb" of an ARGB fill colour, empty when there is none to show
    bool numeric = false;
};

// Rows and columns count from 1.
struct MergedRange
{
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

// The key of a cell in WorkbookSheet::cells.
inline quint64 sheet_cell_key(int row, int col)
{
    return (quint64(quint32(row)) << 32) | quint32(col);
}

struct WorkbookSheet
{
    QString name;
    int max_row = 0; // the used size: highest row and column holding a cell or a merged range
    int max_col = 0;
    std::vector<MergedRange> merges;
    // Only the cells within MAX_ROWS × MAX_COLS are kept (by sheet_cell_key); the rest is never shown.
    QHash<quint64, SheetCell> cells;

    const SheetCell *cell(int row, int col) const;
    bool is_cut() const { return max_row > MAX_ROWS || max_col > MAX_COLS; }
};

struct Workbook
{
    std::vector<WorkbookSheet> sheets; // worksheets in workbook order (chart sheets have no cells)
};

// Reads the workbook; throws WorkbookError when the file is not a readable .xlsx/.xlsm.
Workbook read_workbook(const QString &path);

} // namespace orvane
