// The sheet cells of a workbook: cell references, values as the spreadsheet program shows them,
// merged ranges.
#include "text/xlsx_sheet.h"

#include "text/xlsx_package.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvane::xlsx {

namespace {

// "A1" → (row 1, column 1).
std::optional<std::pair<int, int>> parse_cell_ref(QStringView ref)
{
    qsizetype i = 0;
    int col = 0;
    while (i < ref.size() && ref[i].isLetter() && ref[i].unicode() < 128) {
        col = col * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        if (col > EXCEL_MAX_COL)
            return std::nullopt;
        ++i;
    }
    if (ref.startsWith(u'$') || col == 0 || i == ref.size())
        return std::nullopt;
    bool ok = false;
    const int row = ref.mid(i).toInt(&ok);
    if (!ok || row < 1 || row > EXCEL_MAX_ROW || !ref[i].isDigit())
        return std::nullopt;
    return std::pair{row, col};
}

// Decimal text in its shortest form that reads back as the same double: fixed notation for
// exponents from -4 to 15, scientific beyond.
QString shortest_decimal(double v)
{
    const QString sci = QString::number(v, 'e', QLocale::FloatingPointShortest); // "-1.2345e+05"
    const qsizetype e = sci.indexOf(QLatin1Char('e'));
    const bool negative = sci.startsWith(QLatin1Char('-'));
    QString digits = sci.mid(negative ? 1 : 0, e - (negative ? 1 : 0));
    digits.remove(QLatin1Char('.'));
    const int exponent = sci.mid(e + 1).toInt();
    QString out;
    if (exponent >= -4 && exponent < 16) {
        if (exponent >= 0) {
            if (digits.size() <= exponent + 1)
                out = digits + QString(exponent + 1 - digits.size(), QLatin1Char('0'));
            else
                out = digits.left(exponent + 1) + QLatin1Char('.') + digits.mid(exponent + 1);
        } else {
            out = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
        }
    } else {
        out = digits.left(1);
        if (digits.size() > 1)
            out += QLatin1Char('.') + digits.mid(1);
        out += QStringLiteral("e%1%2")
                   .arg(exponent < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                   .arg(std::abs(exponent), 2, 10, QLatin1Char('0'));
    }
    return negative ? QLatin1Char('-') + out : out;
}

QString number_text(double v)
{
    if (v == 0)
        return QStringLiteral("0");
    if (std::floor(v) == v && std::fabs(v) < 1e16)
        return QString::number(v, 'f', 0);
    return shortest_decimal(v);
}

} // namespace

void read_sheet(const ZipArchive &zip, const QString &part, const SheetContext &ctx, WorkbookSheet &sheet)
{
    int row = 0, col = 0;
    // The cell being read.
    int c_row = 0, c_col = 0, c_style = 0;
    bool c_valid = false;
    QString c_type, c_value, c_inline;

    auto finish_cell = [&]() {
        if (!c_valid)
            return;
        sheet.max_row = std::max(sheet.max_row, c_row);
        sheet.max_col = std::max(sheet.max_col, c_col);
        if (c_row > MAX_ROWS || c_col > MAX_COLS)
            return;
        SheetCell cell;
        const CellFormat format = c_style >= 0 && size_t(c_style) < ctx.formats.size()
                                      ? ctx.formats[size_t(c_style)]
                                      : CellFormat{};
        cell.bold = format.bold;
        cell.fill = format.fill;
        const QString value = c_value.trimmed();
        if (c_type == u"s") {
            bool ok = false;
            const qsizetype index = value.toLongLong(&ok);
            if (ok && index >= 0 && size_t(index) < ctx.shared.size())
                cell.text = ctx.shared[size_t(index)];
        } else if (c_type == u"inlineStr") {
            cell.text = unescape_ooxml(c_inline);
        } else if (c_type == u"str") {
            cell.text = unescape_ooxml(c_value);
        } else if (c_type == u"b") {
            if (!value.isEmpty())
                cell.text =
                    value == u"1" || value == u"true" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (c_type == u"e") {
            cell.text = value;
        } else if (c_type == u"d") {
            const QDateTime when = QDateTime::fromString(value, Qt::ISODate);
            cell.text = when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : value;
        } else if (!value.isEmpty()) {
            bool ok = false;
            const double number = value.toDouble(&ok);
            std::optional<QString> as_date;
            if (ok && format.kind != NumberKind::Plain)
                as_date = serial_text(number, format.kind, ctx.date1904);
            if (as_date) {
                cell.text = *as_date;
            } else if (ok && std::isfinite(number)) {
                cell.text = number_text(number);
                cell.numeric = true;
            } else {
                cell.text = value;
            }
        }
        if (!cell.text.isEmpty() || cell.bold || !cell.fill.isEmpty())
            sheet.cells.insert(sheet_cell_key(c_row, c_col), cell);
    };

    const bool found = parse_part(
        zip, part,
        [&](const Path &path, const QXmlStreamAttributes &a) {
            if (at(path, {Tag::SheetData, Tag::Row})) {
                bool ok = false;
                const int r = a.value(QLatin1String("r")).toInt(&ok);
                row = ok && r >= 1 && r <= EXCEL_MAX_ROW ? r : row + 1;
                col = 0;
            } else if (at(path, {Tag::SheetData, Tag::Row, Tag::C})) {
                c_type = a.value(QLatin1String("t")).toString();
                c_style = a.value(QLatin1String("s")).toInt();
                c_value.clear();
                c_inline.clear();
                const QStringView ref = a.value(QLatin1String("r"));
                if (ref.isEmpty()) {
                    c_row = row;
                    c_col = col + 1;
                    c_valid = row >= 1 && c_col <= EXCEL_MAX_COL;
                } else if (const auto pos = parse_cell_ref(ref)) {
                    std::tie(c_row, c_col) = *pos;
                    c_valid = true;
                } else {
                    c_valid = false;
                }
                if (c_valid)
                    col = c_col;
            } else if (at(path, {Tag::MergeCells, Tag::MergeCell})) {
                const QStringView ref = a.value(QLatin1String("ref"));
                const qsizetype colon = ref.indexOf(u':');
                const auto first = parse_cell_ref(colon < 0 ? ref : ref.left(colon));
                const auto last = colon < 0 ? first : parse_cell_ref(ref.mid(colon + 1));
                if (!first || !last)
                    return;
                MergedRange m{std::min(first->first, last->first), std::min(first->second, last->second),
                              std::max(first->first, last->first), std::max(first->second, last->second)};
                sheet.max_row = std::max(sheet.max_row, m.bottom);
                sheet.max_col = std::max(sheet.max_col, m.right);
                if ((m.bottom > m.top || m.right > m.left) && m.top <= MAX_ROWS && m.left <= MAX_COLS)
                    sheet.merges.push_back(m);
            }
        },
        [&](const Path &path) {
            if (at(path, {Tag::SheetData, Tag::Row, Tag::C}))
                finish_cell();
        },
        [&](const Path &path, QStringView text) {
            if (at(path, {Tag::SheetData, Tag::Row, Tag::C, Tag::V}))
                c_value += text;
            else if (path.back() == Tag::T && inside(path, Tag::Is) && !inside(path, Tag::RPh) &&
                     inside(path, Tag::C))
                c_inline += text;
        });
    if (!found)
        throw WorkbookError(
            QStringLiteral("シート「%1」のデータがファイルの中に見つかりません。").arg(sheet.name));
}

} // namespace orvane::xlsx
