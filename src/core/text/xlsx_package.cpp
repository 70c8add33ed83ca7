// The workbook's package: ZIP access, XML parts streamed through QXmlStreamReader, relations and
// the shared strings.
#include "text/xlsx_package.h"

#include <QDir>

namespace orvane::xlsx {

namespace {

// A workbook's shared strings are held in memory; a file that claims more text than this is not a
// sheet anyone reads in a viewer, but it could exhaust the memory of the whole application.
constexpr qsizetype MAX_SHARED_TEXT = 64 * 1024 * 1024;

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

} // namespace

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

bool attribute_true(const QXmlStreamAttributes &a, QLatin1String name, bool absent)
{
    if (!a.hasAttribute(name))
        return absent;
    const QStringView v = a.value(name);
    return !(v == u"0" || v == u"false");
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

} // namespace orvane::xlsx
