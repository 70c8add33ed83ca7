// PDFs of real documents, read back with poppler's pdftotext and pdfinfo: the characters must come
// out exactly as written (no normalisation), and a fax cover adds exactly one page.
#include "documents/fax_cover.h"
#include "documents/page_fit.h"
#include "documents/pdf_writer.h"
#include "documents/quote_render.h"
#include "db/database.h"
#include "errors.h"
#include "testutil.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest/QTest>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace orvane;

namespace {

Settings company_settings()
{
    Settings s;
    s[QStringLiteral("company_name")] = QStringLiteral("株式会社オルヴェイン商会");
    s[QStringLiteral("representative_name")] = QStringLiteral("代表取締役 見城 月子");
    s[QStringLiteral("company_address")] = QStringLiteral("〒150-0001\n東京都渋谷区神宮前1-2-3 見晴ビル4F");
    s[QStringLiteral("company_phone")] = QStringLiteral("03-1234-5678");
    s[QStringLiteral("company_email")] = QStringLiteral("info@orvane.example.jp");
    s[QStringLiteral("invoice_registration_number")] = QStringLiteral("T1234567890123");
    s[QStringLiteral("bank_name")] = QStringLiteral("みずほ銀行");
    s[QStringLiteral("bank_branch")] = QStringLiteral("渋谷支店");
    s[QStringLiteral("account_type")] = QStringLiteral("普通");
    s[QStringLiteral("account_number")] = QStringLiteral("1234567");
    s[QStringLiteral("account_holder")] = QStringLiteral("カ）オルヴェインショウカイ");
    return s;
}

LineItem line(const QString &name, double sale_price, std::int64_t quantity,
              const QString &unit = QStringLiteral("個"))
{
    LineItem item;
    item.product_name = name;
    item.sale_price = sale_price;
    item.unit_price = sale_price * 0.8;
    item.quantity = quantity;
    item.unit = unit;
    return item;
}

// Subtotal 12,300 + 800 × 2 = 13,900; tax 1,390; total 15,290.
QuoteDocument sample_document(const QString &type)
{
    QuoteDocument doc;
    doc.customer_name = QStringLiteral("山田商事株式会社");
    doc.project_name = QStringLiteral("事務所PC入替（月次保守）");
    doc.items = {line(QStringLiteral("ノートPC 見積用モデル"), 12300, 1, QStringLiteral("台")),
                 line(QStringLiteral("LANケーブル 3m"), 800, 2, QStringLiteral("本"))};
    doc.items[0].product_detail = QStringLiteral("メモリ16GB／SSD512GB");
    doc.created_at = QStringLiteral("2026-10-06T10:00:00");
    doc.issued_at = QStringLiteral("2026-10-20T09:30:00");
    doc.quote_id = 12;
    doc.document_type = type;
    doc.deadline = QStringLiteral("2026-11-30");
    doc.delivery_date = QStringLiteral("2026-10-25");
    return doc;
}

QString run_tool(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString pdf_text(const QString &path)
{
    // -raw keeps the order in which the text was laid out, so each block comes out as its lines.
    return run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"),
                                                  QStringLiteral("UTF-8"), path, QStringLiteral("-")});
}

