// The accounting CSV files, read back from the bytes written: per format the header, a sales and a
// purchase row cell by cell, the encoding, quoting and line ends; the invoice sums of the
// マネーフォワード file; the order and numbering of the combined files and their payments. The cells
// and the period are in tst_csv_exporter/cells.cpp, the export job in tst_csv_exporter/export_job.cpp.
#include "tst_csv_exporter/csv_exporter_test.h"

// One table per format: the file's header, its one data row, the encoding and the quoting.
void TestCsvExporter::format_files_data()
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

    QTest::newRow("simple sales") << EXPORT_FORMAT_SIMPLE << true << false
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
                                  << CsvRow{
                                         QStringLiteral("2026-03-05"),  QStringLiteral("山田商事, 本社"),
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

void TestCsvExporter::format_files()
{
    QFETCH(QString, format);
    QFETCH(bool, sales);
    QFETCH(bool, cp932);
    QFETCH(CsvRow, header);
    QFETCH(CsvRow, row);

    const QString file = path(QStringLiteral("out.csv"));
    const int count = sales ? export_sales(format, file, {sample_sale()}, sample_matches(), sample_numbers())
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
    QVERIFY(w.text.contains(sales ? QStringLiteral(",\"山田商事, 本社") : QStringLiteral("SSD 1TB, NVMe\"")));
    QVERIFY(!w.text.contains(QStringLiteral("\"売掛金\"")));
    QVERIFY(!w.text.contains(QStringLiteral("\"2026")));
}

void TestCsvExporter::reduced_rate_categories_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("sales");
    QTest::addColumn<bool>("cp932");
    QTest::addColumn<CellMap>("expected");
    QTest::newRow("yayoi sales") << EXPORT_FORMAT_YAYOI << true << true << CellMap{{6, "8軽"}};
    QTest::newRow("yayoi purchase") << EXPORT_FORMAT_YAYOI << false << true << CellMap{{3, "8軽"}};
    QTest::newRow("freee sales") << EXPORT_FORMAT_FREEE << true << false << CellMap{{4, "課税売上 8%（軽）"}};
    QTest::newRow("freee purchase") << EXPORT_FORMAT_FREEE << false << false
                                    << CellMap{{4, "課税仕入 8%（軽）"}};
    QTest::newRow("mfcloud sales") << EXPORT_FORMAT_MFCLOUD << true << false
                                   << CellMap{{9, "課税売上(軽)8%"}, {10, "3298"}, {11, "300"}};
    // 5,500 incl. 8 %: 5500 × 8 / 108 = 407.4.
    QTest::newRow("mfcloud purchase")
        << EXPORT_FORMAT_MFCLOUD << false << false << CellMap{{4, "課税仕入(軽)8%"}, {6, "407"}};
}

void TestCsvExporter::reduced_rate_categories()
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
void TestCsvExporter::mfcloud_lines_add_up_to_invoice_data()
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
    QTest::newRow("fractions and whole") << QList<double>{10.5, 20.5, 1000, 1148.85} << QList<int>{1, 1, 1, 3}
                                         << QList<bool>{false, false, false, false} << QStringLiteral("ceil");
}

void TestCsvExporter::mfcloud_lines_add_up_to_invoice()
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
        const Totals totals = calculate_totals(list_quote_items(ids[k]),
                                               rounding.isEmpty() ? TaxRounding() : TaxRounding(rounding));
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
void TestCsvExporter::combined_order_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("name_column");
    QTest::newRow("yayoi") << EXPORT_FORMAT_YAYOI << 7;
    QTest::newRow("freee") << EXPORT_FORMAT_FREEE << 7;
    QTest::newRow("mfcloud") << EXPORT_FORMAT_MFCLOUD << 12;
}

void TestCsvExporter::combined_order()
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

void TestCsvExporter::combined_simple_sections()
{
    const std::vector<SalesLine> sales = {sample_sale(),
                                          sale_on(QStringLiteral("2026-01-01"), QStringLiteral("S2"))};
    const std::vector<Purchase> purchases = {sample_purchase(),
                                             purchase_on(QStringLiteral("2027-01-01"), QStringLiteral("P2")),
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
void TestCsvExporter::payment_lines_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("expected"); // the payment rows, chosen cells joined by "|"
    QTest::newRow("yayoi") << EXPORT_FORMAT_YAYOI
                           << QStringList{"2026/03/05|普通預金|10560|売掛金|10560|入金 山田商事 20260301-7",
                                          "2026/03/05|支払手数料|440|売掛金|440|入金 山田商事 20260301-7",
                                          "2026/03/06|現金|55000|売掛金|55000|入金 佐藤 20260301-8"};
    QTest::newRow("mfcloud") << EXPORT_FORMAT_MFCLOUD
                             << QStringList{"2026-03-05|普通預金|10560|売掛金|10560|入金 山田商事 20260301-7",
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

void TestCsvExporter::payment_lines()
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

QTEST_GUILESS_MAIN(TestCsvExporter)
