// The workbook reader: finds the workbook part, its sheets, styles and shared strings in an
// .xlsx/.xlsm file and reads each worksheet.
#include "text/xlsx_reader.h"

#include "text/xlsx_package.h"
#include "text/xlsx_sheet.h"
#include "text/xlsx_styles.h"
#include "text/zip_archive.h"

#include <QFile>
#include <QFileInfo>

namespace orvane {

using namespace xlsx;

namespace {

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
