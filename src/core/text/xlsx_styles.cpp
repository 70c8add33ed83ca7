// Styles and number formats of a workbook, and its serial dates.
#include "text/xlsx_styles.h"

#include "text/xlsx_package.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace orvane::xlsx {

namespace {

// The built-in formats that show dates or times (ids 27–36 and 50–58 are those of Japanese Excel).
QString builtin_format_code(int id)
{
    switch (id) {
    case 14:
        return QStringLiteral("yyyy-mm-dd");
    case 15:
        return QStringLiteral("d-mmm-yy");
    case 16:
        return QStringLiteral("d-mmm");
    case 17:
        return QStringLiteral("mmm-yy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return QStringLiteral("m/d/yy h:mm");
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 34:
    case 35:
    case 36:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
        return QStringLiteral("yyyy/m/d");
    case 32:
        return QStringLiteral("h:mm");
    case 33:
        return QStringLiteral("h:mm:ss");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mm:ss.0");
    default:
        return {};
    }
}

bool is_hex(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
}

QString clock_text(qint64 seconds_of_day)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds_of_day / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds_of_day / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds_of_day % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

NumberKind number_kind_of(const QString &format_code)
{
    // Only the first section (positive numbers) decides.
    QString code;
    bool elapsed = false;
    for (qsizetype i = 0; i < format_code.size(); ++i) {
        const QChar ch = format_code[i];
        if (ch == QLatin1Char(';'))
            break;
        if (ch == QLatin1Char('"')) {
            const qsizetype close = format_code.indexOf(QLatin1Char('"'), i + 1);
            i = close < 0 ? format_code.size() : close;
        } else if (ch == QLatin1Char('\\') || ch == QLatin1Char('_') || ch == QLatin1Char('*')) {
            ++i; // the next character is literal (or padding)
        } else if (ch == QLatin1Char('[')) {
            const qsizetype close = format_code.indexOf(QLatin1Char(']'), i + 1);
            const QString inner =
                format_code.mid(i + 1, (close < 0 ? format_code.size() : close) - i - 1).toLower();
            static const QStringList durations = {QStringLiteral("h"), QStringLiteral("hh"),
                                                  QStringLiteral("m"), QStringLiteral("mm"),
                                                  QStringLiteral("s"), QStringLiteral("ss")};
            if (durations.contains(inner)) {
                elapsed = true;
                code += inner;
            }
            i = close < 0 ? format_code.size() : close;
        } else {
            code += ch.toLower();
        }
    }
    code.remove(QStringLiteral("general"));
    code.remove(QStringLiteral("am/pm"));
    code.remove(QStringLiteral("a/p"));
    const bool y = code.contains(QLatin1Char('y')), d = code.contains(QLatin1Char('d'));
    const bool m = code.contains(QLatin1Char('m'));
    const bool h = code.contains(QLatin1Char('h')), s = code.contains(QLatin1Char('s'));
    if (elapsed)
        return NumberKind::Elapsed;
    if (y || d || (m && !h && !s))
        return NumberKind::DateTime;
    if (h || s || m)
        return NumberKind::TimeOnly;
    return NumberKind::Plain;
}

std::vector<CellFormat> read_styles(const ZipArchive &zip, const QString &part)
{
    QHash<int, QString> custom_formats;
    std::vector<bool> font_bold;
    std::vector<QString> fill_colour;
    struct Xf
    {
        int num_fmt = 0, font = 0, fill = 0;
    };
    std::vector<Xf> xfs;
    parse_part(
        zip, part,
        [&](const Path &path, const QXmlStreamAttributes &a) {
            if (at(path, {Tag::NumFmts, Tag::NumFmt})) {
                custom_formats.insert(a.value(QLatin1String("numFmtId")).toInt(),
                                      a.value(QLatin1String("formatCode")).toString());
            } else if (at(path, {Tag::Fonts, Tag::Font})) {
                font_bold.push_back(false);
            } else if (at(path, {Tag::Fonts, Tag::Font, Tag::B}) && !font_bold.empty()) {
                font_bold.back() = attribute_true(a, QLatin1String("val"), true);
            } else if (at(path, {Tag::Fills, Tag::Fill})) {
                fill_colour.emplace_back();
            } else if (at(path, {Tag::Fills, Tag::Fill, Tag::PatternFill, Tag::FgColor}) &&
                       !fill_colour.empty()) {
                const QStringView rgb = a.value(QLatin1String("rgb"));
                // Theme and indexed colours would need the workbook's theme to resolve; they stay unshown.
                if (rgb.size() == 8 && is_hex(rgb) && rgb != u"00000000")
                    fill_colour.back() = rgb.mid(2).toString();
            } else if (at(path, {Tag::CellXfs, Tag::Xf})) {
                xfs.push_back({a.value(QLatin1String("numFmtId")).toInt(),
                               a.value(QLatin1String("fontId")).toInt(),
                               a.value(QLatin1String("fillId")).toInt()});
            }
        },
        no_end, no_text);

    std::vector<CellFormat> formats;
    formats.reserve(xfs.size());
    for (const Xf &xf : xfs) {
        CellFormat f;
        if (xf.font >= 0 && size_t(xf.font) < font_bold.size())
            f.bold = font_bold[size_t(xf.font)];
        if (xf.fill >= 0 && size_t(xf.fill) < fill_colour.size())
            f.fill = fill_colour[size_t(xf.fill)];
        const QString code = custom_formats.contains(xf.num_fmt) ? custom_formats.value(xf.num_fmt)
                                                                 : builtin_format_code(xf.num_fmt);
        f.kind = number_kind_of(code);
        formats.push_back(f);
    }
    return formats;
}

std::optional<QString> serial_text(double serial, NumberKind kind, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0)
        return std::nullopt;
    const qint64 total_seconds = qint64(std::llround(serial * 86400.0));
    if (kind == NumberKind::Elapsed) {
        return QStringLiteral("%1:%2:%3")
            .arg(total_seconds / 3600)
            .arg(total_seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(total_seconds % 60, 2, 10, QLatin1Char('0'));
    }
    const qint64 days = total_seconds / 86400;
    const qint64 seconds = total_seconds % 86400;
    if (kind == NumberKind::TimeOnly)
        return clock_text(seconds);
    QDate date;
    if (date1904)
        date = QDate(1904, 1, 1).addDays(days);
    else if (days >= 61)
        date = QDate(1899, 12, 30).addDays(days); // past Excel's fictitious 29 February 1900
    else if (days == 60)
        date = QDate(1900, 2, 28);
    else
        date = QDate(1899, 12, 31).addDays(days);
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + clock_text(seconds);
}

} // namespace orvane::xlsx
