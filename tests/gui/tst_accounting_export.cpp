// The accounting export as the user runs it: the format dialog (choices, defaults, period bounds),
// and the handlers end to end — the real dialog answered by clicks, the proposed file name, the
// written file read back, the boxes; cancelling writes nothing and a file that cannot be written is
// reported and never called a success.
#include "purchases/accounting_export.h"
#include "purchases/csv_export_dialog.h"
#include "db/database.h"
#include "recording_prompts.h"
#include "testutil.h"
#include "text/csv.h"
#include "widgets/widgets.h"

#include <QApplication>
#include <QFile>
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

    AccountingExportPrompts prompts()
    {
        AccountingExportPrompts p = AccountingExportPrompts::standard();
        p.prompts = m_prompts;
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
        QCOMPARE(dialog.period_button(CsvExportFormatDialog::ThisYear)->text(),
                 QStringLiteral("今年度（2026年）"));
        QCOMPARE(dialog.period_button(CsvExportFormatDialog::LastYear)->text(),
                 QStringLiteral("前年度（2025年）"));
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
        QCOMPARE(m_prompts->save_starts.size(), 1);
        QVERIFY(m_prompts->save_starts[0].endsWith(QStringLiteral("/会計CSV_freee.csv")));
        QCOMPARE(m_prompts->warnings.size(), 0);
        QCOMPARE(m_prompts->infos.size(), 1);
        QCOMPARE(m_prompts->infos[0].title, QStringLiteral("出力完了"));
        QCOMPARE(m_prompts->infos[0].text, QStringLiteral("CSVを保存しました（2件）:\n%1").arg(path));

        const QByteArray bytes = read_file_bytes(path);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const CsvTable rows = parse_csv(*decode_utf8_strict(bytes));
        QCOMPARE(rows.size(), std::size_t(3));
        QCOMPARE(rows[0][0], QStringLiteral("管理番号"));
        // The sale late on 31 December and the purchase of that day: the sale first.
        QCOMPARE(rows[1],
                 (CsvRow{QStringLiteral("1"), QStringLiteral("2025-12-31"), QStringLiteral("収入"),
                         QStringLiteral("10000"), QStringLiteral("課税売上 10%"), QStringLiteral("売上高"),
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
        QCOMPARE(m_prompts->infos.size(), 1);
        QVERIFY(m_prompts->infos[0].text.startsWith(QStringLiteral("CSVを保存しました（4件）")));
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
        QVERIFY(m_prompts->infos.isEmpty() && m_prompts->warnings.isEmpty());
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
        QCOMPARE(m_prompts->infos.size(), 2);
        QVERIFY(m_prompts->infos[0].text.startsWith(QStringLiteral("CSVを保存しました（2件）")));
        // The matched purchase is no stock candidate.
        QVERIFY(m_prompts->infos[1].text.startsWith(QStringLiteral("CSVを保存しました（1件）")));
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
        QVERIFY(m_prompts->infos.isEmpty());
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
};

QTEST_MAIN(TestAccountingExport)
#include "tst_accounting_export.moc"
