// The accounting export as the user runs it: the format dialog (choices, defaults, period bounds),
// and the handlers end to end — the real dialog answered by clicks, the proposed file name, the
// written file read back, the boxes; cancelling writes nothing and a file that cannot be written is
// reported and never called a success.
#include "accounting/accounting_mapping_dialog.h"
#include "accounting/export_result_dialog.h"
#include "purchases/accounting_export.h"
#include "purchases/csv_export_dialog.h"
#include "db/database.h"
#include "recording_prompts.h"
#include "testutil.h"
#include "text/csv.h"
#include "widgets/widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QtTest>
#include <memory>

using namespace orvane;

namespace {

// Runs act on the format dialog as soon as it is shown (its exec() blocks the test).
void when_dialog_shown(std::function<void(CsvExportFormatDialog *)> act)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, act] {
        if (auto *dialog = qobject_cast<CsvExportFormatDialog *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

} // namespace

class TestAccountingExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Sandbox> m_sandbox;
    // The boxes and the save dialog, recorded; the save dialog answers save_answer.
    std::shared_ptr<test::RecordingPrompts> m_prompts = std::make_shared<test::RecordingPrompts>();

    // The previews shown and the answer given to them; the written files reported.
    QList<ExportPreviewSummary> m_previews;
    bool m_preview_answer = true;
    QList<std::pair<int, QString>> m_written;

    AccountingExportPrompts prompts()
    {
        AccountingExportPrompts p = AccountingExportPrompts::standard();
        p.prompts = m_prompts;
        p.confirm_preview = [this](QWidget *, const ExportPreviewSummary &summary) {
            m_previews << summary;
            return m_preview_answer;
        };
        p.show_written = [this](QWidget *, int count, const QString &path) {
            m_written.append({count, path});
        };
        return p;
    }

    // One invoice line of 2025 and one of 2026, a purchase in each year, one of them matched.
    void fill_store()
    {
        init_db();
        const auto invoice = [](const QString &customer, const QString &issued, double price) {
            const std::int64_t id = create_quote(customer, QStringLiteral("案件"), std::nullopt, {}, issued,
                                                 DOCUMENT_TYPE_INVOICE, issued);
            LineItem item;
            item.product_name = QStringLiteral("SSD, 1TB");
            item.sale_price = price;
            item.unit_price = 8000;
            return std::pair{id, add_quote_item(id, item)};
        };
        const auto [old_invoice, old_item] =
            invoice(QStringLiteral("旧年の客"), QStringLiteral("2025-12-31T23:00:00"), 10000);
        invoice(QStringLiteral("今年の客"), QStringLiteral("2026-04-01T10:00:00"), 20000);
        const std::int64_t matched = add_manual_purchase_mirror(
            QStringLiteral("SSD"), 1, 8800, QStringLiteral("2025-12-31"), QStringLiteral("ツクモ"));
        add_manual_purchase_mirror(QStringLiteral("在庫品"), 1, 550, QStringLiteral("2026-02-01"),
                                   QStringLiteral("ドスパラ"));
        set_purchase_mirror_match(matched, old_item, old_invoice, QStringLiteral("SSD"),
                                  QStringLiteral("旧年の客"), 10000, QStringLiteral("2025-12-31"));
    }

private Q_SLOTS:
    void init()
    {
        m_sandbox = std::make_unique<test::Sandbox>();
        m_prompts = std::make_shared<test::RecordingPrompts>();
        m_previews.clear();
        m_preview_answer = true;
        m_written.clear();
    }
    void cleanup() { m_sandbox.reset(); }

    void dialog_choices()
    {
        CsvExportFormatDialog dialog(nullptr, QDate(2026, 6, 15));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("CSV出力設定"));
        QVERIFY(dialog.minimumWidth() >= 380);
        QCOMPARE(dialog.selected_format(), QStringLiteral("yayoi"));
        QCOMPARE(dialog.selected_period(), (std::pair<QString, QString>{}));
        QCOMPARE(dialog.format_button(QStringLiteral("freee"))->text(),
                 QStringLiteral("freee会計 取引インポート形式"));
        QCOMPARE(dialog.format_button(QStringLiteral("mfcloud"))->text(),
                 QStringLiteral("マネーフォワード クラウド会計 仕訳形式"));
        QCOMPARE(dialog.format_button(QStringLiteral("simple"))->text(),
                 QStringLiteral("シンプルCSV（汎用）"));
        // Each period says what it is.
        QCOMPARE(dialog.period_button(CsvExportFormatDialog::ThisYear)->text(),
                 QStringLiteral("今年（2026年1月〜12月）"));
        QCOMPARE(dialog.period_button(CsvExportFormatDialog::LastYear)->text(),
                 QStringLiteral("昨年（2025年1月〜12月）"));
        QCOMPARE(dialog.period_button(CsvExportFormatDialog::ThisFiscalYear)->text(),
                 QStringLiteral("今期（2026年1月〜12月）"));
        QCOMPARE(dialog.period_button(CsvExportFormatDialog::Custom)->text(), QStringLiteral("期間を指定"));
        const auto *form = qobject_cast<QFormLayout *>(dialog.from_edit()->parentWidget()->layout());
        QCOMPARE(qobject_cast<QLabel *>(form->labelForField(dialog.from_edit()))->text(),
                 QStringLiteral("開始日"));
        QCOMPARE(qobject_cast<QLabel *>(form->labelForField(dialog.to_edit()))->text(),
                 QStringLiteral("終了日"));
        QCOMPARE(dialog.export_button()->text(), QStringLiteral("出力"));
        QCOMPARE(dialog.export_button()->objectName(), QStringLiteral("primaryBtn"));

        // The custom fields start at 1 January and today, usable only while their choice is made.
        QCOMPARE(dialog.from_edit()->date(), QDate(2026, 1, 1));
        QCOMPARE(dialog.to_edit()->date(), QDate(2026, 6, 15));
        QCOMPARE(dialog.from_edit()->displayFormat(), QStringLiteral("yyyy-MM-dd"));
        QVERIFY(!dialog.from_edit()->isEnabled());
        dialog.period_button(CsvExportFormatDialog::Custom)->click();
        QVERIFY(dialog.from_edit()->isEnabled() && dialog.to_edit()->isEnabled());
        dialog.from_edit()->setDate(QDate(2026, 7, 1));
        QCOMPARE(dialog.selected_period(),
                 (std::pair{QStringLiteral("2026-07-01"), QStringLiteral("2026-06-15")}));

        dialog.period_button(CsvExportFormatDialog::LastYear)->click();
        QVERIFY(!dialog.to_edit()->isEnabled());
        QCOMPARE(dialog.selected_period(),
                 (std::pair{QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31")}));
        dialog.period_button(CsvExportFormatDialog::ThisYear)->click();
        QCOMPARE(dialog.selected_period(),
                 (std::pair{QStringLiteral("2026-01-01"), QStringLiteral("2026-12-31")}));
        dialog.format_button(QStringLiteral("mfcloud"))->click();
        QCOMPARE(dialog.selected_format(), QStringLiteral("mfcloud"));
        dialog.format_button(SERVICE_MF)->click();
        QCOMPARE(dialog.selected_format(), SERVICE_MF);
    }

    // 今期 and 前期 from the fiscal year's first month; the names button may change that month.
    void fiscal_periods_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("start_month");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("last_from");
        QTest::addColumn<QString>("last_to");
        QTest::newRow("April books in June")
            << QDate(2026, 6, 15) << 4 << QStringLiteral("今期（2026年4月〜2027年3月）")
            << QStringLiteral("2026-04-01") << QStringLiteral("2027-03-31") << QStringLiteral("2025-04-01")
            << QStringLiteral("2026-03-31");
        QTest::newRow("April books in February")
            << QDate(2026, 2, 10) << 4 << QStringLiteral("今期（2025年4月〜2026年3月）")
            << QStringLiteral("2025-04-01") << QStringLiteral("2026-03-31") << QStringLiteral("2024-04-01")
            << QStringLiteral("2025-03-31");
        QTest::newRow("first day of the fiscal year")
            << QDate(2026, 10, 1) << 10 << QStringLiteral("今期（2026年10月〜2027年9月）")
            << QStringLiteral("2026-10-01") << QStringLiteral("2027-09-30") << QStringLiteral("2025-10-01")
            << QStringLiteral("2026-09-30");
        QTest::newRow("calendar books")
            << QDate(2028, 2, 29) << 1 << QStringLiteral("今期（2028年1月〜12月）")
            << QStringLiteral("2028-01-01") << QStringLiteral("2028-12-31") << QStringLiteral("2027-01-01")
            << QStringLiteral("2027-12-31");
    }
    void fiscal_periods()
    {
        QFETCH(QDate, today);
        QFETCH(int, start_month);
        QFETCH(QString, label);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, last_from);
        QFETCH(QString, last_to);
        CsvExportFormatDialog dialog(nullptr, today, start_month);
        QCOMPARE(dialog.period_button(CsvExportFormatDialog::ThisFiscalYear)->text(), label);
        dialog.period_button(CsvExportFormatDialog::ThisFiscalYear)->click();
        QCOMPARE(dialog.selected_period(), (std::pair{from, to}));
        dialog.period_button(CsvExportFormatDialog::LastFiscalYear)->click();
        QCOMPARE(dialog.selected_period(), (std::pair{last_from, last_to}));
    }

    void names_button_updates_fiscal_periods()
    {
        CsvExportFormatDialog dialog(nullptr, QDate(2026, 6, 15), 1,
                                     [](QWidget *) { return std::optional<int>(7); });
        dialog.names_button()->click();
        QCOMPARE(dialog.period_button(CsvExportFormatDialog::ThisFiscalYear)->text(),
                 QStringLiteral("今期（2025年7月〜2026年6月）"));
    }

    // The toolbar's combined export through the real dialog: freee, a custom period of 2025.
    void combined_export_through_the_dialog()
    {
        fill_store();
        const QString path = m_sandbox->path(QStringLiteral("会計.csv"));
        m_prompts->save_answer = path;
        AccountingExport exporter(nullptr, prompts());
        when_dialog_shown([](CsvExportFormatDialog *dialog) {
            dialog->format_button(QStringLiteral("freee"))->click();
            dialog->period_button(CsvExportFormatDialog::Custom)->click();
            dialog->from_edit()->setDate(QDate(2025, 1, 1));
            dialog->to_edit()->setDate(QDate(2025, 12, 31));
            dialog->export_button()->click();
        });
        const std::optional<int> count = exporter.run(ExportKind::Combined);
        QCOMPARE(count.value_or(-1), 2);
        // The preview came first, with the period as it was chosen.
        QCOMPARE(m_previews.size(), 1);
        QCOMPARE(m_previews[0].format_label, QStringLiteral("freee会計 取引インポート形式"));
        QCOMPARE(m_previews[0].period_label, QStringLiteral("2025年1月1日〜2025年12月31日"));
        QCOMPARE(m_previews[0].preview.data_rows, 2);
        QCOMPARE(m_previews[0].preview.sales_sum, 11000);
        QCOMPARE(m_previews[0].preview.purchase_sum, 8800);
        QCOMPARE(m_prompts->save_starts.size(), 1);
        QVERIFY(m_prompts->save_starts[0].endsWith(QStringLiteral("/会計CSV_freee_20250101-20251231.csv")));
        QCOMPARE(m_prompts->warnings.size(), 0);
        QCOMPARE(m_written, (QList<std::pair<int, QString>>{{2, path}}));

        const QByteArray bytes = read_file_bytes(path);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const CsvTable rows = parse_csv(*decode_utf8_strict(bytes));
        QCOMPARE(rows.size(), std::size_t(3));
        QCOMPARE(rows[0][0], QStringLiteral("管理番号"));
        // The sale late on 31 December and the purchase of that day: the sale first.
        QCOMPARE(rows[1],
                 (CsvRow{QStringLiteral("1"), QStringLiteral("2025-12-31"), QStringLiteral("収入"),
                         QStringLiteral("11000"), QStringLiteral("課税売上 10%"), QStringLiteral("売上高"),
                         QStringLiteral("旧年の客"), QStringLiteral("SSD, 1TB"), QString(), QString(),
                         QString(), QString(), QString(), QString()}));
        QCOMPARE(rows[2][0], QStringLiteral("2"));
        QCOMPARE(rows[2][2], QStringLiteral("支出"));
        QCOMPARE(rows[2][3], QStringLiteral("8800"));
        QCOMPARE(rows[2][6], QStringLiteral("ツクモ"));
    }

    // The same handler for the whole period, yayoi: the file is code page 932.
    void combined_export_all_time_yayoi()
    {
        fill_store();
        const QString path = m_sandbox->path(QStringLiteral("y.csv"));
        m_prompts->save_answer = path;
        AccountingExport exporter(nullptr, prompts());
        when_dialog_shown([](CsvExportFormatDialog *dialog) { dialog->export_button()->click(); });
        exporter.on_accounting_export_requested();
        QCOMPARE(m_written.size(), 1);
        QCOMPARE(m_written[0].first, 4);
        QVERIFY(m_prompts->save_starts[0].endsWith(QStringLiteral("/会計CSV_弥生会計.csv")));
        const QByteArray bytes = read_file_bytes(path);
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        const std::optional<QString> text = decode_cp932_strict(bytes);
        QVERIFY(text);
        const CsvTable rows = parse_csv(*text);
        QCOMPARE(rows.size(), std::size_t(5));
        QCOMPARE(rows[1][0], QStringLiteral("2025/12/31"));
        QCOMPARE(rows[4][0], QStringLiteral("2026/04/01"));
    }

    void cancelling_writes_nothing()
    {
        fill_store();
        m_prompts->save_answer = m_sandbox->path(QStringLiteral("never.csv"));
        AccountingExport exporter(nullptr, prompts());
        when_dialog_shown([](CsvExportFormatDialog *dialog) { dialog->reject(); });
        QCOMPARE(exporter.run(ExportKind::Sales), std::nullopt);
        QVERIFY(m_prompts->save_starts.isEmpty());

        // Cancelling the file choice.
        AccountingExportPrompts p = prompts();
        p.choose_format = [](QWidget *) {
            return std::optional<ExportChoice>({EXPORT_FORMAT_SIMPLE, {}, {}});
        };
        m_prompts->save_answer.clear();
        AccountingExport second(nullptr, p);
        QCOMPARE(second.run(ExportKind::StockCandidates), std::nullopt);
        QCOMPARE(m_prompts->save_starts.size(), 1);
        QVERIFY(m_prompts->save_starts[0].endsWith(QStringLiteral("/在庫候補.csv")));
        QVERIFY(m_written.isEmpty() && m_prompts->warnings.isEmpty());
        QVERIFY(!QFile::exists(m_sandbox->path(QStringLiteral("never.csv"))));

        // Going back from the preview: no file is asked for, nothing is written.
        m_preview_answer = false;
        m_prompts->save_answer = m_sandbox->path(QStringLiteral("never.csv"));
        QCOMPARE(second.run(ExportKind::Combined), std::nullopt);
        QCOMPARE(m_previews.size(), 2);
        QCOMPARE(m_prompts->save_starts.size(), 1);
        QVERIFY(!QFile::exists(m_sandbox->path(QStringLiteral("never.csv"))));
    }

    // The sales and stock buttons' handlers: their records and file names.
    void sales_and_stock_exports()
    {
        fill_store();
        AccountingExportPrompts p = prompts();
        p.choose_format = [](QWidget *) {
            return std::optional<ExportChoice>({EXPORT_FORMAT_MFCLOUD, {}, {}});
        };
        AccountingExport exporter(nullptr, p);
        m_prompts->save_answer = m_sandbox->path(QStringLiteral("sales.csv"));
        exporter.on_sales_export_csv_requested();
        m_prompts->save_answer = m_sandbox->path(QStringLiteral("stock.csv"));
        exporter.on_inventory_export_csv_requested();
        QCOMPARE(m_prompts->save_starts.size(), 2);
        QVERIFY(m_prompts->save_starts[0].endsWith(QStringLiteral("/売上明細_マネーフォワード.csv")));
        QVERIFY(m_prompts->save_starts[1].endsWith(QStringLiteral("/在庫候補_マネーフォワード.csv")));
        QCOMPARE(m_written.size(), 2);
        QCOMPARE(m_written[0].first, 2);
        // The matched purchase is no stock candidate.
        QCOMPARE(m_written[1].first, 1);
        const CsvTable stock =
            parse_csv(*decode_utf8_strict(read_file_bytes(m_sandbox->path(QStringLiteral("stock.csv")))));
        QCOMPARE(stock.size(), std::size_t(2));
        QCOMPARE(stock[1][12], QStringLiteral("ドスパラ 在庫品"));
        QCOMPARE(stock[1][6], QStringLiteral("50"));
    }

    // A folder that does not exist (root may write anywhere else): a warning, no success, and a
    // file already at a writable place is replaced only by a complete one.
    void unwritable_file_is_reported()
    {
        fill_store();
        AccountingExportPrompts p = prompts();
        p.choose_format = [](QWidget *) {
            return std::optional<ExportChoice>({EXPORT_FORMAT_YAYOI, {}, {}});
        };
        AccountingExport exporter(nullptr, p);
        m_prompts->save_answer = m_sandbox->path(QStringLiteral("gone/会計CSV_弥生会計.csv"));
        QCOMPARE(exporter.run(ExportKind::Combined), std::nullopt);
        QVERIFY(m_written.isEmpty());
        QCOMPARE(m_prompts->warnings.size(), 1);
        QCOMPARE(m_prompts->warnings[0].title, QStringLiteral("出力エラー"));
        QVERIFY(m_prompts->warnings[0].text.startsWith(QStringLiteral("CSVを保存できませんでした。\n")));
        QVERIFY(m_prompts->warnings[0].text.contains(QStringLiteral("gone")));
        QVERIFY(!QFile::exists(m_prompts->save_answer));

        // An existing file is replaced.
        const QString existing = m_sandbox->path(QStringLiteral("old.csv"));
        write_csv_bytes(existing, "old content");
        m_prompts->save_answer = existing;
        QCOMPARE(exporter.run(ExportKind::Combined), std::optional<int>(4));
        QVERIFY(read_file_bytes(existing).startsWith(encode_cp932(QStringLiteral("伝票日付"))));
    }

    // A service's own layout: the user's names, the cells code page 932 cannot hold in the
    // preview, and names the service would refuse stop the export before anything is written.
    void official_layout_with_preview_and_names()
    {
        fill_store();
        update_quote_header(1, QStringLiteral("旧年の客〜¢"), QStringLiteral("案件"));
        AccountingMapping names(SERVICE_YAYOI);
        names.set(mapping_key::SALES, QStringLiteral("商品売上"));
        save_accounting_mapping(names);
        AccountingExportPrompts p = prompts();
        p.choose_format = [](QWidget *) {
            return std::optional<ExportChoice>(
                {SERVICE_YAYOI, QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31")});
        };
        AccountingExport exporter(nullptr, p);
        m_prompts->save_answer = m_sandbox->path(QStringLiteral("yayoi.csv"));
        QCOMPARE(exporter.run(ExportKind::Combined), std::optional<int>(2));
        QVERIFY(m_prompts->save_starts[0].endsWith(QStringLiteral("/会計CSV_弥生_20250101-20251231.csv")));
        const ExportPreview &preview = m_previews.at(0).preview;
        QCOMPARE(preview.problem_count, 1);
        QCOMPARE(describe_problem(preview.problems.at(0)),
                 QStringLiteral("1行目「摘要」: 〜 → ～、¢ → ￠（旧年の客〜¢ 案件）"));
        const CsvTable rows = parse_csv(decode_cp932(read_file_bytes(m_prompts->save_answer)));
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(rows[0][0], QStringLiteral("2000"));
        QCOMPARE(rows[0][10], QStringLiteral("商品売上"));
        QCOMPARE(rows[0][16], QStringLiteral("旧年の客～￠ 案件"));

        // A name 弥生 would cut: the user is told what to fix; no preview, no file.
        names.set(mapping_key::SALES, QStringLiteral("とても長い売上高の勘定科目"));
        save_accounting_mapping(names);
        QCOMPARE(exporter.run(ExportKind::Combined), std::nullopt);
        QCOMPARE(m_previews.size(), 1);
        QCOMPARE(m_prompts->warnings.size(), 1);
        QVERIFY(m_prompts->warnings[0].text.contains(QStringLiteral("12文字")));
    }

    void result_dialog_opens_the_folder()
    {
        QStringList opened;
        const QString path = m_sandbox->path(QStringLiteral("out/会計CSV.csv"));
        ExportResultDialog dialog(nullptr, 3, path, [&](const QString &folder) { opened << folder; });
        QCOMPARE(dialog.windowTitle(), QStringLiteral("出力完了"));
        QCOMPARE(dialog.message_label()->text(), QStringLiteral("CSVを保存しました（3件）。保存先:"));
        QCOMPARE(dialog.path_label()->text(), QDir::toNativeSeparators(path));
        dialog.open_folder_button()->click();
        QCOMPARE(opened, QStringList{m_sandbox->path(QStringLiteral("out"))});
    }

    // The names dialog: prefilled with what is stored or the defaults, the method's tax names, a
    // reset per service, and names the service would refuse kept from being saved.
    void names_dialog()
    {
        AccountingMapping yayoi(SERVICE_YAYOI);
        yayoi.set(mapping_key::PURCHASES, QStringLiteral("商品仕入"));
        std::vector<AccountingMapping> stored = {yayoi, AccountingMapping(SERVICE_FREEE),
                                                 AccountingMapping(SERVICE_MF)};
        AccountingMappingDialog dialog(nullptr, stored, 4, SERVICE_FREEE);
        QCOMPARE(dialog.tabs()->currentIndex(), 1);
        QCOMPARE(dialog.fiscal_start_month(), 4);
        QCOMPARE(dialog.field(SERVICE_YAYOI, mapping_key::PURCHASES)->text(), QStringLiteral("商品仕入"));
        QCOMPARE(dialog.field(SERVICE_YAYOI, mapping_key::TAX_SALES_STANDARD)->text(),
                 QStringLiteral("課税売上込10%"));
        QCOMPARE(dialog.field(SERVICE_MF, mapping_key::TAX_SALES_REDUCED)->text(),
                 QStringLiteral("課税売上 (軽)8%"));
        // 税抜 books: the 弥生 tax names follow the method.
        dialog.method_box(SERVICE_YAYOI)->setCurrentIndex(1);
        QCOMPARE(dialog.field(SERVICE_YAYOI, mapping_key::TAX_SALES_STANDARD)->text(),
                 QStringLiteral("課税売上内10%"));
        QCOMPARE(dialog.mappings().at(0).value(mapping_key::METHOD), METHOD_EXCLUSIVE);
        dialog.reset_button(SERVICE_YAYOI)->click();
        QCOMPARE(dialog.field(SERVICE_YAYOI, mapping_key::PURCHASES)->text(), QStringLiteral("仕入高"));
        QCOMPARE(dialog.method_box(SERVICE_YAYOI)->currentIndex(), 0);

        dialog.field(SERVICE_YAYOI, mapping_key::sub_account_of(mapping_key::BANK))
            ->setText(QStringLiteral("みずほ銀行"));
        dialog.field(SERVICE_YAYOI, mapping_key::SALES)
            ->setText(QStringLiteral("とても長い売上高の勘定科目"));
        dialog.show();
        dialog.save_button()->click();
        QVERIFY(dialog.isVisible()); // not accepted
        QVERIFY(dialog.problems_label()->isVisibleTo(&dialog));
        QVERIFY(dialog.problems_label()->text().startsWith(
            QStringLiteral("弥生会計: 勘定科目（売上高）は12文字まで")));
        dialog.field(SERVICE_YAYOI, mapping_key::SALES)->setText(QStringLiteral("商品売上"));
        dialog.save_button()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const std::vector<AccountingMapping> edited = dialog.mappings();
        QCOMPARE(edited.at(0).value(mapping_key::sub_account_of(mapping_key::BANK)),
                 QStringLiteral("みずほ銀行"));
        QCOMPARE(edited.at(0).value(mapping_key::SALES), QStringLiteral("商品売上"));
        QCOMPARE(edited.at(0).stored().size(), 2);
    }
};

QTEST_MAIN(TestAccountingExport)
#include "tst_accounting_export.moc"
