// The HTML of quotes, invoices and delivery notes, checked through Qt's own rich-text layout
// (the text and tables that QTextDocument makes of it), plus the item-column setting.
#include "documents/pdf_writer.h"
#include "documents/quote_render.h"
#include "errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest/QTest>

using namespace orvane;

namespace {

LineItem line(const QString &name, double sale_price, std::int64_t quantity = 1)
{
    LineItem item;
    item.product_name = name;
    item.sale_price = sale_price;
    item.quantity = quantity;
    return item;
}

QuoteDocument saved_quote(std::vector<LineItem> items)
{
    QuoteDocument doc;
    doc.customer_name = QStringLiteral("山田商事");
    doc.project_name = QStringLiteral("PC入替");
    doc.items = std::move(items);
    doc.created_at = QStringLiteral("2026-10-06T10:00:00");
    doc.quote_id = 12;
    return doc;
}

struct Laid
{
    std::unique_ptr<QTextDocument> doc = std::make_unique<QTextDocument>();
    QStringList lines; // the document's text, one entry per line
    QList<QTextTable *> tables;
    QString text() const { return lines.join(u'\n'); }
};

void collect_tables(QTextFrame *frame, QList<QTextTable *> &out)
{
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child))
            out << table;
        collect_tables(child, out);
    }
}

Laid lay_out(const QString &html)
{
    Laid laid;
    prepare_document(*laid.doc, html);
    laid.lines =
        laid.doc->toPlainText().replace(QChar::Nbsp, u' ').replace(QChar::LineSeparator, u'\n').split(u'\n');
    collect_tables(laid.doc->rootFrame(), laid.tables);
    return laid;
}

QString cell_text(QTextTable *table, int row, int column)
{
    const QTextTableCell cell = table->cellAt(row, column);
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText()
        .replace(QChar::Nbsp, u' ')
        .replace(QChar::ParagraphSeparator, u'\n')
        .replace(QChar::LineSeparator, u'\n');
}

// The table whose header row starts with the first column label.
QTextTable *item_table(const Laid &laid, const QString &first_label = QStringLiteral("品目"))
{
    for (QTextTable *table : laid.tables)
        if (table->rows() > 0 && cell_text(table, 0, 0) == first_label)
            return table;
    return nullptr;
}

Settings with_columns(const QString &json)
{
    return {{QStringLiteral("item_columns"), json}};
}

using Columns = std::vector<ItemColumn>;

} // namespace

Q_DECLARE_METATYPE(Columns)

