// The spreadsheet viewer on workbooks written by the test: values, styles, merges, the row and
// column limits, the sheet tabs, and files that are no workbook.
#include "screens/excel_viewer.h"

#include <QJSEngine>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest/QtTest>
#include <xlsxwriter.h>
#include <zip.h>

using namespace orvane;

namespace {

const ThemeChoice DARK{QStringLiteral("dark"), QStringLiteral("100")};

// The spans start at 1 because a td without rowspan or colspan covers one position. The style
// stays empty when the td has no style attribute.
struct HtmlCell
{
    QString style;
    QString text;
    int rowspan = 1;
    int colspan = 1;
};

// One rendered sheet table: cells by their (row, column) in the sheet, placed as a browser places
// them, so that a wrong span shifts every later cell of the row.
struct HtmlTable
{
    // Keys count from 1. A merged range has one entry, at its top left position; the positions it
    // covers have none.
    QMap<std::pair<int, int>, HtmlCell> cells;
    int rows = 0;
    int widest_row = 0; // cells written in the widest row, spans counted once
};

// Cuts the table out of one sheet panel and reads it as strict XML. A panel that isn't found gives
// an empty table with 0 rows, so a check on its contents fails instead of crashing.
HtmlTable parse_table(const QString &html, int sheet)
{
    HtmlTable table;
    // The closing quote and bracket belong to the search text: without them, sheet-1 would also
    // match an id such as sheet-10. They also mean that the id has to be the last attribute of the
    // panel's tag.
    const QString open = QStringLiteral("id=\"sheet-%1\">").arg(sheet);
    const qsizetype start = html.indexOf(open);
    if (start < 0)
        return table;
    const qsizetype begin = start + open.size();
    // The 8 is the length of the table's end tag, which must be part of the slice for the XML to
    // be complete.
    const qsizetype end = html.indexOf(QStringLiteral("</table>"), begin) + 8;
    // XML allows a single root element, so no other element may stand between the panel's opening
    // tag and the table.
    QXmlStreamReader xml(html.mid(begin, end - begin));
    // Every position covered so far, including those that a rowspan reserves in rows not yet read.
    QSet<std::pair<int, int>> taken;
    int row = 0, col = 0, written = 0;
    HtmlCell cell;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"tr") {
            ++row;
            col = 0;
            written = 0;
        } else if (xml.isStartElement() && xml.name() == u"td") {
            // Starts from a fresh cell, or the spans of an earlier merged cell would carry over to
            // a td that has no span attributes.
            cell = HtmlCell{};
            const auto a = xml.attributes();
            cell.style = a.value(QLatin1String("style")).toString();
            // Read only when present: toInt() on a missing attribute gives 0, and a cell with span
            // 0 would cover nothing.
            if (a.hasAttribute(QLatin1String("rowspan")))
                cell.rowspan = a.value(QLatin1String("rowspan")).toInt();
            if (a.hasAttribute(QLatin1String("colspan")))
                cell.colspan = a.value(QLatin1String("colspan")).toInt();
            // Decodes entities, so escaped markup comes back as the plain cell value. A child
            // element inside the td is an error for this call, which makes unescaped markup in a
            // value show up as a table that isn't well-formed.
            cell.text = xml.readElementText();
            // Moves at least one column, then on past positions held by a rowspan from above. In
            // the first sheet, a merge covers rows 6 and 7 in columns 1 and 2: the first td of row
            // 7 tries 1 and 2, finds both taken and lands in column 3.
            do
                ++col;
            while (taken.contains({row, col}));
            for (int r = row; r < row + cell.rowspan; ++r)
                for (int c = col; c < col + cell.colspan; ++c)
                    taken.insert({r, c});
            table.cells.insert({row, col}, cell);
            // Leaves col on the last column the cell covers; a cell in column 1 with colspan 2
            // leaves it at 2, and the next td starts its search at 3.
            col += cell.colspan - 1;
            table.widest_row = std::max(table.widest_row, ++written);
        }
    }
    // Reading ends at the first error. The cells read up to there are still returned, so the
    // warning explains the comparisons that fail afterwards.
    if (xml.hasError())
        qWarning() << "table is not well-formed:" << xml.errorString();
    table.rows = row;
    return table;
}