int pdf_pages(const QString &path)
{
    const QString info = run_tool(QStringLiteral("pdfinfo"), {path});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// One word of `pdftotext -bbox`, in points from the page's top left corner.
struct WordBox
{
    int page = 0;
    double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    QString text;
};

struct PageBoxes
{
    double width = 0, height = 0;
    QList<WordBox> words;
};

QList<PageBoxes> pdf_word_boxes(const QString &path)
{
    const QString html =
        run_tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                               QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    const QRegularExpression item(QStringLiteral(
        R"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<PageBoxes> pages;
    for (const QRegularExpressionMatch &m : item.globalMatch(html)) {
        if (!m.captured(1).isEmpty()) {
            pages.append({m.captured(1).toDouble(), m.captured(2).toDouble(), {}});
        } else if (!pages.isEmpty()) {
            pages.last().words.append({int(pages.size()), m.captured(3).toDouble(), m.captured(4).toDouble(),
                                       m.captured(5).toDouble(), m.captured(6).toDouble(), m.captured(7)});
        }
    }
    return pages;
}

// The text of each page: pdftotext ends every page with a form feed.
QStringList pdf_page_texts(const QString &path)
{
    QStringList pages = pdf_text(path).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QStringList text_lines(const QString &text)
{
    QStringList lines;
    for (const QString &l : text.split(u'\n'))
        if (!l.trimmed().isEmpty())
            lines << l.trimmed();
    return lines;
}

} // namespace

class TestPdfWriter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
            QFAIL("pdftotext and pdfinfo (poppler-utils) are needed to read the PDFs back");
    }

    void page_is_a4_at_96_dpi()
    {
        // A4 is 793.7 × 1122.5 px at 96 dpi; the 15 mm margins take 57 px on each side.
        QCOMPARE(pdf_page_size(), QSizeF(679, 1009));
        QCOMPARE(pdf_page_layout().fullRectPixels(PDF_RESOLUTION_DPI).size(), QSize(793, 1123));
    }

    // Office printers cannot print the outer few millimetres of a sheet: every word of every
    // document, and of a fax cover in front of one, keeps the margin from all four edges; and no
    // two lines of text overlap (the date block, 備考 and the cover's sender lines once did).
    void text_keeps_the_margins_and_lines_do_not_touch()
    {
        QuoteDocument doc = sample_document(DOCUMENT_TYPE_INVOICE);
        doc.notes = QStringLiteral("納品は平日10時〜17時\n搬入経路：裏口から\n据付は別途お見積り");
        const QString body = render_quote_html(doc, company_settings());
        FaxCoverInput cover;
        cover.customer_name = doc.customer_name;
        cover.project_name = doc.project_name;
        cover.document_type = DOCUMENT_TYPE_INVOICE;
        cover.quote_number = QStringLiteral("20261020-12");
        cover.total = QStringLiteral("15,290円");
        cover.contact_name = QStringLiteral("経理部 佐藤様");
        cover.fax_number = QStringLiteral("03-9876-5432");
        cover.page_width_px = qRound(pdf_page_size().width());
        const QString faxed = path(QStringLiteral("margins_faxed.pdf"));
        write_pdf(fax_covered_html(body, cover, company_settings()), faxed);
        QCOMPARE(pdf_pages(faxed), 2);
        QList<PageBoxes> pages = pdf_word_boxes(faxed);
        for (const QString &type : {DOCUMENT_TYPE_QUOTE, DOCUMENT_TYPE_DELIVERY_NOTE}) {
            const QString file = path(QStringLiteral("margins_%1.pdf").arg(type));
            write_pdf(render_quote_html(sample_document(type), company_settings()), file);
            QCOMPARE(pdf_pages(file), 1);
            pages += pdf_word_boxes(file);
        }
        QCOMPARE(pages.size(), 4);

        const double margin = DOCUMENT_MARGIN_MM / 25.4 * 72; // in points
        QVERIFY(margin >= 15 / 25.4 * 72 - 0.01);
        double closest = 1e9;
        double smallest_gap = 1e9; // between two lines, in heights of the upper line
        for (const PageBoxes &page : std::as_const(pages)) {
            QVERIFY(page.words.size() > 20);
            for (const WordBox &w : page.words) {
                closest = std::min({closest, w.x_min, w.y_min, page.width - w.x_max, page.height - w.y_max});
                QVERIFY2(w.x_min >= margin && w.y_min >= margin && w.x_max <= page.width - margin &&
                             w.y_max <= page.height - margin,
                         qPrintable(QStringLiteral("「%1」 at %2,%3–%4,%5 pt")
                                        .arg(w.text)
                                        .arg(w.x_min)
                                        .arg(w.y_min)
                                        .arg(w.x_max)
                                        .arg(w.y_max)));
            }
            // Two words one above the other (their columns overlap) must not share any height.
            for (const WordBox &a : page.words) {
                for (const WordBox &b : page.words) {
                    if (&a == &b || a.y_min >= b.y_min || a.x_max <= b.x_min || b.x_max <= a.x_min)
                        continue;
                    // At the font's own line height the boxes meet exactly (a gap of 0).
                    const double gap = b.y_min - a.y_max;
                    smallest_gap = std::min(smallest_gap, gap / (a.y_max - a.y_min));
                    QVERIFY2(gap >= 0.15 * (a.y_max - a.y_min),
                             qPrintable(QStringLiteral("「%1」 (%2–%3 pt) touches 「%4」 (%5–%6 pt)")
                                            .arg(a.text)
                                            .arg(a.y_min)
                                            .arg(a.y_max)
                                            .arg(b.text)
                                            .arg(b.y_min)
                                            .arg(b.y_max)));
                }
            }
        }
        qInfo("closest text to a paper edge: %.1f mm; smallest gap between lines: %.2f em",
              closest / 72 * 25.4, smallest_gap);
    }

    // Every expected text is a whole line of the PDF's text. Spaces are not glyphs in the PDF:
    // pdftotext writes each gap as one ASCII space, also where a full-width space was printed.
    void documents_read_back_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("expected");
        const QStringList common{QStringLiteral("山田商事株式会社 御中"),
                                 QStringLiteral("件名：事務所PC入替（月次保守）"),
                                 QStringLiteral("￥15,290"),
                                 QStringLiteral("品目 数量 単価 金額"),
                                 QStringLiteral("ノートPC 見積用モデル"),
                                 QStringLiteral("メモリ16GB／SSD512GB"),
                                 QStringLiteral("1台 12,300 12,300"),
                                 QStringLiteral("LANケーブル 3m 2本 800 1,600"),
                                 QStringLiteral("小計（税抜） 13,900"),
                                 QStringLiteral("消費税（10%） 1,390"),
                                 QStringLiteral("合計 15,290"),
                                 QStringLiteral("10%対象 13,900 消費税 1,390"),
                                 QStringLiteral("8%対象 0 消費税 0")};
        QTest::newRow("quote") << DOCUMENT_TYPE_QUOTE
                               << common + QStringList{QStringLiteral("見 積 書"),
                                                       QStringLiteral("2026年10月06日"),
                                                       QStringLiteral("見積書番号: 20261006-12"),
                                                       QStringLiteral("お見積金額"),
                                                       QStringLiteral("有効期限：2026年11月30日"),
                                                       QStringLiteral("下記のとおりお見積申し上げます。")};
        QTest::newRow("invoice") << DOCUMENT_TYPE_INVOICE
                                 << common +
                                        QStringList{QStringLiteral("請 求 書"),
                                                    QStringLiteral("2026年10月20日"),
                                                    QStringLiteral("請求書番号: 20261020-12"),
                                                    QStringLiteral("ご請求金額"),
                                                    QStringLiteral("お支払期限：2026年11月30日"),
                                                    QStringLiteral("下記のとおりご請求申し上げます。"),
                                                    QStringLiteral("お振込先"),
                                                    QStringLiteral("みずほ銀行 渋谷支店 普通 1234567 名義: "
                                                                   "カ）オルヴェインショウカイ")};
        QTest::newRow("delivery note")
            << DOCUMENT_TYPE_DELIVERY_NOTE
            << common + QStringList{QStringLiteral("納 品 書"),
                                    QStringLiteral("2026年10月25日"),
                                    QStringLiteral("納品書番号: 20261020-12"),
                                    QStringLiteral("合計金額"),
                                    QStringLiteral("納品日：2026年10月25日"),
                                    QStringLiteral("下記のとおり納品いたしました。")};
    }

    void documents_read_back()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, expected);
        const QString file =
            path(QStringLiteral("doc_%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag())));
        write_pdf(render_quote_html(sample_document(type), company_settings()), file);
        QCOMPARE(pdf_pages(file), 1);

        const QString text = pdf_text(file);
        const QStringList lines = text_lines(text);
        for (const QString &want : expected)
            QVERIFY2(lines.contains(want),
                     qPrintable(QStringLiteral("missing line: ") + want + u'\n' + text));

        // The company block, line by line and in order, exactly as stored.
        const QStringList company{QStringLiteral("株式会社オルヴェイン商会"),
                                  QStringLiteral("代表取締役 見城 月子"),
                                  QStringLiteral("〒150-0001"),
                                  QStringLiteral("東京都渋谷区神宮前1-2-3 見晴ビル4F"),
                                  QStringLiteral("TEL:03-1234-5678"),
                                  QStringLiteral("info@orvane.example.jp"),
                                  QStringLiteral("登録番号: T1234567890123")};
        const qsizetype first = lines.indexOf(company.first());
        QVERIFY2(first >= 0, qPrintable(text));
        QCOMPARE(lines.mid(first, company.size()), company);

        // Kanji such as 見 and 月 must not have become Kangxi radicals (U+2F00–U+2FDF).
        for (const QChar c : text)
            QVERIFY2(c.unicode() < 0x2F00 || c.unicode() > 0x2FDF,
                     qPrintable(QStringLiteral("radical U+%1 in the PDF text").arg(c.unicode(), 4, 16)));
        if (type != DOCUMENT_TYPE_INVOICE)
            QVERIFY(!text.contains(QStringLiteral("お振込先")));
    }

    void two_rate_invoice_reads_back()
    {
        // 10 %: 13,900 → 1,390; 8 %: 1,500 × 2 = 3,000 → 240; each rate's tax once, in its row.
        QuoteDocument doc = sample_document(DOCUMENT_TYPE_INVOICE);
        LineItem coffee = line(QStringLiteral("コーヒー豆 200g"), 1500, 2, QStringLiteral("袋"));
        coffee.tax_class = TaxClass::Reduced;
        doc.items.push_back(coffee);
        const QString file = path(QStringLiteral("two_rates.pdf"));
        write_pdf(render_quote_html(doc, company_settings()), file);
        const QString text = pdf_text(file);
        const QStringList lines = text_lines(text);
        for (const QString &want :
             {QStringLiteral("￥18,530"), QStringLiteral("LANケーブル 3m 2本 800 1,600"),
              QStringLiteral("コーヒー豆 200g※ 2袋 1,500 3,000"), QStringLiteral("※印は軽減税率（8%）対象"),
              QStringLiteral("小計（税抜） 16,900"), QStringLiteral("消費税 1,630"),
              QStringLiteral("合計 18,530"), QStringLiteral("10%対象 13,900 消費税 1,390"),
              QStringLiteral("8%対象 3,000 消費税 240")})
            QVERIFY2(lines.contains(want),
                     qPrintable(QStringLiteral("missing line: ") + want + u'\n' + text));
        QCOMPARE(text.count(QStringLiteral("※")), 2);
        QVERIFY(!text.contains(QStringLiteral("消費税（10%）")));
    }

    void previous_version_documents_print_as_before_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("delivery_date");
        QTest::newRow("quote_1") << 1LL << QString() << QString();
        QTest::newRow("invoice_2") << 2LL << QString() << QString();
        QTest::newRow("delivery_2") << 2LL << DOCUMENT_TYPE_DELIVERY_NOTE << QStringLiteral("2025-06-18");
        QTest::newRow("invoice_3") << 3LL << QString() << QString();
    }

    void previous_version_documents_print_as_before()
    {
        // A database written by the version before tax classes (its dump), and the text of the PDFs
        // that version printed from it: upgraded, the documents must print the same characters.
        QFETCH(qint64, id);
        QFETCH(QString, type);
        QFETCH(QString, delivery_date);
        const QString fixtures = QStringLiteral(ORVANE_TEST_SOURCE_DIR "/core/fixtures/previous_documents/");
        test::Sandbox sandbox;
        {
            QFile dump(fixtures + QStringLiteral("documents.sql"));
            QVERIFY(dump.open(QIODevice::ReadOnly));
            SQLite::Database db(config::db_path().toStdString(),
                                SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec(dump.readAll().toStdString());
            QCOMPARE(db.execAndGet(
                           "SELECT COUNT(*) FROM pragma_table_info('quote_items') WHERE name = 'tax_class'")
                         .getInt(),
                     0);
        }
        init_db();
        std::optional<Quote> quote = get_quote(id);
        QVERIFY(quote);
        quote->items = list_quote_items(id);
        const QString file =
            path(QStringLiteral("previous_%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag())));
        write_pdf(render_quote_html(quote_document(*quote, type, delivery_date)), file);
        QFile expected(fixtures + QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".txt"));
        QVERIFY(expected.open(QIODevice::ReadOnly));
        QCOMPARE(pdf_text(file), QString::fromUtf8(expected.readAll()));
    }

    // Up to fifteen lines with a two-line note fit one A4 page; past that, whatever the count, the
    // last page holds lines as well as the totals and the note, and every line is printed once.
    void lines_and_totals_share_the_last_page_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("quote") << DOCUMENT_TYPE_QUOTE;
        QTest::newRow("invoice with bank") << DOCUMENT_TYPE_INVOICE;
    }
    void lines_and_totals_share_the_last_page()
    {
        QFETCH(QString, type);
        int carried_over = 0;
        for (int count = 1; count <= 40; ++count) {
            QuoteDocument doc = sample_document(type);
            doc.notes = QStringLiteral("納期はご注文から約2週間です。\n設置作業は平日の日中に伺います。");
            doc.items.clear();
            for (int i = 0; i < count; ++i)
                doc.items.push_back(line(QStringLiteral("部品%1").arg(i + 1), 1000 + i, 1));
            const QString file = path(QStringLiteral("fit_%1_%2.pdf").arg(type).arg(count));
            const QString html = render_fitted_quote_html(doc, company_settings());
            const QString plain = render_quote_html(doc, company_settings());
            if (html != plain) {
                // Only where the plain layout leaves the totals on a page without lines.
                QTextDocument laid;
                prepare_document(laid, plain);
                QVERIFY(laid.pageCount() > 1 && last_line_page(laid) < laid.pageCount() - 1);
                ++carried_over;
            }
            write_pdf(html, file);
            const QStringList pages = pdf_page_texts(file);
            const QString where = QStringLiteral("%1 lines").arg(count);
            QCOMPARE(pdf_pages(file), int(pages.size()));
            QCOMPARE(count_pages(html), int(pages.size()));
            if (count <= 15)
                QVERIFY2(pages.size() == 1, qPrintable(where));
            const QString last = pages.last();
            QVERIFY2(last.contains(QStringLiteral("合計")) && last.contains(QStringLiteral("備考")),
                     qPrintable(where));
            QVERIFY2(last.contains(QStringLiteral("部品%1 ").arg(count)), qPrintable(where + u'\n' + last));
            // Every line once, in order, and the header over the lines of each page.
            const QString all = pages.join(QString());
            qsizetype at = 0;
            for (int i = 1; i <= count; ++i) {
                const QString name = QStringLiteral("部品%1 ").arg(i);
                at = all.indexOf(name, at);
                QVERIFY2(at >= 0, qPrintable(where + u' ' + name));
                QCOMPARE(all.count(QStringLiteral("\n") + name), 1);
            }
            for (const QString &page : pages)
                if (page.contains(QStringLiteral("部品")))
                    QVERIFY2(page.contains(QStringLiteral("品目 数量 単価 金額")), qPrintable(where));
        }
        // Some count between one and two full pages puts the totals alone; the rule must have met it.
        QVERIFY(carried_over > 0);
    }

    void fax_cover_adds_one_page_data()
    {
        QTest::addColumn<int>("line_count");
        QTest::addColumn<int>("body_pages");
        QTest::newRow("one-page invoice") << 2 << 1;
        QTest::newRow("two-page invoice") << 30 << 2;
    }

    void fax_cover_adds_one_page()
    {
        QFETCH(int, line_count);
        QFETCH(int, body_pages);
        QuoteDocument doc = sample_document(DOCUMENT_TYPE_INVOICE);
        doc.items.clear();
        for (int i = 0; i < line_count; ++i)
            doc.items.push_back(line(QStringLiteral("部品%1").arg(i + 1), 1000, 1));
        const QString body = render_quote_html(doc, company_settings());
        QCOMPARE(count_pages(body), body_pages);

        const QString plain = path(QStringLiteral("plain_%1.pdf").arg(line_count));
        write_pdf(body, plain);
        QCOMPARE(pdf_pages(plain), body_pages);

        FaxCoverInput cover;
        cover.customer_name = doc.customer_name;
        cover.project_name = doc.project_name;
        cover.document_type = DOCUMENT_TYPE_INVOICE;
        cover.quote_number = QStringLiteral("20261020-12");
        cover.total = QStringLiteral("12,345円");
        cover.contact_name = QStringLiteral("経理部 佐藤様");
        cover.fax_number = QStringLiteral("03-9876-5432");
        cover.page_width_px = qRound(pdf_page_size().width());
        const QString faxed = path(QStringLiteral("fax_%1.pdf").arg(line_count));
        write_pdf(fax_covered_html(body, cover, company_settings()), faxed);
        QCOMPARE(pdf_pages(faxed), body_pages + 1);

        const QString text = pdf_text(faxed);
        const QStringList pages = text.split(u'\f');
        QVERIFY(pages.size() >= body_pages + 1);
        // The cover is the first page and the document starts on the second.
        QVERIFY(pages[0].contains(QStringLiteral("FAX送信状")));
        QVERIFY(pages[0].contains(QStringLiteral("本状を含め全%1枚").arg(body_pages + 1)));
        QVERIFY(pages[0].contains(QStringLiteral("FAX: 03-9876-5432")));
        QVERIFY(pages[0].contains(QStringLiteral("請求書のご送付（事務所PC入替（月次保守））")));
        QVERIFY(!pages[0].contains(QStringLiteral("請 求 書")));
        QVERIFY(pages[1].contains(QStringLiteral("請 求 書")));
    }

    // The cover's rules as laid out: 3px in #1a1a1a under the top edge and 1px in #666666 under the
    // addresses, each across the content width. Counted as pixel rows filled with the colour, which
    // text never does.
    void fax_cover_rules_keep_their_thickness()
    {
        FaxCoverInput cover;
        cover.customer_name = QStringLiteral("山田商事株式会社");
        cover.document_type = DOCUMENT_TYPE_INVOICE;
        cover.page_width_px = qRound(pdf_page_size().width());
        QTextDocument doc;
        prepare_document(doc, render_fax_cover_html(cover, company_settings()));
        QImage page(doc.pageSize().toSize(), QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            doc.drawContents(&painter, QRectF(QPointF(0, 0), doc.pageSize()));
        }
        const int content_width = fax_cover_geometry(cover.page_width_px).content_width;
        auto filled_rows = [&](QRgb colour) {
            int rows = 0;
            for (int y = 0; y < page.height(); ++y) {
                int n = 0;
                for (int x = 0; x < page.width(); ++x)
                    n += page.pixel(x, y) == colour;
                rows += n >= content_width - 2;
            }
            return rows;
        };
        QCOMPARE(filled_rows(qRgb(0x1a, 0x1a, 0x1a)), 3);
        QCOMPARE(filled_rows(qRgb(0x66, 0x66, 0x66)), 1);
    }

    void cover_page_break_starts_a_new_page()
    {
        const QString html =
            compose_with_cover(QStringLiteral("<p>cover</p>"), QStringLiteral("<p>body</p>"));
        QCOMPARE(count_pages(html), 2);
        QCOMPARE(count_pages(QStringLiteral("<p>cover</p><p>body</p>")), 1);
    }

    void write_replaces_and_reports_failure()
    {
        const QString file = path(QStringLiteral("replace.pdf"));
        {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("not a pdf");
        }
        write_pdf(QStringLiteral("<p>見積</p>"), file);
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.read(5) == "%PDF-");
        QCOMPARE(pdf_text(file).trimmed(), QStringLiteral("見積"));

        // A folder that does not exist: the failure is reported, not passed off as a written file.
        const QString missing = path(QStringLiteral("no/such/folder/x.pdf"));
        QVERIFY_THROWS_EXCEPTION(Error, write_pdf(QStringLiteral("<p>x</p>"), missing));
        QVERIFY(!QFile::exists(missing));
    }
};

QTEST_MAIN(TestPdfWriter)
#include "tst_pdf_writer.moc"
