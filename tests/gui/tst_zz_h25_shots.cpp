#include "accounting/accounting_mapping_dialog.h"
#include "accounting/export_preview_dialog.h"
#include "accounting/export_result_dialog.h"
#include "db/database.h"
#include "export/export_job.h"
#include "purchases/csv_export_dialog.h"
#include "screens/app_stylesheet.h"
#include "testutil.h"
#include <QApplication>
#include <QRadioButton>
#include <QtTest/QtTest>
using namespace orvane;
class Shots : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shots() {
        test::Sandbox sandbox;
        init_db();
        qApp->setStyleSheet(build_app_stylesheet(QStringLiteral("dark"), QStringLiteral("100")));
        const auto inv = [](const QString &c, const QString &p, const QString &d, double price, int qty) {
            const std::int64_t id = create_quote(c, p, std::nullopt, {}, d, DOCUMENT_TYPE_INVOICE, d);
            LineItem item; item.product_name = QStringLiteral("USB-C ケーブル"); item.sale_price = price; item.quantity = qty; item.unit_price = price * 0.8;
            add_quote_item(id, item);
            LineItem b = item; b.product_name = QStringLiteral("設定作業"); b.sale_price = 99.5; b.quantity = 3; add_quote_item(id, b);
        };
        inv(QStringLiteral("山田商事"), QStringLiteral("PC入替"), QStringLiteral("2026-04-11 10:00:00"), 52200, 1);
        inv(QStringLiteral("髙橋〜工房"), QStringLiteral("剝離修理😀"), QStringLiteral("2026-05-02 10:00:00"), 1234.5, 2);
        inv(QStringLiteral("佐藤工業"), QStringLiteral("ケーブル類 ¢"), QStringLiteral("2026-06-10 10:00:00"), 4800, 3);
        add_manual_purchase_mirror(QStringLiteral("SSD 1TB"), 2, 2750, QStringLiteral("2026-04-07"), QStringLiteral("ツクモ"));
        add_manual_purchase_mirror(QStringLiteral("HDMI ケーブル"), 1, 1280, QStringLiteral("2026-05-07"), QStringLiteral("ドスパラ"));

        CsvExportFormatDialog dialog(nullptr, QDate(2026, 6, 15), 4, [](QWidget *) { return std::optional<int>(4); });
        dialog.format_button(SERVICE_YAYOI)->click();
        dialog.period_button(CsvExportFormatDialog::ThisFiscalYear)->click();
        dialog.show(); QTest::qWait(200);
        dialog.grab().save(QStringLiteral("/work/shots/h25/export_dialog.png"));

        const ExportInputs inputs = read_export_inputs(ExportKind::Combined, SERVICE_YAYOI, QStringLiteral("2026-04-01"), QStringLiteral("2027-03-31"));
        const ExportTable table = build_export(ExportKind::Combined, SERVICE_YAYOI, inputs);
        ExportPreviewDialog preview(nullptr, {CsvExportFormatDialog::format_label(SERVICE_YAYOI), CsvExportFormatDialog::period_label(QStringLiteral("2026-04-01"), QStringLiteral("2027-03-31")), preview_export(table)});
        preview.show(); QTest::qWait(200);
        preview.grab().save(QStringLiteral("/work/shots/h25/preview_yayoi_import.png"));

        const ExportInputs mf = read_export_inputs(ExportKind::Combined, SERVICE_MF, {}, {});
        ExportPreviewDialog preview2(nullptr, {CsvExportFormatDialog::format_label(SERVICE_MF), CsvExportFormatDialog::period_label({}, {}), preview_export(build_export(ExportKind::Combined, SERVICE_MF, mf))});
        preview2.show(); QTest::qWait(200);
        preview2.grab().save(QStringLiteral("/work/shots/h25/preview_mf_import.png"));

        ExportResultDialog result(nullptr, 6, sandbox.path(QStringLiteral("会計CSV_弥生_20260401-20270331.csv")));
        result.show(); QTest::qWait(200);
        result.grab().save(QStringLiteral("/work/shots/h25/export_result.png"));

        std::vector<AccountingMapping> maps;
        for (const QString &s : accounting_services()) maps.push_back(AccountingMapping(s));
        AccountingMappingDialog names(nullptr, maps, 4, SERVICE_YAYOI);
        names.show(); QTest::qWait(200);
        names.grab().save(QStringLiteral("/work/shots/h25/names_dialog.png"));
    }
};
QTEST_MAIN(Shots)
#include "tst_zz_h25_shots.moc"