// A ZIP file of the given parts.
bool write_zip(const QString &path, const QList<std::pair<QString, QByteArray>> &parts)
{
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        return false;
    for (const auto &[name, data] : parts) {
        // The last argument, 0, leaves the buffer with the caller. libzip reads it only in
        // zip_close, so the parts must stay alive and unchanged until then.
        zip_source_t *src = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
        if (!src || zip_file_add(zip, name.toUtf8().constData(), src, ZIP_FL_OVERWRITE) < 0) {
            // A successful zip_file_add takes over the source; after a failure it still belongs to
            // us and has to be freed here. zip_source_free accepts null, which covers a source
            // that could not be created.
            zip_source_free(src);
            zip_discard(zip);
            return false;
        }
    }
    // The archive is written at this point, so errors in writing the file appear here and not when
    // the parts are added.
    return zip_close(zip) == 0;
}

bool write_file(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // Empty data counts as success, since 0 bytes written equals size 0; the empty file among the
    // unreadable ones relies on that.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Parts of a hand-written workbook (defined at the end of the file).
QList<std::pair<QString, QByteArray>> hand_written_parts(const QByteArray &sheet_xml);
// With extern this is a declaration only, which lets the class below use the constant before its
// definition. It is first read in initTestCase, when all constants of the file have been
// initialised.
extern const QByteArray HAND_SHEET;

} // namespace

// initTestCase writes two workbooks once, and the other tests only read them. The libxlsxwriter
// one is rendered a single time and its HTML is shared by the tests of values, merges, limits and
// script; the hand-written one is read as a Workbook and checked cell by cell. The unreadable
// files are made per data row in the same folder.
class TestExcelViewer : public QObject
{
    Q_OBJECT
private:
    // Owns the folder of all files written here and removes it with its contents when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    QString m_main; // three sheets written with libxlsxwriter
    QString m_hand;
    QString m_main_html;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The Japanese file name is also under test: the page has to show it unchanged in its
        // title and heading.
        m_main = m_dir.filePath(QStringLiteral("見積元.xlsx"));
        lxw_workbook *wb = workbook_new(m_main.toUtf8().constData());
        QVERIFY(wb);
        lxw_format *bold = workbook_add_format(wb);
        format_set_bold(bold);
        lxw_format *yellow = workbook_add_format(wb);
        format_set_bg_color(yellow, 0xFFFF00);
        lxw_format *navy = workbook_add_format(wb);
        format_set_bg_color(navy, 0x1F3864);
        lxw_format *stamp = workbook_add_format(wb);
        format_set_num_format(stamp, "yyyy/mm/dd hh:mm:ss");

        // The ampersand must arrive escaped in the tab's label.
        lxw_worksheet *list = workbook_add_worksheet(wb, "一覧&A");
        // libxlsxwriter counts rows and columns from 0, while the checks count from 1: (0, 0) here
        // is {1, 1} there.
        worksheet_write_string(list, 0, 0, "品名", bold);
        worksheet_write_string(list, 0, 1, "単価", yellow);
        worksheet_write_string(list, 0, 2, "計", navy);
        worksheet_write_string(list, 1, 0, "<b>", nullptr);
        worksheet_write_number(list, 1, 1, 1200.0, nullptr);
        // libxlsxwriter doesn't calculate formulas. The 2400 is stored in the file as the
        // formula's result, and that stored value is what the viewer is expected to show.
        worksheet_write_formula_num(list, 1, 2, "=B2*2", nullptr, 2400);
        worksheet_write_string(list, 2, 0, "小数", nullptr);
        worksheet_write_number(list, 2, 1, 1.5, nullptr);
        worksheet_write_formula_str(list, 2, 2, "=A3&\"!\"", nullptr, "小数!");
        lxw_datetime when = {2024, 3, 5, 13, 45, 30};
        worksheet_write_datetime(list, 3, 0, &when, stamp);
        worksheet_write_number(list, 3, 1, 0.0001, nullptr);
        worksheet_write_boolean(list, 3, 2, 1, nullptr);
        // Covers rows 6 and 7, columns 1 and 2. Row 5 is skipped on purpose by the data: nothing
        // is written there, yet the table must still have an empty cell for it.
        worksheet_merge_range(list, 5, 0, 6, 1, "結合", nullptr);
        // Sits right beside the second row of the merge, so a wrong span or a surplus td in that
        // row moves it out of column 3.
        worksheet_write_string(list, 6, 2, "横", nullptr);

