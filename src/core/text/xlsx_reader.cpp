// The workbook reader: the parts of an .xlsx/.xlsm file streamed out of the ZIP through
// QXmlStreamReader.
#include "text/xlsx_reader.h"

#include "text/zip_archive.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvane {

namespace {

// Excel's own limits; references beyond them are broken and ignored.
constexpr int EXCEL_MAX_ROW = 1048576;
constexpr int EXCEL_MAX_COL = 16384;
// A workbook's shared strings are held in memory; a file that claims more text than this is not a
// sheet anyone reads in a viewer, but it could exhaust the memory of the whole application.
constexpr qsizetype MAX_SHARED_TEXT = 64 * 1024 * 1024;

// ---------------------------------------------------------------------------------------------
// ZIP access

// A workbook whose archive did not open gets a message saying why, in the words of the reader.
void check_opened(const ZipArchive &zip)
{
    switch (zip.open_error()) {
    case ZipArchive::OpenError::None:
        return;
    case ZipArchive::OpenError::NotZip:
        throw WorkbookError(
            QStringLiteral("Excelブック（.xlsx/"
                           ".xlsm）として読み込めません。ファイルが壊れているか、別の形式のファイルです。"));
    case ZipArchive::OpenError::NotFound:
        throw WorkbookError(QStringLiteral("ファイルが見つかりません。"));
    case ZipArchive::OpenError::Other:
        break;
    }
    throw WorkbookError(
        QStringLiteral("ファイルを開けません（読み取りの権限がないか、他のプログラムが使用中です）。"));
}

// Index of a part; part names are compared without regard to case, as Excel does.
std::optional<quint64> find_part(const ZipArchive &zip, const QString &name)
{
    return zip.find(name, Qt::CaseInsensitive);
}

QString broken_part_message(const QString &part)
{
    return QStringLiteral("ファイルの一部（%1）が壊れていて読み込めません。").arg(part);
}

// ---------------------------------------------------------------------------------------------
// XML parts, streamed out of the archive so that a large sheet never sits in memory whole

enum class Tag {
    Other,
    Relationship,
    WorkbookPr,
    Sheets,
    Sheet,
    NumFmts,
    NumFmt,
    Fonts,
    Font,
    B,
    Fills,
    Fill,
    PatternFill,
    FgColor,
    CellXfs,
    Xf,
    Si,
    T,
    R,
    RPh,
    SheetData,
    Row,
    C,
    V,
    Is,
    MergeCells,
    MergeCell,
};

Tag tag_of(QStringView name)
{
    static const std::pair<const char16_t *, Tag> tags[] = {
        {u"c", Tag::C},
        {u"v", Tag::V},
        {u"row", Tag::Row},
        {u"t", Tag::T},
        {u"r", Tag::R},
        {u"si", Tag::Si},
        {u"is", Tag::Is},
        {u"rPh", Tag::RPh},
        {u"sheetData", Tag::SheetData},
        {u"mergeCells", Tag::MergeCells},
        {u"mergeCell", Tag::MergeCell},
        {u"Relationship", Tag::Relationship},
        {u"workbookPr", Tag::WorkbookPr},
        {u"sheets", Tag::Sheets},
        {u"sheet", Tag::Sheet},
        {u"numFmts", Tag::NumFmts},
        {u"numFmt", Tag::NumFmt},
        {u"fonts", Tag::Fonts},
        {u"font", Tag::Font},
        {u"b", Tag::B},
        {u"fills", Tag::Fills},
        {u"fill", Tag::Fill},
        {u"patternFill", Tag::PatternFill},
        {u"fgColor", Tag::FgColor},
        {u"cellXfs", Tag::CellXfs},
        {u"xf", Tag::Xf},
    };
    for (const auto &[text, tag] : tags) {
        if (name == QStringView(text))
            return tag;
    }
    return Tag::Other;
}

using Path = std::vector<Tag>;

// True when the element path below the root element is exactly `tail`.
bool at(const Path &path, std::initializer_list<Tag> tail)
{
    if (path.size() != tail.size() + 1)
        return false;
    return std::equal(tail.begin(), tail.end(), path.begin() + 1);
}

bool inside(const Path &path, Tag tag)
{
    return std::find(path.begin(), path.end(), tag) != path.end();
}

// Streams one part through the callbacks: start(path, attributes), end(path), text(path, text);
// the path includes the element concerned. Returns false when the part does not exist.
template <class Start, class End, class Text>
bool parse_part(const ZipArchive &zip, const QString &part, Start start, End end, Text text)
{
    const auto index = find_part(zip, part);
    if (!index)
        return false;
    ZipEntryReader file(zip, *index);
    if (!file.is_open())
        throw WorkbookError(broken_part_message(part));

    QXmlStreamReader xml;
    Path path;
    bool exhausted = false;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (xml.hasError()) {
            if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !exhausted) {
                const qint64 n = file.read(chunk.data(), chunk.size());
                if (n < 0)
                    throw WorkbookError(broken_part_message(part));
                if (n == 0)
                    exhausted = true;
                else
                    xml.addData(QByteArray(chunk.constData(), qsizetype(n)));
                continue;
            }
            throw WorkbookError(
                QStringLiteral("ブックの内容（%1）を読み取れませんでした: %2").arg(part, xml.errorString()));
        }
        switch (token) {
        case QXmlStreamReader::StartElement:
            path.push_back(tag_of(xml.name()));
            start(path, xml.attributes());
            break;
        case QXmlStreamReader::EndElement:
            end(path);
            path.pop_back();
            break;
        case QXmlStreamReader::Characters:
            text(path, xml.text());
            break;
        case QXmlStreamReader::EndDocument:
            return true;
        default:
            break;
        }
    }
}

