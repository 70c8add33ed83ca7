// What the export job adds to the files: their default names and the records each export reads from the
// store.
#include "csv_exporter_test.h"

void TestCsvExporter::file_names_data()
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
    QTest::newRow("combined simple") << int(ExportKind::Combined) << EXPORT_FORMAT_SIMPLE
                                     << QStringLiteral("会計CSV.csv");
    QTest::newRow("stock simple") << int(ExportKind::StockCandidates) << EXPORT_FORMAT_SIMPLE
                                  << QStringLiteral("在庫候補.csv");
}

void TestCsvExporter::file_names()
{
    QFETCH(int, kind);
    QFETCH(QString, format);
    QFETCH(QString, name);
    QCOMPARE(export_file_name(ExportKind(kind), format), name);
}

// What each export reads: a matched and a dismissed purchase are in the combined file, not
// among the stock candidates; the period applies to both sides.
void TestCsvExporter::inputs_from_the_store()
{
    init_db();
    const std::int64_t invoice = create_quote(QStringLiteral("顧客"), QStringLiteral("案件"), std::nullopt,
                                              {}, QStringLiteral("2025-12-01T09:00:00"),
                                              DOCUMENT_TYPE_INVOICE, QStringLiteral("2025-12-31T22:30:00"));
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
    set_purchase_mirror_match(matched, item_id, invoice, QStringLiteral("SSD"), QStringLiteral("顧客"), 1000,
                              QStringLiteral("2025-12-31"));
    set_purchase_mirror_dismissed(dismissed, true);
    set_supplier_invoice_number(QStringLiteral("ツクモ"), QStringLiteral("T1234567890123"));

    const QString from = QStringLiteral("2025-01-01"), to = QStringLiteral("2025-12-31");
    const ExportInputs combined = read_export_inputs(ExportKind::Combined, EXPORT_FORMAT_SIMPLE, from, to);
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