        lxw_worksheet *big = workbook_add_worksheet(wb, "Big");
        // Each row holds its own number, so the text of the last shown row tells where the cut
        // fell.
        for (int r = 0; r < 2500; ++r)
            worksheet_write_number(big, lxw_row_t(r), 0, r + 1, nullptr);
        worksheet_merge_range(big, 1998, 1, 2004, 1, "縦結合", nullptr); // B1999:B2005
        worksheet_merge_range(big, 2, 98, 2, 102, "横結合", nullptr);    // columns 99–103
        worksheet_merge_range(big, 4, 100, 4, 101, "外", nullptr);       // starts in column 101
        // Column 110 is the furthest one used and sets the sheet's full width, which the limits
        // test expects as max_col.
        worksheet_write_string(big, 0, 109, "110列目", nullptr);

        lxw_worksheet *third = workbook_add_worksheet(wb, "三枚目");
        worksheet_write_string(third, 0, 0, "third", nullptr);
        // Closing is what writes the file, so rendering has to wait for it. It also frees the
        // workbook, and the sheet and format pointers are dead from here on.
        QCOMPARE(int(workbook_close(wb)), int(LXW_NO_ERROR));
        m_main_html = render_excel_html(m_main, DARK);

        m_hand = m_dir.filePath(QStringLiteral("hand.xlsx"));
        QVERIFY(write_zip(m_hand, hand_written_parts(HAND_SHEET)));
    }

    // Positions count from 1. The style is compared as a whole string, so the order of its
    // declarations matters too. Numbers are right-aligned; text, booleans and dates are not.
    void values_and_styles_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("style");
        QTest::newRow("bold") << 1 << 1 << "品名"
                              << "font-weight:bold";
        // A filled cell also gets a text colour that stays readable on its fill.
        QTest::newRow("light fill") << 1 << 2 << "単価"
                                    << "background:#FFFF00;color:#1a1a1a";
        QTest::newRow("dark fill") << 1 << 3 << "計"
                                   << "background:#1F3864;color:#ffffff";
        QTest::newRow("markup stays text") << 2 << 1 << "<b>"
                                           << "";
        QTest::newRow("integral float") << 2 << 2 << "1200"
                                        << "text-align:right";
        QTest::newRow("formula result") << 2 << 3 << "2400"
                                        << "text-align:right";
        QTest::newRow("decimal") << 3 << 2 << "1.5"
                                 << "text-align:right";
        QTest::newRow("formula text result") << 3 << 3 << "小数!"
                                             << "";
        // The cell's number format has slashes, but the expected text uses dashes: the format only
        // marks the number as a date and doesn't dictate how it is written.
        QTest::newRow("date and time") << 4 << 1 << "2024-03-05 13:45:30"
                                       << "";
        QTest::newRow("small decimal") << 4 << 2 << "0.0001"
                                       << "text-align:right";
        QTest::newRow("boolean") << 4 << 3 << "TRUE"
                                 << "";
        QTest::newRow("empty") << 5 << 1 << ""
                               << "";
        QTest::newRow("after a merge") << 7 << 3 << "横"
                                       << "";
    }
    void values_and_styles()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QString, text);
        QFETCH(QString, style);
        const HtmlTable table = parse_table(m_main_html, 0);
        // Must come first: value() returns a default cell for a missing key, and its empty text
        // and style would satisfy the row for the empty cell.
        QVERIFY(table.cells.contains({row, col}));
        const HtmlCell cell = table.cells.value({row, col});
        QCOMPARE(cell.text, text);
        QCOMPARE(cell.style, style);
    }

    void merges_and_sheet_frame()
    {
        const HtmlTable table = parse_table(m_main_html, 0);
        QCOMPARE(table.rows, 7);
        const HtmlCell merged = table.cells.value({6, 1});
        QCOMPARE(merged.text, QStringLiteral("結合"));
        QCOMPARE(merged.rowspan, 2);
        QCOMPARE(merged.colspan, 2);
        QVERIFY(!table.cells.contains({7, 1}));
        QVERIFY(!table.cells.contains({6, 2}));

        QVERIFY(m_main_html.contains(QStringLiteral("<title>見積元.xlsx</title>")));
        QVERIFY(m_main_html.contains(QStringLiteral("<h1>見積元.xlsx</h1>")));
        // Looks at the raw HTML because parse_table decodes entities and can't show how the text
        // was escaped.
        QVERIFY(m_main_html.contains(QStringLiteral("&lt;b&gt;")));
        // Captures the class list, the sheet index and the label. The label is raw HTML, hence the
        // escaped ampersand in the expected list. Only single-digit indexes match, which is enough
        // for three sheets.
        static const QRegularExpression tab(QStringLiteral(
            "<button class=\"(sheet-tab[^\"]*)\" onclick=\"showSheet\\((\\d)\\)\">([^<]*)</button>"));
        QStringList tabs;
        for (auto it = tab.globalMatch(m_main_html); it.hasNext();) {
            const auto m = it.next();
            tabs << m.captured(1) + u'|' + m.captured(2) + u'|' + m.captured(3);
        }
        QCOMPARE(tabs,
                 QStringList({QStringLiteral("sheet-tab active|0|一覧&amp;A"),
                              QStringLiteral("sheet-tab|1|Big"), QStringLiteral("sheet-tab|2|三枚目")}));
        QVERIFY(m_main_html.contains(QStringLiteral("<div class=\"sheet-panel active\" id=\"sheet-0\">")));
        QVERIFY(m_main_html.contains(QStringLiteral("<div class=\"sheet-panel\" id=\"sheet-2\">")));
        QCOMPARE(parse_table(m_main_html, 2).cells.value({1, 1}).text, QStringLiteral("third"));
    }

    void limits()
    {
        const HtmlTable table = parse_table(m_main_html, 1);
        QCOMPARE(table.rows, MAX_ROWS);
        // Rows without a merge have 100 td elements, one per shown column. Row 3 has only 99,
        // since its last td spans columns 99 and 100.
        QCOMPARE(table.widest_row, MAX_COLS);
        QCOMPARE(table.cells.value({2000, 1}).text, QStringLiteral("2000"));
        const HtmlCell down = table.cells.value({1999, 2});
        QCOMPARE(down.text, QStringLiteral("縦結合"));
        // The range runs over rows 1999 to 2005, but only 1999 and 2000 are shown, so its rowspan
        // of 7 shrinks to 2.
        QCOMPARE(down.rowspan, 2);
        const HtmlCell across = table.cells.value({3, 99});
        QCOMPARE(across.text, QStringLiteral("横結合"));
        // Columns 99 to 103 are cut after 100, which leaves 2 of 5.
        QCOMPARE(across.colspan, 2);
        // The range starting in column 101 is not shown and takes nothing from the shown columns.
        QCOMPARE(table.cells.value({5, 100}).colspan, 1);
        QVERIFY(!m_main_html.contains(QStringLiteral(">外<")));
        QVERIFY(!m_main_html.contains(QStringLiteral("110列目")));
        QVERIFY(m_main_html.contains(QStringLiteral(
            "<p class=\"note\">※行数・列数が多いため、先頭2000行・100列までの表示に省略しています。</p>")));

        // The workbook that was read still reports the sheet's full extent, 2500 by 110, although
        // the table shows less. The first sheet fits within both limits and so isn't cut.
        const Workbook book = read_workbook(m_main);
        QCOMPARE(book.sheets.size(), size_t(3));
        QCOMPARE(book.sheets[1].max_row, 2500);
        QCOMPARE(book.sheets[1].max_col, 110);
        QVERIFY(!book.sheets[0].is_cut());
    }

    void show_sheet_script()
    {
        // The script spans several lines, so the dot has to match line breaks as well. The lazy
        // quantifier stops at the first closing tag.
        static const QRegularExpression script(QStringLiteral("<script>(.*?)</script>"),
                                               QRegularExpression::DotMatchesEverythingOption);
        QJSEngine engine;
        // The document offers querySelectorAll alone, and elements have only classList.add and
        // classList.remove. A script that calls other DOM methods throws, and the isError checks
        // below report it.
        const QJSValue setup = engine.evaluate(QStringLiteral(R"JS(
            function el(id) {
              var e = { id: id, set: {} };
              e.classList = { add: function (c) { e.set[c] = true; }, remove: function (c) { delete e.set[c]; } };
              e.classList.add('active');  // every element starts active, so that removal is checked too
              return e;
            }
            var tabs = [el(''), el(''), el('')], panels = [el('sheet-0'), el('sheet-1'), el('sheet-2')];
            var document = { querySelectorAll: function (sel) {
              return sel.indexOf('sheet-tab') >= 0 ? tabs : sel.indexOf('sheet-panel') >= 0 ? panels : []; } };
            function active(list) { return list.map(function (e) { return e.set.active ? 1 : 0; }).join(''); }
        )JS"));
        QVERIFY(!setup.isError());
        const QJSValue defined = engine.evaluate(script.match(m_main_html).captured(1));
        QVERIFY2(!defined.isError(), qPrintable(defined.toString()));
        QVERIFY(!engine.evaluate(QStringLiteral("showSheet(2)")).isError());
        // Index 2 alone may stay active, among the tabs as well as the panels, which gives 001 for
        // each list.
        QCOMPARE(engine.evaluate(QStringLiteral("active(tabs) + '/' + active(panels)")).toString(),
                 QStringLiteral("001/001"));
    }

    void hand_written_workbook_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<bool>("numeric");
        // Expected cells of HAND_SHEET, by position counted from 1. The text comes from the first
        // shared string, whose phonetic reading must not be appended.
        QTest::newRow("furigana left out") << 1 << 1 << "東京" << false << "" << false;
        // Two runs become one string, with the trailing space kept. One of the runs is bold, but
        // that doesn't make the cell bold.
        QTest::newRow("rich text joined") << 1 << 2 << "太字 " << false << "" << false;
        QTest::newRow("inline string") << 1 << 3 << "インライン" << false << "" << false;
        // Neither the row nor its cells say where they are, so the position follows from order:
        // the row after row 1, then columns 1, 2 and 3.
        QTest::newRow("cell without reference") << 2 << 1 << "7" << false << "" << true;
        QTest::newRow("boolean false") << 2 << 2 << "FALSE" << false << "" << false;
        QTest::newRow("error value") << 2 << 3 << "#DIV/0!" << false << "" << false;
        QTest::newRow("formula never calculated") << 3 << 1 << "" << false << "" << false;
        // 45000.5 is day 45000, which is 2023-03-15, plus half a day. The time is shown although
        // the cell's format names only year, month and day.
        QTest::newRow("custom date format") << 3 << 2 << "2023-03-15 12:00:00" << false << "" << false;
        // The fill refers to a theme colour and is expected to come back empty. The font has a b
        // element with val 0, so its mere presence must not count as bold.
        QTest::newRow("theme fill, bold off") << 3 << 3 << "5" << false << "" << true;
        // The fill's colour has alpha 00, which is expected to count as no fill rather than as
        // black.
        QTest::newRow("transparent fill") << 3 << 4 << "1" << false << "" << true;
        // A value below 1 has no day part, so 0.5 is written as the time alone.
        QTest::newRow("time of day") << 3 << 5 << "12:00:00" << false << "" << false;
    }
    void hand_written_workbook()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QString, text);
        QFETCH(bool, bold);
        QFETCH(QString, fill);
        QFETCH(bool, numeric);
        const Workbook book = read_workbook(m_hand);
        QCOMPARE(book.sheets.size(), size_t(1)); // the chart sheet has no cells
        QCOMPARE(book.sheets[0].name, QStringLiteral("Data"));
        // A cell without content may be missing altogether. The checks below treat a null pointer
        // like an empty cell, so the formula without a result passes either way.
        const SheetCell *cell = book.sheets[0].cell(row, col);
        QCOMPARE(cell ? cell->text : QString(), text);
        QCOMPARE(cell ? cell->bold : false, bold);
        QCOMPARE(cell ? cell->fill : QString(), fill);
        QCOMPARE(cell ? cell->numeric : false, numeric);
        QVERIFY(!render_workbook_html(book, QStringLiteral("hand.xlsx"), DARK)
                     .contains(QStringLiteral("class=\"note\"")));
    }

    void unreadable_files_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message_part");
        QTest::newRow("text file") << "text"
                                   << "別の形式";
        QTest::newRow("empty file") << "empty"
                                    << "別の形式";
        QTest::newRow("old .xls or encrypted") << "ole"
                                               << "古い形式（.xls）";
        QTest::newRow("zip without workbook") << "zip"
                                              << "workbook.xml";
        // A ZIP file keeps its directory at the end, so half a workbook can't be opened as an
        // archive and gets the same message as a text file.
        QTest::newRow("truncated workbook") << "truncated"
                                            << "別の形式";
        // The message has to name the broken part, so that the user can tell a damaged sheet from
        // a file of another kind.
        QTest::newRow("broken sheet XML") << "badxml"
                                          << "xl/worksheets/data.xml";
        QTest::newRow("missing file") << "missing"
                                      << "見つかりません";
        QTest::newRow("folder") << "folder"
                                << "ファイルではありません";
    }
    void unreadable_files()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message_part);
        // Each kind has its own file name, so no row sees what another one left behind. For the
        // missing file nothing is created at this path.
        const QString path = m_dir.filePath(kind + QStringLiteral(".xlsx"));
        if (kind == u"text")
            QVERIFY(write_file(path, "品名,単価\nりんご,100\n"));
        else if (kind == u"empty")
            QVERIFY(write_file(path, {}));
        else if (kind == u"ole")
            QVERIFY(write_file(path, QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0')));
        else if (kind == u"zip")
            QVERIFY(write_zip(path, {{QStringLiteral("readme.txt"), "not a workbook"}}));
        else if (kind == u"truncated") {
            QFile f(m_main);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(write_file(path, f.read(f.size() / 2)));
        } else if (kind == u"badxml")
            QVERIFY(write_zip(path, hand_written_parts("<worksheet><sheetData><row><c><v>1</v></row>")));
        else if (kind == u"folder")
            QVERIFY(QDir(m_dir.path()).mkdir(kind + QStringLiteral(".xlsx")));

        // Only a WorkbookError with the expected wording passes; returning normally reaches QFAIL.
        try {
            render_excel_html(path, DARK);
            QFAIL("no error for a file that is no workbook");
        } catch (const WorkbookError &e) {
            QVERIFY2(e.message().contains(message_part), qPrintable(e.message()));
        }
    }
};