auto no_end = [](const Path &) {};
auto no_text = [](const Path &, QStringView) {};

QString folder_of(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
}

// A relationship target resolved against the folder of the part that names it.
QString resolve_target(const QString &base_part, const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(target.mid(1));
    const QString folder = folder_of(base_part);
    return QDir::cleanPath(folder.isEmpty() ? target : folder + QLatin1Char('/') + target);
}

QString rels_part_of(const QString &part)
{
    const QString folder = folder_of(part);
    const QString file = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") + file +
           QStringLiteral(".rels");
}

struct Relation
{
    QString type;
    QString target; // resolved part name
};

QHash<QString, Relation> read_relations(const ZipArchive &zip, const QString &part)
{
    QHash<QString, Relation> relations;
    parse_part(
        zip, rels_part_of(part),
        [&](const Path &path, const QXmlStreamAttributes &a) {
            if (!at(path, {Tag::Relationship}) || a.value(QLatin1String("TargetMode")) == u"External")
                return;
            relations.insert(a.value(QLatin1String("Id")).toString(),
                             {a.value(QLatin1String("Type")).toString(),
                              resolve_target(part, a.value(QLatin1String("Target")).toString())});
        },
        no_end, no_text);
    return relations;
}

// OOXML writes characters that XML cannot hold as _xHHHH_.
QString unescape_ooxml(const QString &text)
{
    if (!text.contains(QStringLiteral("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('_') && i + 6 < text.size() && text[i + 1] == QLatin1Char('x') &&
            text[i + 6] == QLatin1Char('_')) {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Styles and number formats

enum class NumberKind { Plain, DateTime, TimeOnly, Elapsed };

// How a number format shows a number: as a date (and time), a time of day, a duration or a number.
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

struct CellFormat
{
    bool bold = false;
    QString fill;
    NumberKind kind = NumberKind::Plain;
};

bool is_hex(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    });
}

bool attribute_true(const QXmlStreamAttributes &a, QLatin1String name, bool absent)
{
    if (!a.hasAttribute(name))
        return absent;
    const QStringView v = a.value(name);
    return !(v == u"0" || v == u"false");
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

std::vector<QString> read_shared_strings(const ZipArchive &zip, const QString &part)
{
    std::vector<QString> strings;
    qsizetype total = 0;
    parse_part(
        zip, part,
        [&](const Path &path, const QXmlStreamAttributes &) {
            if (at(path, {Tag::Si}))
                strings.emplace_back();
        },
        [&](const Path &path) {
            if (at(path, {Tag::Si}) && !strings.empty())
                strings.back() = unescape_ooxml(strings.back());
        },
        [&](const Path &path, QStringView text) {
            // Phonetic guides (furigana runs) are not part of the cell's text.
            if (strings.empty() || path.back() != Tag::T || !inside(path, Tag::Si) || inside(path, Tag::RPh))
                return;
            total += text.size();
            if (total > MAX_SHARED_TEXT)
                throw WorkbookError(QStringLiteral("ブックの文字データが大きすぎるため読み込めません。"));
            strings.back() += text;
        });
    return strings;
}

// ---------------------------------------------------------------------------------------------
// Cell values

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

QString clock_text(qint64 seconds_of_day)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds_of_day / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds_of_day / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds_of_day % 60, 2, 10, QLatin1Char('0'));
}

// A serial date of the workbook as text; nullopt when the number is no date Excel can show.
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

// ---------------------------------------------------------------------------------------------
// Sheets

struct SheetContext
{
    const std::vector<QString> &shared;
    const std::vector<CellFormat> &formats;
    bool date1904 = false;
};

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

bool looks_like_ole_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(8) == QByteArray::fromHex("d0cf11e0a1b11ae1");
}

