// The accounting CSV files, read back from the bytes written: per format the header, a sales and a
// purchase row cell by cell, the encoding, quoting and line ends; the invoice sums of the
// マネーフォワード file; the order and numbering of the combined files; the period filter; the cell
// rules, the formula guard first among them; and the records each export reads from the store.
#include "db/database.h"
#include "export/csv_exporter.h"
#include "export/export_job.h"
#include "money/money.h"
#include "testutil.h"
#include "text/csv.h"

#include <QFile>
#include <QtTest/QtTest>
#include <memory>

using namespace orvane;

Q_DECLARE_METATYPE(orvane::CsvTable)

using CellMap = QMap<int, QString>;

namespace {

const QByteArray BOM("\xEF\xBB\xBF");

struct Written
{
    QByteArray bytes;
    QString text;
    CsvTable rows;
};

// The file as bytes, decoded by its format's encoding (checked), and parsed.
Written read_back(const QString &path, bool cp932)
{
    Written w;
    w.bytes = read_file_bytes(path);
    if (cp932) {
        if (w.bytes.startsWith(BOM))
            qWarning("code page 932 file starts with a byte-order mark");
        const std::optional<QString> text = decode_cp932_strict(w.bytes);
        if (!text)
            qWarning("not code page 932");
        w.text = text.value_or(QString());
    } else {
        if (!w.bytes.startsWith(BOM))
            qWarning("UTF-8 file without byte-order mark");
        const std::optional<QString> text = decode_utf8_strict(w.bytes);
        if (!text)
            qWarning("not UTF-8");
        w.text = text.value_or(QString());
    }
    w.rows = parse_csv(w.text);
    return w;
}

// Every record ends with CR LF: the text without its quoted fields has no lone CR or LF.
bool records_end_with_crlf(const QString &text)
{
    QString outside;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted)
            outside += c;
    }
    return outside.endsWith(QStringLiteral("\r\n")) &&
           outside.count(QStringLiteral("\r\n")) == outside.count(u'\n') &&
           outside.count(u'\r') == outside.count(u'\n');
}

CsvRow empties(int n)
{
    CsvRow row;
    for (int i = 0; i < n; ++i)
        row.append(QString());
    return row;
}

// The sales line and purchase of the format tables: a comma, quotes and a line break in the names,
// an amount with a half yen, a registration number by shop for both.
// The application's own four layouts (the services' import layouts have their own test).
const QStringList PART_FORMATS = {EXPORT_FORMAT_YAYOI, EXPORT_FORMAT_FREEE, EXPORT_FORMAT_MFCLOUD,
                                  EXPORT_FORMAT_SIMPLE};

SalesLine sample_sale()
{
    SalesLine s;
    s.item_id = 11;
    s.quote_id = 5;
    s.customer_name = QStringLiteral("山田商事, 本社");
    s.project_name = QStringLiteral("PC \"入替\"");
    s.issued_at = QStringLiteral("2026-03-05T14:30:00");
    s.product_name = QStringLiteral("ケーブル \"2m\"\n白");
    s.quantity = 3;
    s.unit = QString();
    s.unit_price = 800;
    s.sale_price = 999.5;
    s.source_url = QStringLiteral("https://www.tsukumo.example.jp/item/1");
    s.shop_name = QStringLiteral("ツクモ");
    s.line_ex = 2998.5;
    s.line_tax = 300;
    s.line_profit = 898.5;
    return s;
}

Purchase sample_purchase()
{
    Purchase p;
    p.id = 7;
    p.item_name = QStringLiteral("SSD 1TB, NVMe");
    p.quantity = 2;
    p.unit_price = 2750;
    p.total_price = 5500;
    p.purchase_date = QStringLiteral("2026-03-04 08:15:00");
    p.supplier_name = QStringLiteral("Amazon.co.jp");
    p.seller_name = QStringLiteral("ショップA");
    return p;
}

PurchaseMatches sample_matches()
{
    Purchase matched = sample_purchase();
    matched.id = 8;
    matched.total_price = 2400;
    matched.seller_name.clear();
    return {{11, matched}};
}

InvoiceNumbers sample_numbers()
{
    return InvoiceNumbers({{QStringLiteral("ツクモ"), QStringLiteral("T1234567890123")},
                           {QStringLiteral("ショップA"), QStringLiteral("T5555555555555")}});
}

const QString SALE_DESCRIPTION = QStringLiteral("山田商事, 本社 ケーブル \"2m\"\n白");
const QString PURCHASE_DESCRIPTION = QStringLiteral("Amazon.co.jp SSD 1TB, NVMe");

SalesLine sale_on(const QString &date, const QString &name, std::int64_t quote_id = 1)
{
    SalesLine s;
    s.quote_id = quote_id;
    s.item_id = quote_id * 100 + name.size();
    if (!date.isEmpty())
        s.issued_at = date;
    s.customer_name = QStringLiteral("客");
    s.product_name = name;
    s.sale_price = 100;
    s.line_ex = 100;
    s.line_tax = 10;
    return s;
}

Purchase purchase_on(const QString &date, const QString &name)
{
    Purchase p;
    p.purchase_date = date;
    p.item_name = name;
    p.supplier_name = QStringLiteral("店");
    p.total_price = 110;
    p.quantity = 1;
    return p;
}

} // namespace

class TestCsvExporter : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Sandbox> m_sandbox;

    QString path(const QString &name) const { return m_sandbox->path(name); }