namespace {

const QByteArray ROOT_RELS = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>)xml";

// Has to stay above HAND_SHEET: constants in one file are initialised from top to bottom, and
// HAND_SHEET is built from this one.
const QByteArray MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const QByteArray REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A workbook written by hand, for what a writer library never produces: phonetic runs, inline
// strings, cells without references, a formula never calculated, theme colours, a chart sheet.
QList<std::pair<QString, QByteArray>> hand_written_parts(const QByteArray &sheet_xml)
{
    // The raw string begins with the quote and bracket that close the namespace attribute left
    // open before it. The same joint recurs in the strings, the styles and the sheet.
    const QByteArray workbook = "<workbook xmlns=\"" + MAIN_NS + "\" xmlns:r=\"" + REL_NS + R"xml("><sheets>
<sheet name="Data" sheetId="1" r:id="rId1"/><sheet name="Chart1" sheetId="2" r:id="rId2"/></sheets></workbook>)xml";
    // The sheet's target is absolute and the others are relative to the xl folder, so both forms
    // must resolve: styles.xml means xl/styles.xml. The relationship type is what sets the chart
    // sheet apart from the worksheet.
    const QByteArray rels =
        R"xml(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/data.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet1.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>)xml";
    // Cells refer to these entries by index from 0: A1 uses entry 0 and B1 entry 1.
    const QByteArray strings = "<sst xmlns=\"" + MAIN_NS + R"xml(">
