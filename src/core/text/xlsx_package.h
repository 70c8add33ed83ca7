// The parts of a workbook file: its ZIP package, the XML parts streamed out of it, the relations
// between them and the shared strings. Used by the workbook reader only.
#pragma once

#include "text/xlsx_reader.h"
#include "text/zip_archive.h"

#include <QHash>
#include <QXmlStreamReader>
#include <optional>
#include <vector>

namespace orvane::xlsx {

// Excel's own limits; references beyond them are broken and ignored.
constexpr int EXCEL_MAX_ROW = 1048576;
constexpr int EXCEL_MAX_COL = 16384;

// Throws WorkbookError saying why when the workbook's archive did not open.
void check_opened(const ZipArchive &zip);

// Index of a part; part names are compared without regard to case, as Excel does.
std::optional<quint64> find_part(const ZipArchive &zip, const QString &name);

QString broken_part_message(const QString &part);

// The elements the reader looks at; every other one is Tag::Other.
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

Tag tag_of(QStringView name);

using Path = std::vector<Tag>;

// True when the element path below the root element is exactly `tail`.
inline bool at(const Path &path, std::initializer_list<Tag> tail)
{
    if (path.size() != tail.size() + 1)
        return false;
    return std::equal(tail.begin(), tail.end(), path.begin() + 1);
}

inline bool inside(const Path &path, Tag tag)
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

inline const auto no_end = [](const Path &) {};
inline const auto no_text = [](const Path &, QStringView) {};

struct Relation
{
    QString type;
    QString target; // resolved part name
};

// The relations of part (from its "_rels/….rels" part), by id; external targets are left out.
QHash<QString, Relation> read_relations(const ZipArchive &zip, const QString &part);

// OOXML writes characters that XML cannot hold as _xHHHH_.
QString unescape_ooxml(const QString &text);

// An on/off attribute ("1", "true", "0", "false"); absent when it is not there.
bool attribute_true(const QXmlStreamAttributes &a, QLatin1String name, bool absent);

// The workbook's shared strings in order, phonetic guides left out. Throws WorkbookError.
std::vector<QString> read_shared_strings(const ZipArchive &zip, const QString &part);

} // namespace orvane::xlsx