private Q_SLOTS:
    void init() { m_sandbox = std::make_unique<test::Sandbox>(); }
    void cleanup() { m_sandbox.reset(); }

    // One table per format: the file's header, its one data row, the encoding and the quoting.
    void format_files_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("sales");
        QTest::addColumn<bool>("cp932");
        QTest::addColumn<CsvRow>("header");
        QTest::addColumn<CsvRow>("row");

        const CsvRow yayoi = {QStringLiteral("伝票日付"),         QStringLiteral("借方勘定科目"),
                              QStringLiteral("借方金額"),         QStringLiteral("借方消費税コード"),
                              QStringLiteral("貸方勘定科目"),     QStringLiteral("貸方金額"),
                              QStringLiteral("貸方消費税コード"), QStringLiteral("摘要")};
        // Sales rows are tax-inclusive with the invoice's allocation: 2998.5 without tax and 300 of
        // tax make the printed total 3298.5, which goes to the even 3298.
        QTest::newRow("yayoi sales") << EXPORT_FORMAT_YAYOI << true << true << yayoi
                                     << CsvRow{QStringLiteral("2026/03/05"), QStringLiteral("売掛金"),
                                               QStringLiteral("3298"),       QString(),
                                               QStringLiteral("売上高"),     QStringLiteral("3298"),
                                               QStringLiteral("10"),         SALE_DESCRIPTION};
        QTest::newRow("yayoi purchase") << EXPORT_FORMAT_YAYOI << false << true << yayoi
                                        << CsvRow{QStringLiteral("2026/03/04"),
                                                  QStringLiteral("仕入高"),
                                                  QStringLiteral("5500"),
                                                  QStringLiteral("10"),
                                                  QStringLiteral("買掛金"),
                                                  QStringLiteral("5500"),
                                                  QString(),
                                                  PURCHASE_DESCRIPTION};

        const CsvRow freee = {QStringLiteral("管理番号"), QStringLiteral("発生日"),
                              QStringLiteral("収支区分"), QStringLiteral("金額"),
                              QStringLiteral("税区分"),   QStringLiteral("勘定科目"),
                              QStringLiteral("取引先"),   QStringLiteral("品目"),
                              QStringLiteral("部門"),     QStringLiteral("メモタグ(複数指定可)"),
                              QStringLiteral("備考"),     QStringLiteral("決済口座"),
                              QStringLiteral("決済金額"), QStringLiteral("決済日")};
        QTest::newRow("freee sales") << EXPORT_FORMAT_FREEE << true << false << freee
                                     << CsvRow{QStringLiteral("1"),
                                               QStringLiteral("2026-03-05"),
                                               QStringLiteral("収入"),
                                               QStringLiteral("3298"),
                                               QStringLiteral("課税売上 10%"),
                                               QStringLiteral("売上高"),
                                               QStringLiteral("山田商事, 本社"),
                                               QStringLiteral("ケーブル \"2m\"\n白")} +
                                            empties(6);
        QTest::newRow("freee purchase") << EXPORT_FORMAT_FREEE << false << false << freee
                                        << CsvRow{QStringLiteral("1"),
                                                  QStringLiteral("2026-03-04"),
                                                  QStringLiteral("支出"),
                                                  QStringLiteral("5500"),
                                                  QStringLiteral("課税仕入 10%"),
                                                  QStringLiteral("仕入高"),
                                                  QStringLiteral("Amazon.co.jp"),
                                                  QStringLiteral("SSD 1TB, NVMe")} +
                                               empties(6);

        const CsvRow mf = {
            QStringLiteral("決算整理仕訳"), QStringLiteral("取引日"),       QStringLiteral("借方勘定科目"),
            QStringLiteral("借方補助科目"), QStringLiteral("借方税区分"),   QStringLiteral("借方金額"),
            QStringLiteral("借方消費税額"), QStringLiteral("貸方勘定科目"), QStringLiteral("貸方補助科目"),
            QStringLiteral("貸方税区分"),   QStringLiteral("貸方金額"),     QStringLiteral("貸方消費税額"),
            QStringLiteral("摘要"),         QStringLiteral("仕訳メモ"),     QStringLiteral("タグ"),
            QStringLiteral("MF仕訳ID")};
        // The invoice: 2998.5 without tax and 300 tax, printed as 3298 (3298.5 to the even yen).
        QTest::newRow("mfcloud sales") << EXPORT_FORMAT_MFCLOUD << true << false << mf
                                       << CsvRow{QString(),
                                                 QStringLiteral("2026-03-05"),
                                                 QStringLiteral("売掛金"),
                                                 QString(),
                                                 QString(),
                                                 QStringLiteral("3298"),
                                                 QString(),
                                                 QStringLiteral("売上高"),
                                                 QString(),
                                                 QStringLiteral("課税売上(10%)"),
                                                 QStringLiteral("3298"),
                                                 QStringLiteral("300"),
                                                 SALE_DESCRIPTION,
                                                 QString(),
                                                 QString(),
                                                 QString()};
        QTest::newRow("mfcloud purchase") << EXPORT_FORMAT_MFCLOUD << false << false << mf
                                          << CsvRow{QString(),
                                                    QStringLiteral("2026-03-04"),
                                                    QStringLiteral("仕入高"),
                                                    QString(),
                                                    QStringLiteral("課税仕入(10%)"),
                                                    QStringLiteral("5500"),
                                                    QStringLiteral("500"),
                                                    QStringLiteral("買掛金"),
                                                    QString(),
                                                    QString(),
                                                    QStringLiteral("5500"),
                                                    QString(),
                                                    PURCHASE_DESCRIPTION,
                                                    QString(),
                                                    QString(),
                                                    QString()};

        QTest::newRow("simple sales")
            << EXPORT_FORMAT_SIMPLE << true << false
            << CsvRow{QStringLiteral("発行日"),
                      QStringLiteral("顧客名"),
                      QStringLiteral("案件名"),
                      QStringLiteral("商品名"),
                      QStringLiteral("数量"),
                      QStringLiteral("単位"),
                      QStringLiteral("原価（見積時点）"),
                      QStringLiteral("実仕入額（Haverlit突合分）"),
                      QStringLiteral("売上金額"),
                      QStringLiteral("想定粗利額"),
                      QStringLiteral("購入店"),
                      QStringLiteral("購入店の登録番号")}
            << CsvRow{QStringLiteral("2026-03-05"),  QStringLiteral("山田商事, 本社"),
                      QStringLiteral("PC \"入替\""), QStringLiteral("ケーブル \"2m\"\n白"),
                      QStringLiteral("3"),           QStringLiteral("個"),
                      QStringLiteral("800"),         QStringLiteral("2400"),
                      QStringLiteral("2998.5"),      QStringLiteral("898"),
                      QStringLiteral("ツクモ"),      QStringLiteral("T1234567890123")};
        QTest::newRow("simple purchase")
            << EXPORT_FORMAT_SIMPLE << false << false
            << CsvRow{QStringLiteral("仕入日"), QStringLiteral("商品名"),   QStringLiteral("数量"),
                      QStringLiteral("仕入先"), QStringLiteral("登録番号"), QStringLiteral("金額")}
            << CsvRow{QStringLiteral("2026-03-04"), QStringLiteral("SSD 1TB, NVMe"),  QStringLiteral("2"),
                      QStringLiteral("ショップA"),  QStringLiteral("T5555555555555"), QStringLiteral("5500")};
    }
    void format_files()
    {
        QFETCH(QString, format);
        QFETCH(bool, sales);
        QFETCH(bool, cp932);
        QFETCH(CsvRow, header);
        QFETCH(CsvRow, row);

        const QString file = path(QStringLiteral("out.csv"));
        const int count =
            sales ? export_sales(format, file, {sample_sale()}, sample_matches(), sample_numbers())
                  : export_inventory(format, file, {sample_purchase()}, sample_numbers());
        QCOMPARE(count, 1);
        const Written w = read_back(file, cp932);
        QCOMPARE(w.bytes.startsWith(BOM), !cp932);
        QVERIFY(!w.text.isEmpty());
        QVERIFY(records_end_with_crlf(w.text));
        QCOMPARE(w.rows.size(), std::size_t(2));
        QCOMPARE(w.rows[0], header);
        QCOMPARE(w.rows[1], row);
        // Quoted exactly where needed: comma, doubled quote and the line break kept inside.
        if (sales) {
            QVERIFY(w.text.contains(QStringLiteral("ケーブル \"\"2m\"\"\n白\"")));
        }
        QVERIFY(
            w.text.contains(sales ? QStringLiteral(",\"山田商事, 本社") : QStringLiteral("SSD 1TB, NVMe\"")));
        QVERIFY(!w.text.contains(QStringLiteral("\"売掛金\"")));
        QVERIFY(!w.text.contains(QStringLiteral("\"2026")));
    }

    void reduced_rate_categories_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("sales");
        QTest::addColumn<bool>("cp932");
        QTest::addColumn<CellMap>("expected");
        QTest::newRow("yayoi sales") << EXPORT_FORMAT_YAYOI << true << true << CellMap{{6, "8軽"}};
        QTest::newRow("yayoi purchase")
            << EXPORT_FORMAT_YAYOI << false << true << CellMap{{3, "8軽"}};
        QTest::newRow("freee sales") << EXPORT_FORMAT_FREEE << true << false
                                     << CellMap{{4, "課税売上 8%（軽）"}};
        QTest::newRow("freee purchase")
            << EXPORT_FORMAT_FREEE << false << false << CellMap{{4, "課税仕入 8%（軽）"}};
        QTest::newRow("mfcloud sales")
            << EXPORT_FORMAT_MFCLOUD << true << false
            << CellMap{{9, "課税売上(軽)8%"}, {10, "3298"}, {11, "300"}};
        // 5,500 incl. 8 %: 5500 × 8 / 108 = 407.4.
        QTest::newRow("mfcloud purchase") << EXPORT_FORMAT_MFCLOUD << false << false
                                          << CellMap{{4, "課税仕入(軽)8%"}, {6, "407"}};
    }

    void reduced_rate_categories()
    {
        // A reduced-rate sales line and a manual purchase at 8 % carry the reduced tax category.
        QFETCH(QString, format);
        QFETCH(bool, sales);
        QFETCH(bool, cp932);
        QFETCH(CellMap, expected);
        SalesLine sale = sample_sale();
        sale.tax_class = TaxClass::Reduced;
        sale.rate_percent = 8;
        Purchase purchase = sample_purchase();
        purchase.tax_rate = 0.08;
        const QString file = path(QStringLiteral("reduced.csv"));
        QCOMPARE(sales ? export_sales(format, file, {sale}, sample_matches(), sample_numbers())
                       : export_inventory(format, file, {purchase}, sample_numbers()),
                 1);
        const Written w = read_back(file, cp932);
        QCOMPARE(w.rows.size(), std::size_t(2));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(w.rows[1].at(it.key()), it.value());
    }

    // In the マネーフォワード file the lines of an invoice add up to its printed total and its tax,
    // also where the tax does not divide evenly over the lines and where prices have fractions.
    void mfcloud_lines_add_up_to_invoice_data()
    {
        QTest::addColumn<QList<double>>("prices");
        QTest::addColumn<QList<int>>("quantities");
        QTest::addColumn<QList<bool>>("tax_included");
        QTest::addColumn<QString>("rounding");
        QTest::newRow("5+5+5 ceil") << QList<double>{5, 5, 5} << QList<int>{1, 1, 1}
                                    << QList<bool>{false, false, false} << QStringLiteral("ceil");
        QTest::newRow("100+100+101 standard") << QList<double>{100, 100, 101} << QList<int>{1, 1, 1}
                                              << QList<bool>{false, false, false} << QString();
        QTest::newRow("tax included and quantities round")
            << QList<double>{1234, 333, 77} << QList<int>{1, 3, 7} << QList<bool>{true, false, true}
            << QStringLiteral("round");
        QTest::newRow("seven odd lines floor")
            << QList<double>{13, 29, 31, 7, 3, 11, 1} << QList<int>{1, 2, 3, 1, 1, 1, 9}
            << QList<bool>{false, false, false, false, false, false, false} << QStringLiteral("floor");
        QTest::newRow("half yen prices") << QList<double>{0.5, 0.5, 0.5, 0.5} << QList<int>{1, 1, 1, 1}
                                         << QList<bool>{false, false, false, false} << QString();
        QTest::newRow("fractions and whole")
            << QList<double>{10.5, 20.5, 1000, 1148.85} << QList<int>{1, 1, 1, 3}
            << QList<bool>{false, false, false, false} << QStringLiteral("ceil");
    }
    void mfcloud_lines_add_up_to_invoice()
    {
        QFETCH(QList<double>, prices);
        QFETCH(QList<int>, quantities);
        QFETCH(QList<bool>, tax_included);
        QFETCH(QString, rounding);

        init_db();
        // Two invoices on the same day, so that the file has to tell them apart by customer.
        std::vector<std::int64_t> ids;
        for (const QString &customer : {QStringLiteral("甲社"), QStringLiteral("乙社")}) {
            const std::int64_t id = create_quote(customer, QStringLiteral("案件"), std::nullopt, {},
                                                 QStringLiteral("2026-02-01T09:00:00"), DOCUMENT_TYPE_INVOICE,
                                                 QStringLiteral("2026-02-10T10:00:00"));
            set_quote_tax_rounding(id, rounding.isEmpty() ? std::nullopt : std::optional<QString>(rounding));
            for (qsizetype i = 0; i < prices.size(); ++i) {
                LineItem item;
                item.product_name = QStringLiteral("品%1").arg(i);
                item.sale_price = prices[i];
                item.quantity = quantities[i];
                item.tax_included = tax_included[i];
                item.unit_price = 1;
                add_quote_item(id, item);
            }
            ids.push_back(id);
        }
        const QString file = path(QStringLiteral("mf.csv"));
        QCOMPARE(export_sales_mfcloud(file, list_invoiced_sales_items()), int(2 * prices.size()));
        const Written w = read_back(file, false);
        for (std::size_t k = 0; k < ids.size(); ++k) {
            const QString customer = k == 0 ? QStringLiteral("甲社") : QStringLiteral("乙社");
            const Totals totals = calculate_totals(
                list_quote_items(ids[k]), rounding.isEmpty() ? TaxRounding() : TaxRounding(rounding));
            std::int64_t gross = 0, tax = 0;
            int lines = 0;
            for (std::size_t r = 1; r < w.rows.size(); ++r) {
                if (!w.rows[r][12].startsWith(customer + u' '))
                    continue;
                ++lines;
                QCOMPARE(w.rows[r][5], w.rows[r][10]);
                gross += w.rows[r][5].toLongLong();
                tax += w.rows[r][11].toLongLong();
            }
            QCOMPARE(lines, int(prices.size()));
            QCOMPARE(tax, static_cast<std::int64_t>(totals.tax));
            QCOMPARE(gross, static_cast<std::int64_t>(round_half_even(totals.total)));
        }
    }

    // Combined journals: by date with a stable sort (empty dates first, on one day sales before
    // purchases, each in its input order); freee numbers follow the sorted order.
    void combined_order_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("name_column");
        QTest::newRow("yayoi") << EXPORT_FORMAT_YAYOI << 7;
        QTest::newRow("freee") << EXPORT_FORMAT_FREEE << 7;
        QTest::newRow("mfcloud") << EXPORT_FORMAT_MFCLOUD << 12;
    }
    void combined_order()
    {
        QFETCH(QString, format);
        QFETCH(int, name_column);
        const std::vector<SalesLine> sales = {
            sale_on(QStringLiteral("2026-03-05T18:00:00"), QStringLiteral("S1"), 1),
            sale_on(QStringLiteral("2026-03-05T09:00:00"), QStringLiteral("S2"), 1),
            sale_on(QString(), QStringLiteral("S3"), 2),
            sale_on(QStringLiteral("2026-03-01T10:00:00"), QStringLiteral("S4"), 3),
        };
        const std::vector<Purchase> purchases = {
            purchase_on(QStringLiteral("2026-03-05 07:00:00"), QStringLiteral("P1")),
            purchase_on(QString(), QStringLiteral("P2")),
            purchase_on(QStringLiteral("2026-03-02"), QStringLiteral("P3")),
            purchase_on(QStringLiteral("2026-03-05 06:00:00"), QStringLiteral("P4")),
        };
        const QString file = path(QStringLiteral("c.csv"));
        QCOMPARE(export_combined(format, file, sales, purchases, {}, {}), 8);
        const Written w = read_back(file, format == EXPORT_FORMAT_YAYOI);
        QCOMPARE(w.rows.size(), std::size_t(9));
        QStringList order;
        for (std::size_t r = 1; r < w.rows.size(); ++r)
            order << w.rows[r][name_column].split(u' ').last();
        QCOMPARE(order, (QStringList{QStringLiteral("S3"), QStringLiteral("P2"), QStringLiteral("S4"),
                                     QStringLiteral("P3"), QStringLiteral("S1"), QStringLiteral("S2"),
                                     QStringLiteral("P1"), QStringLiteral("P4")}));
        if (format == EXPORT_FORMAT_FREEE)
            for (std::size_t r = 1; r < w.rows.size(); ++r)
                QCOMPARE(w.rows[r][0], QString::number(r));
        // The one-sided files keep their input order.
        if (format == EXPORT_FORMAT_FREEE) {
            export_sales_freee(file, sales);
            const Written s = read_back(file, false);
            QCOMPARE(s.rows[3][7], QStringLiteral("S3"));
            QCOMPARE(s.rows[3][0], QStringLiteral("3"));
        }
    }

    void combined_simple_sections()
    {
        const std::vector<SalesLine> sales = {sample_sale(),
                                              sale_on(QStringLiteral("2026-01-01"), QStringLiteral("S2"))};
        const std::vector<Purchase> purchases = {
            sample_purchase(), purchase_on(QStringLiteral("2027-01-01"), QStringLiteral("P2")),
            purchase_on(QStringLiteral("2025-01-01"), QStringLiteral("P3"))};
        const QString file = path(QStringLiteral("s.csv"));
        QCOMPARE(export_combined_simple(file, sales, purchases, sample_matches(), sample_numbers()), 5);
        const Written w = read_back(file, false);
        QVERIFY(records_end_with_crlf(w.text));
        QCOMPARE(w.rows.size(), std::size_t(10));
        QCOMPARE(w.rows[0], CsvRow{QStringLiteral("■ 売上明細")});
        QCOMPARE(w.rows[1].size(), 12);
        QCOMPARE(w.rows[1][0], QStringLiteral("発行日"));
        QCOMPARE(w.rows[2][3], QStringLiteral("ケーブル \"2m\"\n白"));
        QCOMPARE(w.rows[3][3], QStringLiteral("S2"));
        QCOMPARE(w.rows[3][7], QString()); // not matched
        QCOMPARE(w.rows[4], CsvRow{});
        QCOMPARE(w.rows[5], CsvRow{QStringLiteral("■ 仕入れ記録")});
        QCOMPARE(w.rows[6].size(), 6);
        QCOMPARE(w.rows[6][0], QStringLiteral("仕入日"));
        // Input order, not dates.
        QCOMPARE(w.rows[7][1], QStringLiteral("SSD 1TB, NVMe"));
        QCOMPARE(w.rows[8][1], QStringLiteral("P2"));
        QCOMPARE(w.rows[9][1], QStringLiteral("P3"));

        // An empty period: only the section and header rows, 0 rows counted.
        QCOMPARE(export_combined_simple(file, {}, {}, {}, {}), 0);
        QCOMPARE(read_back(file, false).rows.size(), std::size_t(5));
    }

    // Payments in the combined journal: per format, the money received against the receivable, a
    // deducted fee as 支払手数料, cash to 現金; placed by date after the day's sales and purchases.
    void payment_lines_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("expected"); // the payment rows, chosen cells joined by "|"
        QTest::newRow("yayoi") << EXPORT_FORMAT_YAYOI
                               << QStringList{
                                      "2026/03/05|普通預金|10560|売掛金|10560|入金 山田商事 20260301-7",
                                      "2026/03/05|支払手数料|440|売掛金|440|入金 山田商事 20260301-7",
                                      "2026/03/06|現金|55000|売掛金|55000|入金 佐藤 20260301-8"};
        QTest::newRow("mfcloud") << EXPORT_FORMAT_MFCLOUD
                                 << QStringList{
                                        "2026-03-05|普通預金|10560|売掛金|10560|入金 山田商事 20260301-7",
                                        "2026-03-05|支払手数料|440|売掛金|440|入金 山田商事 20260301-7",
                                        "2026-03-06|現金|55000|売掛金|55000|入金 佐藤 20260301-8"};
        QTest::newRow("freee") << EXPORT_FORMAT_FREEE
                               << QStringList{"2026-03-05|収入|11000|売掛金|普通預金|11000",
                                              "2026-03-05|支出|440|支払手数料|普通預金|440",
                                              "2026-03-06|収入|55000|売掛金|現金|55000"};
        QTest::newRow("simple (input order)")
            << EXPORT_FORMAT_SIMPLE
            << QStringList{"2026-03-06|佐藤|20260301-8|現金|55000|0|現金 55000|売掛金 55000",
                           "2026-03-05|山田商事|20260301-7|振込|10560|440|普通預金 10560 / 支払手数料 "
                           "440|売掛金 11000"};
    }
    void payment_lines()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, expected);
        PaymentWithInvoice fee;
        fee.payment.paid_on = QStringLiteral("2026-03-05");
        fee.payment.amount = 10560;
        fee.payment.fee = 440;
        fee.payment.method = PAYMENT_METHOD_TRANSFER;
        fee.customer_name = QStringLiteral("山田商事");
        fee.invoice_number = QStringLiteral("20260301-7");
        PaymentWithInvoice cash;
        cash.payment.paid_on = QStringLiteral("2026-03-06");
        cash.payment.amount = 55000;
        cash.payment.method = PAYMENT_METHOD_CASH;
        cash.customer_name = QStringLiteral("佐藤");
        cash.invoice_number = QStringLiteral("20260301-8");
        const std::vector<PaymentJournalEntry> entries = payment_journal_entries({cash, fee});
        const std::vector<SalesLine> sales = {
            sale_on(QStringLiteral("2026-03-05T18:00:00"), QStringLiteral("S1"))};
        const QString file = path(QStringLiteral("p.csv"));
        const int rows = export_combined(format, file, sales, {}, {}, {}, entries);
        QCOMPARE(rows, 1 + expected.size());
        const Written w = read_back(file, format == EXPORT_FORMAT_YAYOI);
        QStringList got;
        if (format == EXPORT_FORMAT_SIMPLE) {
            const std::size_t header = w.rows.size() - expected.size() - 1;
            QCOMPARE(w.rows[header - 1], CsvRow{QStringLiteral("■ 入金")});
            for (std::size_t r = header + 1; r < w.rows.size(); ++r)
                got << QStringList(w.rows[r].mid(0, 8)).join(u'|');
            QCOMPARE(got, expected);
            return;
        }
        // The sale of the 5th comes first, then the payments by date.
        QVERIFY(w.rows[1].join(u' ').contains(QStringLiteral("S1")));
        for (std::size_t r = 2; r < w.rows.size(); ++r) {
            const CsvRow &c = w.rows[r];
            if (format == EXPORT_FORMAT_YAYOI)
                got << QStringList{c[0], c[1], c[2], c[4], c[5], c[7]}.join(u'|');
            else if (format == EXPORT_FORMAT_MFCLOUD)
                got << QStringList{c[1], c[2], c[5], c[7], c[10], c[12]}.join(u'|');
            else
                got << QStringList{c[1], c[2], c[3], c[5], c[11], c[12]}.join(u'|');
        }
        QCOMPARE(got, expected);
        // The sales-only export has no payments.
        QCOMPARE(export_sales(format, file, sales, {}, {}), 1);
    }

    void empty_files_hold_the_header()
    {
        for (const QString &format : PART_FORMATS) {
            const QString file = path(QStringLiteral("e.csv"));
            QCOMPARE(export_combined(format, file, {}, {}, {}, {}), 0);
            const Written w = read_back(file, format == EXPORT_FORMAT_YAYOI);
            QCOMPARE(w.rows.size(), std::size_t(format == EXPORT_FORMAT_SIMPLE ? 5 : 1));
        }
    }

    // Only code page 932 loses characters, and only those it cannot hold.
    void cp932_question_marks_only_in_yayoi()
    {
        SalesLine s = sample_sale();
        s.customer_name = QStringLiteral("髙橋①㈱");
        s.product_name = QStringLiteral("絵文字😀と€〜");
        for (const QString &format : PART_FORMATS) {
            const QString file = path(QStringLiteral("q.csv"));
            export_sales(format, file, {s}, {}, {});
            const Written w = read_back(file, format == EXPORT_FORMAT_YAYOI);
            if (format == EXPORT_FORMAT_YAYOI) {
                QCOMPARE(w.rows[1][7], QStringLiteral("髙橋①㈱ 絵文字?と?～"));
            } else {
                QVERIFY2(w.text.contains(QStringLiteral("絵文字😀と€〜")), qPrintable(format));
                QVERIFY(w.text.contains(QStringLiteral("髙橋①㈱")));
                QVERIFY(!w.text.contains(u'?'));
            }
        }
    }

    void period_filter_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("passes");
        const QString y_from = QStringLiteral("2025-01-01"), y_to = QStringLiteral("2025-12-31");
        QTest::newRow("no bounds") << QString() << QString() << QString() << true;
        QTest::newRow("last evening of the year")
            << QStringLiteral("2025-12-31T23:59:59") << y_from << y_to << true;
        QTest::newRow("first moment of the year")
            << QStringLiteral("2025-01-01 00:00:00") << y_from << y_to << true;
        QTest::newRow("day before") << QStringLiteral("2024-12-31T23:59:59") << y_from << y_to << false;
        QTest::newRow("day after") << QStringLiteral("2026-01-01") << y_from << y_to << false;
        QTest::newRow("empty date, lower bound") << QString() << y_from << QString() << false;
        QTest::newRow("empty date, upper bound only") << QString() << QString() << y_to << true;
        QTest::newRow("from after to") << QStringLiteral("2025-06-01") << QStringLiteral("2025-07-01")
                                       << QStringLiteral("2025-05-01") << false;
        QTest::newRow("only from") << QStringLiteral("2030-01-01") << y_from << QString() << true;
    }
    void period_filter()
    {
        QFETCH(QString, date);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, passes);
        QCOMPARE(date_in_period(date, from, to), passes);
        SalesLine s;
        if (!date.isEmpty())
            s.issued_at = date;
        QCOMPARE(filter_by_date(std::vector<SalesLine>{s}, from, to).size(), std::size_t(passes));
        Purchase p;
        p.purchase_date = date;
        QCOMPARE(filter_by_date(std::vector<Purchase>{p}, from, to).size(), std::size_t(passes));
    }

    void period_filter_keeps_order()
    {
        std::vector<Purchase> items;
        for (const char *d : {"2025-03-01", "2024-01-01", "2025-01-02", "2025-12-31", "2026-01-01"})
            items.push_back(purchase_on(QString::fromLatin1(d), QString::fromLatin1(d)));
        const std::vector<Purchase> kept =
            filter_by_date(items, QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31"));
        QStringList names;
        for (const Purchase &p : kept)
            names << p.item_name;
        QCOMPARE(names, (QStringList{QStringLiteral("2025-03-01"), QStringLiteral("2025-01-02"),
                                     QStringLiteral("2025-12-31")}));
    }

    // The formula guard, settled by what LibreOffice Calc 7.4.7 evaluates when it opens a CSV file
    // (soffice --headless --infilter=CSV:44,34,76,1 --convert-to ods, UTF-8; the same verdicts
    // with Shift_JIS and the Japanese locale): "calc" is whether Calc made a formula of the cell.
    // Calc evaluates a cell only when its very first character is "="; the guard adds the starts
    // other spreadsheets evaluate (+ - @ tab carriage return), except text of only digits, signs,
    // blanks and brackets after a sign. Every form Calc evaluates is guarded.
    void formula_guard_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("calc");
        QTest::addColumn<bool>("guarded");
        const auto row = [](const char *name, const QString &text, bool calc, bool guarded) {
            QTest::newRow(name) << text << calc << guarded;
        };
        // Evaluated by Calc.
        row("=1+1", QStringLiteral("=1+1"), true, true);
        row("=HYPERLINK", QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"), true, true);
        row("==1", QStringLiteral("==1"), true, true);
        row("=A1", QStringLiteral("=A1"), true, true);
        row("=-1", QStringLiteral("=-1"), true, true);
        row("=1+1 trailing blank", QStringLiteral("=1+1 "), true, true);
        // Text in Calc, guarded for the other spreadsheets.
        row("lone =", QStringLiteral("="), false, true);
        row("@SUM", QStringLiteral("@SUM(1,2)"), false, true);
        row("lone @", QStringLiteral("@"), false, true);
        row("tab then =", QStringLiteral("\t=1+1"), false, true);
        row("carriage return", QStringLiteral("\rx"), false, true);
        row("-abc", QStringLiteral("-abc"), false, true);
        row("+abc", QStringLiteral("+abc"), false, true);
        row("-A1", QStringLiteral("-A1"), false, true);
        row("+SUM", QStringLiteral("+SUM(1,2)"), false, true);
        row("-SUM", QStringLiteral("-SUM(1,2)"), false, true);
        row("-1+A", QStringLiteral("-1+A"), false, true);
        row("-1e3", QStringLiteral("-1e3"), false, true);
        row("+cmd", QStringLiteral("+cmd|' /C calc'!A0"), false, true);
        // Text in Calc and left as it is: only digits, signs, blanks and brackets after a sign.
        row("+1+1", QStringLiteral("+1+1"), false, false);
        row("-1+1", QStringLiteral("-1+1"), false, false);
        row("-1-1", QStringLiteral("-1-1"), false, false);
        row("--1", QStringLiteral("--1"), false, false);
        row("+-1", QStringLiteral("+-1"), false, false);
        row("+81 3-1234", QStringLiteral("+81 3-1234"), false, false);
        row("+81-3-1234", QStringLiteral("+81-3-1234"), false, false);
        row("+81 (3) 1234", QStringLiteral("+81 (3) 1234"), false, false);
        row("-(1)", QStringLiteral("-(1)"), false, false);
        row("+(1)", QStringLiteral("+(1)"), false, false);
        row("-5 5", QStringLiteral("-5 5"), false, false);
        row("-5-", QStringLiteral("-5-"), false, false);
        row("lone -", QStringLiteral("-"), false, false);
        row("lone +", QStringLiteral("+"), false, false);
        // Numbers in Calc, left as they are.
        row("-5", QStringLiteral("-5"), false, false);
        row("+5", QStringLiteral("+5"), false, false);
        row("-3 %", QStringLiteral("-3 %"), false, false);
        row("+1,234.5", QStringLiteral("+1,234.5"), false, false);
        row("-1,000", QStringLiteral("-1,000"), false, false);
        row("- 5", QStringLiteral("- 5"), false, false);
        // Text in Calc whose first character is none of the listed ones.
        row("blank then =", QStringLiteral(" =1+1"), false, false);
        row("ideographic space then =", QStringLiteral("\u3000=1+1"), false, false);
        row("zero width space then =", QStringLiteral("\u200B=1+1"), false, false);
        row("full-width =", QStringLiteral("＝1+1"), false, false);
        row("full-width = SUM", QStringLiteral("＝SUM(1,2)"), false, false);
        row("full-width -", QStringLiteral("－1"), false, false);
        row("full-width - text", QStringLiteral("－abc"), false, false);
        row("full-width +", QStringLiteral("＋1+1"), false, false);
        row("full-width @", QStringLiteral("＠SUM(1,2)"), false, false);
        row("small =", QStringLiteral("﹦1+1"), false, false);
        row("minus sign", QStringLiteral("−1+1"), false, false);
        row("(1+1)", QStringLiteral("(1+1)"), false, false);
        row("1+1", QStringLiteral("1+1"), false, false);
        row("%1", QStringLiteral("%1"), false, false);
        row("= inside", QStringLiteral("a=b"), false, false);
        row("apostrophe", QStringLiteral("'=x"), false, false);
        row("text", QStringLiteral("SSD 1TB"), false, false);
    }
    void formula_guard()
    {
        QFETCH(QString, text);
        QFETCH(bool, calc);
        QFETCH(bool, guarded);
        QVERIFY2(!calc || guarded, "every form Calc evaluates is guarded");
        QCOMPARE(safe_text_cell(text), guarded ? QLatin1Char('\'') + text : text);
    }

    void formula_guard_in_files()
    {
        SalesLine s = sample_sale();
        s.customer_name = QStringLiteral("-5");
        s.product_name = QStringLiteral("=HYPERLINK(\"http://evil.example\")");
        Purchase p = sample_purchase();
        p.supplier_name = QStringLiteral("@shop");
        p.item_name = QStringLiteral("-abc");
        const QString file = path(QStringLiteral("g.csv"));
        export_combined_freee(file, {s}, {p});
        const Written w = read_back(file, false);
        QCOMPARE(w.rows[1][6], QStringLiteral("'@shop"));
        QCOMPARE(w.rows[1][7], QStringLiteral("'-abc"));
        QCOMPARE(w.rows[2][6], QStringLiteral("-5"));
        QCOMPARE(w.rows[2][7], QStringLiteral("'=HYPERLINK(\"http://evil.example\")"));
        // The description guards its joined text: "-5 =HYPERLINK…" is arithmetic.
        export_sales_yayoi(file, {s});
        QCOMPARE(read_back(file, true).rows[1][7], QStringLiteral("'-5 =HYPERLINK(\"http://evil.example\")"));
    }

    void description_cut_before_guard()
    {
        const QString long_name = QStringLiteral("=") + QString(149, u'あ');
        QCOMPARE(description_cell(QString(), long_name), QStringLiteral("'") + long_name.left(100));
        QCOMPARE(description_cell(QStringLiteral("客"), QString()), QStringLiteral("客"));
        QCOMPARE(description_cell(QString(), QString()), QString());
        // A character outside the basic plane counts once and is never cut in half.
        const QString emoji = QString(99, u'a') + QStringLiteral("😀😀");
        QCOMPARE(description_cell(emoji, QString()), QString(99, u'a') + QStringLiteral("😀"));
    }

    void cells_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("yen 2.5") << whole_yen_cell(2.5) << QStringLiteral("2");
        QTest::newRow("yen 3.5") << whole_yen_cell(3.5) << QStringLiteral("4");
        QTest::newRow("yen 99.5") << whole_yen_cell(99.5) << QStringLiteral("100");
        QTest::newRow("yen -2.5") << whole_yen_cell(-2.5) << QStringLiteral("-2");
        QTest::newRow("yen big") << whole_yen_cell(12345678.0) << QStringLiteral("12345678");
        QTest::newRow("number whole") << simple_number_cell(1500.0) << QStringLiteral("1500");
        QTest::newRow("number half") << simple_number_cell(2.5) << QStringLiteral("2.5");
        QTest::newRow("number none") << simple_number_cell(std::nullopt) << QString();
        QTest::newRow("number negative zero") << simple_number_cell(-0.0) << QStringLiteral("0");
        QTest::newRow("number small") << simple_number_cell(0.25) << QStringLiteral("0.25");
        QTest::newRow("iso") << iso_date_cell(QStringLiteral("2026-03-05T10:11:12"))
                             << QStringLiteral("2026-03-05");
        QTest::newRow("yayoi") << yayoi_date_cell(QStringLiteral("2026-03-05 10:11"))
                               << QStringLiteral("2026/03/05");
        QTest::newRow("yayoi invalid kept")
            << yayoi_date_cell(QStringLiteral("2026-02-30")) << QStringLiteral("2026-02-30");
        QTest::newRow("yayoi empty") << yayoi_date_cell(QString()) << QString();
        QTest::newRow("yayoi other form kept")
            << yayoi_date_cell(QStringLiteral("2026/3/5")) << QStringLiteral("2026/3/5");
        QTest::newRow("date text that is a formula")
            << iso_date_cell(QStringLiteral("=1+1")) << QStringLiteral("'=1+1");
    }
    void cells()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void file_names_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("sales yayoi") << int(ExportKind::Sales) << EXPORT_FORMAT_YAYOI
                                     << QStringLiteral("売上明細_弥生会計.csv");
        QTest::newRow("stock freee") << int(ExportKind::StockCandidates) << EXPORT_FORMAT_FREEE
                                     << QStringLiteral("在庫候補_freee.csv");
        QTest::newRow("combined mf") << int(ExportKind::Combined) << EXPORT_FORMAT_MFCLOUD
                                     << QStringLiteral("会計CSV_マネーフォワード.csv");
        QTest::newRow("combined simple")
            << int(ExportKind::Combined) << EXPORT_FORMAT_SIMPLE << QStringLiteral("会計CSV.csv");
        QTest::newRow("stock simple")
            << int(ExportKind::StockCandidates) << EXPORT_FORMAT_SIMPLE << QStringLiteral("在庫候補.csv");
    }
    void file_names()
    {
        QFETCH(int, kind);
        QFETCH(QString, format);
        QFETCH(QString, name);
        QCOMPARE(export_file_name(ExportKind(kind), format), name);
    }

    // What each export reads: a matched and a dismissed purchase are in the combined file, not
    // among the stock candidates; the period applies to both sides.
    void inputs_from_the_store()
    {
        init_db();
        const std::int64_t invoice =
            create_quote(QStringLiteral("顧客"), QStringLiteral("案件"), std::nullopt, {},
                         QStringLiteral("2025-12-01T09:00:00"), DOCUMENT_TYPE_INVOICE,
                         QStringLiteral("2025-12-31T22:30:00"));
        LineItem item;
        item.product_name = QStringLiteral("SSD");
        item.sale_price = 1000;
        const std::int64_t item_id = add_quote_item(invoice, item);
        const std::int64_t matched = add_manual_purchase_mirror(
            QStringLiteral("SSD"), 1, 800, QStringLiteral("2025-12-20"), QStringLiteral("ツクモ"));
        const std::int64_t dismissed =
            add_manual_purchase_mirror(QStringLiteral("古い品"), 1, 100, QStringLiteral("2025-06-01"));
        const std::int64_t stock =
            add_manual_purchase_mirror(QStringLiteral("在庫品"), 2, 300, QStringLiteral("2025-07-01"));
        add_manual_purchase_mirror(QStringLiteral("翌年"), 1, 50, QStringLiteral("2026-01-01"));
        set_purchase_mirror_match(matched, item_id, invoice, QStringLiteral("SSD"), QStringLiteral("顧客"),
                                  1000, QStringLiteral("2025-12-31"));
        set_purchase_mirror_dismissed(dismissed, true);
        set_supplier_invoice_number(QStringLiteral("ツクモ"), QStringLiteral("T1234567890123"));

        const QString from = QStringLiteral("2025-01-01"), to = QStringLiteral("2025-12-31");
        const ExportInputs combined =
            read_export_inputs(ExportKind::Combined, EXPORT_FORMAT_SIMPLE, from, to);
        QCOMPARE(combined.sales.size(), std::size_t(1));
        QCOMPARE(combined.purchases.size(), std::size_t(3));
        QCOMPARE(combined.matches.value(item_id).id, matched);
        QCOMPARE(combined.numbers.shop().value(QStringLiteral("ツクモ")), QStringLiteral("T1234567890123"));

        const ExportInputs candidates =
            read_export_inputs(ExportKind::StockCandidates, EXPORT_FORMAT_FREEE, from, to);
        QCOMPARE(candidates.sales.size(), std::size_t(0));
        QCOMPARE(candidates.purchases.size(), std::size_t(1));
        QCOMPARE(candidates.purchases[0].id, stock);

        const ExportInputs sales = read_export_inputs(ExportKind::Sales, EXPORT_FORMAT_YAYOI, {}, {});
        QCOMPARE(sales.sales.size(), std::size_t(1));
        QVERIFY(sales.purchases.empty());

        // Through the writer: the simple file shows the match and the shop's number.
        const QString file = path(QStringLiteral("in.csv"));
        QCOMPARE(write_export(ExportKind::Combined, EXPORT_FORMAT_SIMPLE, file, combined), 4);
        const Written w = read_back(file, false);
        QCOMPARE(w.rows[2][7], QStringLiteral("800"));
        QCOMPARE(w.rows[2][10], QStringLiteral("ツクモ"));
        QCOMPARE(w.rows[2][11], QStringLiteral("T1234567890123"));
    }
};

QTEST_GUILESS_MAIN(TestCsvExporter)
#include "tst_csv_exporter.moc"