<si><t>東京</t><rPh sb="0" eb="2"><t>トウキョウ</t></rPh><phoneticPr fontId="1"/></si>
<si><r><t>太</t></r><r><rPr><b/></rPr><t xml:space="preserve">字 </t></r></si>
</sst>)xml";
    // A cell's s attribute is an index into cellXfs. The xf under cellStyleXfs must not be
    // counted: it would shift the indexes by one, and B3 with s=1 would lose its date format and
    // read as a plain number. The bold font and red fill under dxfs belong to no cell, and no
    // expected value shows them.
    const QByteArray styles = "<styleSheet xmlns=\"" + MAIN_NS + R"xml(">
<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/></numFmts>
<fonts count="2"><font><sz val="11"/></font><font><b val="0"/></font></fonts>
<fills count="4"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>
<fill><patternFill patternType="solid"><fgColor theme="4"/></patternFill></fill>
<fill><patternFill patternType="solid"><fgColor rgb="00000000"/></patternFill></fill></fills>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0"/></cellStyleXfs>
<cellXfs count="5"><xf numFmtId="0" fontId="0" fillId="0"/><xf numFmtId="164" fontId="0" fillId="0"/>
<xf numFmtId="0" fontId="1" fillId="2"/><xf numFmtId="0" fontId="0" fillId="3"/><xf numFmtId="20" fontId="0" fillId="0"/></cellXfs>
<dxfs count="1"><dxf><font><b/></font><fill><patternFill><fgColor rgb="FFFF0000"/></patternFill></fill></dxf></dxfs>
</styleSheet>)xml";
    return {{QStringLiteral("_rels/.rels"), ROOT_RELS},
            {QStringLiteral("xl/workbook.xml"), workbook},
            {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
            {QStringLiteral("xl/sharedStrings.xml"), strings},
            {QStringLiteral("xl/styles.xml"), styles},
            {QStringLiteral("xl/worksheets/data.xml"), sheet_xml},
            {QStringLiteral("xl/chartsheets/sheet1.xml"), "<chartsheet xmlns=\"" + MAIN_NS + "\"/>"}};
}

// The t attribute decides how a value is read: s is an index into the shared strings, b a boolean,
// e an error text, and without it the value is a number. A3 has a formula but no stored value.
const QByteArray HAND_SHEET = "<worksheet xmlns=\"" + MAIN_NS + R"xml("><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t>インライン</t><rPh><t>いんらいん</t></rPh></is></c></row>
<row><c><v>7</v></c><c t="b"><v>0</v></c><c t="e"><v>#DIV/0!</v></c></row>
<row r="3"><c r="A3"><f>1+1</f></c><c r="B3" s="1"><v>45000.5</v></c><c r="C3" s="2"><v>5</v></c><c r="D3" s="3"><v>1</v></c><c r="E3" s="4"><v>0.5</v></c></row>
</sheetData></worksheet>)xml";

} // namespace

// No window is needed, but QJSEngine requires an application object, which this main creates as a
// QCoreApplication.
QTEST_GUILESS_MAIN(TestExcelViewer)
#include "tst_excel_viewer.moc"