class TestQuoteRender : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formats_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0");
        QTest::newRow("three digits") << 999.0 << QStringLiteral("999");
        QTest::newRow("thousands") << 1000.0 << QStringLiteral("1,000");
        QTest::newRow("millions") << 1234567.0 << QStringLiteral("1,234,567");
        QTest::newRow("half to even, down") << 2.5 << QStringLiteral("2");
        QTest::newRow("half to even, up") << 3.5 << QStringLiteral("4");
        QTest::newRow("half at thousands") << 1000.5 << QStringLiteral("1,000");
        QTest::newRow("negative") << -1234.0 << QStringLiteral("-1,234");
    }

    void formats()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(format_yen(amount), text);
        QCOMPARE(format_document_date(QDate(2026, 3, 5)), QStringLiteral("2026年03月05日"));
    }

    void item_columns_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<Columns>("expected");
        const Columns defaults = default_item_columns();
        QTest::newRow("empty") << QString() << defaults;
        QTest::newRow("not json") << QStringLiteral("[{key:") << defaults;
        QTest::newRow("not an array") << QStringLiteral("{\"key\":\"quantity\"}") << defaults;
        QTest::newRow("entry not an object")
            << QStringLiteral("[\"product_name\",{\"key\":\"quantity\"},{\"key\":\"sale_price\"},"
                              "{\"key\":\"line_total\"}]")
            << defaults;
        QTest::newRow("key missing") << QStringLiteral("[{\"key\":\"product_name\"},{\"label\":\"数\"},"
                                                       "{\"key\":\"sale_price\"},{\"key\":\"line_total\"}]")
                                     << defaults;
        QTest::newRow("unknown key") << QStringLiteral("[{\"key\":\"product_name\"},{\"key\":\"quantity\"},"
                                                       "{\"key\":\"sale_price\"},{\"key\":\"line_total\"},"
                                                       "{\"key\":\"memo\"}]")
                                     << defaults;
        QTest::newRow("line_total lacking") << QStringLiteral("[{\"key\":\"product_name\",\"label\":\"A\"},"
                                                              "{\"key\":\"quantity\",\"label\":\"B\"},"
                                                              "{\"key\":\"sale_price\",\"label\":\"C\"}]")
                                            << defaults;
        QTest::newRow("reordered, labels as text")
            << QStringLiteral(
                   "[{\"key\":\"line_total\",\"label\":\"金額(円)\"},{\"key\":\"quantity\",\"label\":5},"
                   "{\"key\":\"product_name\"},{\"key\":\"sale_price\",\"label\":\"単価\"}]")
            << Columns{{QStringLiteral("line_total"), QStringLiteral("金額(円)")},
                       {QStringLiteral("quantity"), QStringLiteral("5")},
                       {QStringLiteral("product_name"), QString()},
                       {QStringLiteral("sale_price"), QStringLiteral("単価")}};
        QTest::newRow("a key twice")
            << QStringLiteral(
                   "[{\"key\":\"product_name\",\"label\":\"品名\"},{\"key\":\"quantity\",\"label\":\"数\"},"
                   "{\"key\":\"sale_price\",\"label\":\"単価\"},{\"key\":\"line_total\",\"label\":\"計\"},"
                   "{\"key\":\"line_total\",\"label\":\"再掲\"}]")
            << Columns{{QStringLiteral("product_name"), QStringLiteral("品名")},
                       {QStringLiteral("quantity"), QStringLiteral("数")},
                       {QStringLiteral("sale_price"), QStringLiteral("単価")},
                       {QStringLiteral("line_total"), QStringLiteral("計")},
                       {QStringLiteral("line_total"), QStringLiteral("再掲")}};
    }

    void item_columns()
    {
        QFETCH(QString, json);
        QFETCH(Columns, expected);
        QCOMPARE(get_item_columns(with_columns(json)), expected);
    }

    void custom_columns_are_rendered()
    {
        const Settings settings = with_columns(QStringLiteral(
            "[{\"key\":\"line_total\",\"label\":\"<金額>\"},{\"key\":\"product_name\",\"label\":\"品名\"},"
            "{\"key\":\"quantity\",\"label\":\"数\"},{\"key\":\"sale_price\",\"label\":\"単価\"}]"));
        const Laid laid =
            lay_out(render_quote_html(saved_quote({line(QStringLiteral("保守"), 1500, 3)}), settings));
        QTextTable *table = item_table(laid, QStringLiteral("<金額>"));
        QVERIFY(table);
        QCOMPARE(table->columns(), 4);
        QCOMPARE(cell_text(table, 1, 0), QStringLiteral("4,500"));
        QCOMPARE(cell_text(table, 1, 1), QStringLiteral("保守"));
        QCOMPARE(cell_text(table, 1, 2), QStringLiteral("3個"));
        QCOMPARE(cell_text(table, 1, 3), QStringLiteral("1,500"));
    }

    void labels_by_document_type_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("quote") << DOCUMENT_TYPE_QUOTE
                               << QStringList{QStringLiteral("見 積 書"),
                                              QStringLiteral("見積書番号: 20261006-12"),
                                              QStringLiteral("2026年10月06日"),
                                              QStringLiteral("お見積金額"),
                                              QStringLiteral("有効期限：2026年11月05日"),
                                              QStringLiteral("下記のとおりお見積申し上げます。")};
        QTest::newRow("invoice") << DOCUMENT_TYPE_INVOICE
                                 << QStringList{QStringLiteral("請 求 書"),
                                                QStringLiteral("請求書番号: 20261020-12"),
                                                QStringLiteral("2026年10月20日"),
                                                QStringLiteral("ご請求金額"),
                                                QStringLiteral("お支払期限：2026年11月19日"),
                                                QStringLiteral("下記のとおりご請求申し上げます。")};
        QTest::newRow("delivery note") << DOCUMENT_TYPE_DELIVERY_NOTE
                                       << QStringList{QStringLiteral("納 品 書"),
                                                      QStringLiteral("納品書番号: 20261020-12"),
                                                      QStringLiteral("2026年10月20日"),
                                                      QStringLiteral("合計金額"),
                                                      QStringLiteral("納品日：2026年10月20日"),
                                                      QStringLiteral("下記のとおり納品いたしました。")};
        QTest::newRow("other type renders as a quote")
            << QStringLiteral("注文書")
            << QStringList{QStringLiteral("見 積 書"), QStringLiteral("見積書番号: 20261006-12")};
    }

    void labels_by_document_type()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, lines);
        QuoteDocument doc = saved_quote({line(QStringLiteral("作業"), 1000)});
        doc.document_type = type;
        doc.issued_at = QStringLiteral("2026-10-20T09:00:00");
        const Laid laid = lay_out(render_quote_html(doc, {}));
        for (const QString &want : lines)
            QVERIFY2(laid.lines.contains(want), qPrintable(want + QStringLiteral(" not in\n") + laid.text()));
        // The number is on the second line of the top-right block, right under the date.
        QCOMPARE(laid.lines.at(0), lines.size() > 2 ? lines.at(2) : QStringLiteral("2026年10月06日"));
    }

    void item_rows_data()
    {
        QTest::addColumn<int>("line_count");
        QTest::addColumn<int>("rows"); // header included
        QTest::newRow("two lines fill up to five rows") << 2 << 6;
        QTest::newRow("five lines") << 5 << 6;
        QTest::newRow("seven lines, no empty rows") << 7 << 8;
    }

    void item_rows()
    {
        QFETCH(int, line_count);
        QFETCH(int, rows);
        std::vector<LineItem> items;
        for (int i = 0; i < line_count; ++i)
            items.push_back(line(QStringLiteral("品%1").arg(i), 100, 2));
        const Laid laid = lay_out(render_quote_html(saved_quote(items), {}));
        QTextTable *table = item_table(laid);
        QVERIFY(table);
        QCOMPARE(table->rows(), rows);
        QCOMPARE(cell_text(table, line_count, 0), QStringLiteral("品%1").arg(line_count - 1));
        for (int row = line_count + 1; row < rows; ++row)
            for (int c = 0; c < 4; ++c)
                QCOMPARE(cell_text(table, row, c), QStringLiteral(" "));
    }

    void no_lines()
    {
        const Laid laid = lay_out(render_quote_html(saved_quote({}), {}));
        QTextTable *table = item_table(laid);
        QVERIFY(table);
        QCOMPARE(table->rows(), 2);
        QCOMPARE(table->cellAt(1, 0).columnSpan(), 4);
        QCOMPARE(cell_text(table, 1, 0), QStringLiteral("明細がまだありません"));
        QCOMPARE(table->cellAt(1, 0).format().foreground().color(), QColor(QStringLiteral("#888888")));
        QVERIFY(laid.lines.contains(QStringLiteral("￥0")));
        QVERIFY(laid.lines.contains(QStringLiteral("合計")));
    }

    void amounts()
    {
        // A tax-included line of 1,100 yen shows 1,000 without tax; with the 333-yen line the
        // subtotal is 2,333, the tax 233 (half to even of 233.3) and the total 2,566.
        LineItem included = line(QStringLiteral("込み"), 1100, 2);
        included.tax_included = true;
        included.unit = QString();
        const Laid laid =
            lay_out(render_quote_html(saved_quote({included, line(QStringLiteral("外"), 333)}), {}));
        QTextTable *table = item_table(laid);
        QVERIFY(table);
        QCOMPARE(cell_text(table, 1, 1), QStringLiteral("2個"));
        QCOMPARE(cell_text(table, 1, 2), QStringLiteral("1,000"));
        QCOMPARE(cell_text(table, 1, 3), QStringLiteral("2,000"));
        const QString text = laid.text();
        QVERIFY(text.contains(QStringLiteral("小計（税抜）\n2,333")));
        QVERIFY(text.contains(QStringLiteral("消費税（10%）\n233")));
        QVERIFY(text.contains(QStringLiteral("合計\n2,566")));
        QVERIFY(text.contains(QStringLiteral("10%対象\n2,333\n消費税\n233")));
        QVERIFY(text.contains(QStringLiteral("8%対象\n0\n消費税\n0")));
        QVERIFY(laid.lines.contains(QStringLiteral("￥2,566")));

        QuoteDocument rounded = saved_quote({line(QStringLiteral("端数"), 1005)});
        rounded.tax_rounding = QStringLiteral("round");
        QVERIFY(lay_out(render_quote_html(rounded, {})).lines.contains(QStringLiteral("￥1,106")));
    }

    void unsaved_invoice_shows_placeholder_number()
    {
        QuoteDocument doc = saved_quote({line(QStringLiteral("作業"), 1000)});
        doc.document_type = DOCUMENT_TYPE_INVOICE;
        doc.issued_at.clear();
        const Laid laid = lay_out(render_quote_html(doc, {}));
        QCOMPARE(laid.lines.at(0), format_document_date(QDate::currentDate()));
        QCOMPARE(laid.lines.at(1), QStringLiteral("請求書番号: (未保存)"));
        QVERIFY(laid.lines.contains(QStringLiteral("お支払期限：") +
                                    format_document_date(QDate::currentDate().addDays(30))));
    }

    void delivery_date_data()
    {
        QTest::addColumn<QString>("delivery_date");
        QTest::addColumn<QString>("shown");
        QTest::newRow("given") << QStringLiteral("2026-03-05") << QStringLiteral("2026年03月05日");
        QTest::newRow("date-time") << QStringLiteral("2026-03-05T12:00:00")
                                   << QStringLiteral("2026年03月05日");
        QTest::newRow("empty: issue date") << QString() << QStringLiteral("2026年10月20日");
        QTest::newRow("unreadable: issue date")
            << QStringLiteral("2026-13-05") << QStringLiteral("2026年10月20日");
    }

    void delivery_date()
    {
        QFETCH(QString, delivery_date);
        QFETCH(QString, shown);
        QuoteDocument doc = saved_quote({line(QStringLiteral("作業"), 1000)});
        doc.document_type = DOCUMENT_TYPE_DELIVERY_NOTE;
        doc.issued_at = QStringLiteral("2026-10-20");
        doc.deadline = QStringLiteral("2026-12-31");
        doc.delivery_date = delivery_date;
        const Laid laid = lay_out(render_quote_html(doc, {}));
        QCOMPARE(laid.lines.at(0), shown);
        QVERIFY(laid.lines.contains(QStringLiteral("納品日：") + shown));
        QVERIFY(laid.lines.contains(QStringLiteral("納品書番号: 20261020-12")));
    }

    void deadline()
    {
        QuoteDocument doc = saved_quote({line(QStringLiteral("作業"), 1000)});
        doc.deadline = QStringLiteral("2026-12-24");
        QVERIFY(
            lay_out(render_quote_html(doc, {})).lines.contains(QStringLiteral("有効期限：2026年12月24日")));
        doc.deadline = QStringLiteral("2026-13-24");
        QVERIFY(
            lay_out(render_quote_html(doc, {})).lines.contains(QStringLiteral("有効期限：2026年11月05日")));
    }

    void bank_block()
    {
        Settings settings{{QStringLiteral("bank_branch"), QStringLiteral("本店")},
                          {QStringLiteral("account_number"), QStringLiteral("7654321")},
                          {QStringLiteral("account_holder"), QStringLiteral("ヤマダ")}};
        QuoteDocument doc = saved_quote({line(QStringLiteral("作業"), 1000)});
        doc.document_type = DOCUMENT_TYPE_INVOICE;
        doc.issued_at = QStringLiteral("2026-10-20");
        QVERIFY(!render_quote_html(doc, settings).contains(QStringLiteral("お振込先")));

        settings[QStringLiteral("bank_name")] = QStringLiteral("三井住友銀行");
        const Laid laid = lay_out(render_quote_html(doc, settings));
        const qsizetype heading = laid.lines.indexOf(QStringLiteral("お振込先"));
        QVERIFY(heading >= 0);
        QCOMPARE(laid.lines.value(heading + 1), QStringLiteral("三井住友銀行 本店 7654321　名義: ヤマダ"));

        doc.document_type = DOCUMENT_TYPE_QUOTE;
        QVERIFY(!render_quote_html(doc, settings).contains(QStringLiteral("お振込先")));
    }

    void record_texts_are_escaped()
    {
        QuoteDocument doc = saved_quote({line(QStringLiteral("<b>ケース</b> & \"ファン\""), 500)});
        doc.items[0].product_detail = QStringLiteral("1行目<br>\n2行目");
        doc.items[0].unit = QStringLiteral("<式>");
        doc.customer_name = QStringLiteral("<script>alert(1)</script>");
        doc.honorific = QStringLiteral("様&");
        doc.project_name = QStringLiteral("A&amp;B");
        doc.notes = QStringLiteral("<i>注意</i>\r\n次の行");
        const Settings settings{{QStringLiteral("company_name"), QStringLiteral("<会社>")},
                                {QStringLiteral("company_address"), QStringLiteral("東京&　本社\n<大阪>\n")}};
        const QString html = render_quote_html(doc, settings);
        QVERIFY(!html.contains(QStringLiteral("<script>")));
        QVERIFY(!html.contains(QStringLiteral("<b>ケース")));

        const Laid laid = lay_out(html);
        QTextTable *table = item_table(laid);
        QVERIFY(table);
        QCOMPARE(cell_text(table, 1, 0), QStringLiteral("<b>ケース</b> & \"ファン\"\n1行目<br>\n2行目"));
        QCOMPARE(cell_text(table, 1, 1), QStringLiteral("1<式>"));
        for (const QString &want :
             {QStringLiteral("<script>alert(1)</script> 様&"), QStringLiteral("件名：A&amp;B"),
              QStringLiteral("<i>注意</i>"), QStringLiteral("次の行"), QStringLiteral("<会社>"),
              QStringLiteral("東京&　本社"), QStringLiteral("<大阪>")})
            QVERIFY2(laid.lines.contains(want), qPrintable(want));
    }

    void company_block()
    {
        Settings settings{
            {QStringLiteral("representative_name"), QStringLiteral("代表 山田太郎")},
            {QStringLiteral("company_address"), QStringLiteral("〒100-0001\r\n東京都千代田区1-1")},
            {QStringLiteral("company_phone"), QStringLiteral("03-0000-0000")},
            {QStringLiteral("company_email"), QStringLiteral("a@example.jp")},
            {QStringLiteral("invoice_registration_number"), QStringLiteral("T1234567890123")}};
        const QString html = render_quote_html(saved_quote({}), settings);
        // An empty company name still takes the first line of the block.
        QVERIFY(html.contains(
            QStringLiteral("<div style=\"font-size:12px; margin-bottom:4px;\"></div>"
                           "<div style=\"font-size:12px; margin-bottom:4px;\">代表 山田太郎</div>")));
        const Laid laid = lay_out(html);
        const QStringList block{
            QStringLiteral("代表 山田太郎"),     QStringLiteral("〒100-0001"),
            QStringLiteral("東京都千代田区1-1"), QStringLiteral("TEL:03-0000-0000"),
            QStringLiteral("a@example.jp"),      QStringLiteral("登録番号: T1234567890123")};
        const qsizetype first = laid.lines.indexOf(block.first());
        QVERIFY(first > 0);
        QCOMPARE(laid.lines.at(first - 1), QString());
        QCOMPARE(laid.lines.mid(first, block.size()), block);
    }

    void seal_image_data()
    {
        QTest::addColumn<QString>("file_name");
        QTest::addColumn<QString>("type");
        QTest::newRow("png") << QStringLiteral("seal.png") << QStringLiteral("png");
        QTest::newRow("upper-case JPG") << QStringLiteral("seal.JPG") << QStringLiteral("jpeg");
        QTest::newRow("jpeg") << QStringLiteral("seal.jpeg") << QStringLiteral("jpeg");
        QTest::newRow("no extension") << QStringLiteral("seal") << QStringLiteral("png");
    }

    void seal_image()
    {
        QFETCH(QString, file_name);
        QFETCH(QString, type);
        QTemporaryDir dir;
        const QString path = dir.filePath(file_name);
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path, type == u"png" ? "PNG" : "JPEG"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString data_url = QStringLiteral("data:image/") + type + QStringLiteral(";base64,") +
                                 QString::fromLatin1(file.readAll().toBase64());

        const QString html = render_quote_html(saved_quote({}), {{QStringLiteral("seal_image_path"), path}});
        QVERIFY(
            html.contains(QStringLiteral("<img src=\"") + data_url + QStringLiteral("\" height=\"64\">")));
        // Qt resolves the data URL itself: the laid-out document holds the decoded image.
        const Laid laid = lay_out(html);
        const QVariant resource = laid.doc->resource(QTextDocument::ImageResource, QUrl(data_url));
        QVERIFY(resource.isValid());
    }

    void seal_image_missing_or_unreadable()
    {
        QTemporaryDir dir;
        const QString missing = render_quote_html(
            saved_quote({}), {{QStringLiteral("seal_image_path"), dir.filePath(QStringLiteral("x.png"))}});
        QVERIFY(!missing.contains(QStringLiteral("<img")));
        // A folder exists but is no readable file: the failure is reported, not printed as nothing.
        QVERIFY_THROWS_EXCEPTION(
            Error, render_quote_html(saved_quote({}), {{QStringLiteral("seal_image_path"), dir.path()}}));
    }

    void unreadable_number_date_fails()
    {
        QuoteDocument doc = saved_quote({});
        doc.created_at = QStringLiteral("6. Oktober");
        QVERIFY_THROWS_EXCEPTION(ValueError, render_quote_html(doc, {}));
    }

    void stored_record_becomes_document()
    {
        Quote quote;
        quote.id = 7;
        quote.customer_name = QStringLiteral("客");
        quote.document_type = DOCUMENT_TYPE_INVOICE;
        quote.created_at = QStringLiteral("2026-01-01T00:00:00");
        quote.issued_at = QStringLiteral("2026-02-01T00:00:00");
        quote.validity_date = QStringLiteral("2026-01-31");
        quote.due_date = QStringLiteral("2026-02-28");
        quote.tax_rounding = QStringLiteral("floor");
        quote.items = {line(QStringLiteral("a"), 1)};

        const QuoteDocument invoice = quote_document(quote);
        QCOMPARE(invoice.document_type, DOCUMENT_TYPE_INVOICE);
        QCOMPARE(invoice.deadline, QStringLiteral("2026-02-28"));
        QCOMPARE(invoice.issued_at, QStringLiteral("2026-02-01T00:00:00"));
        QCOMPARE(invoice.quote_id, std::optional<std::int64_t>(7));
        QCOMPARE(invoice.tax_rounding, TaxRounding(QStringLiteral("floor")));
        QCOMPARE(invoice.items.size(), std::size_t(1));

        const QuoteDocument note = quote_document(quote, DOCUMENT_TYPE_DELIVERY_NOTE,
                                                  QStringLiteral("2026-02-03"), std::vector<LineItem>{});
        QCOMPARE(note.document_type, DOCUMENT_TYPE_DELIVERY_NOTE);
        QCOMPARE(note.deadline, QStringLiteral("2026-01-31"));
        QCOMPARE(note.delivery_date, QStringLiteral("2026-02-03"));
        QVERIFY(note.items.empty());
    }

    void style_stays_in_rich_text_subset()
    {
        const QString html = render_quote_html(saved_quote({line(QStringLiteral("a"), 1)}), {});
        for (const QString &banned : {QStringLiteral("<style"), QStringLiteral("class="),
                                      QStringLiteral("<script"), QStringLiteral("<link")})
            QVERIFY2(!html.contains(banned), qPrintable(banned));
        QVERIFY(html.startsWith(
            QStringLiteral("<div style=\"font-family:'BIZ UDPGothic', 'BIZ UDGothic', sans-serif;")));
        const Laid laid = lay_out(html);
        const QTextCharFormat title =
            laid.doc->findBlockByLineNumber(laid.lines.indexOf(QStringLiteral("見 積 書"))).charFormat();
        QCOMPARE(title.fontFamilies().toStringList().value(0), QStringLiteral("BIZ UDPGothic"));
    }
};

QTEST_MAIN(TestQuoteRender)
#include "tst_quote_render.moc"