bool type_is(const QString &type, QStringView suffix)
{
    return type.endsWith(suffix);
}

} // namespace

const SheetCell *WorkbookSheet::cell(int row, int col) const
{
    const auto it = cells.constFind(sheet_cell_key(row, col));
    return it == cells.constEnd() ? nullptr : &*it;
}

Workbook read_workbook(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw WorkbookError(QStringLiteral("ファイルが見つかりません。"));
    if (!info.isFile())
        throw WorkbookError(QStringLiteral("ファイルではありません。"));
    // Encrypted (password-protected) workbooks and the old .xls format are both OLE compound files.
    if (looks_like_ole_file(path))
        throw WorkbookError(QStringLiteral(
            "古い形式（.xls）のファイルか、パスワードで保護されたブックです。パスワードを外し、."
            "xlsx形式で保存し直してください。"));

    const ZipArchive zip(path, ZipArchive::Mode::Read);
    check_opened(zip);

    QString workbook_part;
    for (const Relation &r : read_relations(zip, QString())) {
        if (type_is(r.type, u"/officeDocument"))
            workbook_part = r.target;
    }
    if (workbook_part.isEmpty() || !find_part(zip, workbook_part))
        workbook_part = QStringLiteral("xl/workbook.xml");
    if (!find_part(zip, workbook_part))
        throw WorkbookError(QStringLiteral(
            "Excelブックの本体（workbook.xml）が見つかりません。.xlsx/.xlsm形式のファイルではありません。"));

    const QHash<QString, Relation> relations = read_relations(zip, workbook_part);
    struct SheetEntry
    {
        QString name;
        QString rel_id;
    };
    std::vector<SheetEntry> entries;
    bool date1904 = false;
    parse_part(
        zip, workbook_part,
        [&](const Path &p, const QXmlStreamAttributes &a) {
            if (at(p, {Tag::WorkbookPr})) {
                date1904 = attribute_true(a, QLatin1String("date1904"), false);
            } else if (at(p, {Tag::Sheets, Tag::Sheet})) {
                SheetEntry entry{a.value(QLatin1String("name")).toString(), {}};
                for (const QXmlStreamAttribute &attr : a) {
                    if (attr.name() == u"id" && !attr.namespaceUri().isEmpty())
                        entry.rel_id = attr.value().toString();
                }
                entries.push_back(entry);
            }
        },
        no_end, no_text);

    QString styles_part, strings_part;
    for (const Relation &r : relations) {
        if (type_is(r.type, u"/styles"))
            styles_part = r.target;
        else if (type_is(r.type, u"/sharedStrings"))
            strings_part = r.target;
    }
    const std::vector<CellFormat> formats =
        styles_part.isEmpty() ? std::vector<CellFormat>{} : read_styles(zip, styles_part);
    const std::vector<QString> shared =
        strings_part.isEmpty() ? std::vector<QString>{} : read_shared_strings(zip, strings_part);
    const SheetContext ctx{shared, formats, date1904};

    Workbook workbook;
    for (const SheetEntry &entry : entries) {
        const auto rel = relations.constFind(entry.rel_id);
        if (rel == relations.constEnd())
            throw WorkbookError(
                QStringLiteral("シート「%1」のデータがファイルの中に見つかりません。").arg(entry.name));
        // Chart sheets, dialog sheets and old macro sheets have no cells to show.
        if (!type_is(rel->type, u"/worksheet"))
            continue;
        WorkbookSheet sheet;
        sheet.name = entry.name;
        read_sheet(zip, rel->target, ctx, sheet);
        workbook.sheets.push_back(std::move(sheet));
    }
    return workbook;
}

} // namespace orvane
