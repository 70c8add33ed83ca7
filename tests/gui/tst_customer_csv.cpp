// The customer CSV files: the export's bytes, the import wizard offscreen (heading guess, column
// choices, preview, count line, the duplicate rule), a round trip of every field, the encodings,
// broken files, the list's menu, and the form's two postal lookups.
#include "masters/customer_csv.h"
#include "masters/customer_panel.h"
#include "db/database.h"
#include "db/masters.h"
#include "recording_prompts.h"
#include "testutil.h"
#include "widgets/widgets.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest/QtTest>
#include <memory>

using namespace orvane;

namespace {

using Message = test::Shown;

Customer customer(const QString &name)
{
    Customer c;
    c.name = name;
    return c;
}

QStringList stored_names()
{
    QStringList names;
    for (const Customer &c : list_customers())
        names.append(c.name);
    return names;
}

const QString SHIPPED_DB = QStringLiteral(ORVANE_TEST_SOURCE_DIR "/../assets/zipcode.db");

} // namespace

class TestCustomerCsv : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Sandbox> m_sandbox;
    std::shared_ptr<test::RecordingPrompts> m_prompts;

    QString write_file(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_sandbox->path(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write the fixture");
        return path;
    }

    std::unique_ptr<CustomerImportWizard> wizard_for(const QString &path)
    {
        return std::make_unique<CustomerImportWizard>(path, read_customer_csv(path), m_prompts);
    }

    static int column_of(CustomerImportWizard &w, const char *key)
    {
        return w.column_choice(QString::fromLatin1(key))->currentIndex() - 1;
    }

private Q_SLOTS:
    void init()
    {
        m_sandbox = std::make_unique<test::Sandbox>();
        init_db();
        m_prompts = std::make_shared<test::RecordingPrompts>();
    }
    void cleanup() { m_sandbox.reset(); }

    void heading_is_guessed_and_columns_assigned()
    {
        const QString path = write_file(QStringLiteral("h.csv"),
                                        "会社名,TEL,E-Mail\r\n山田商店,03-1111-2222,info@yamada.jp\r\n"
                                        "鈴木工業,06-3333-4444,\r\n");
        auto w = wizard_for(path);
        QVERIFY(w->heading_box()->isChecked());
        QCOMPARE(w->file_label()->text(), QStringLiteral("ファイル: %1（3行を検出）").arg(path));
        QCOMPARE(column_of(*w, "name"), 0);
        QCOMPARE(column_of(*w, "phone"), 1);
        QCOMPARE(column_of(*w, "email"), 2);
        for (const char *key :
             {"furigana", "default_honorific", "contact_name", "postal_code", "address", "fax", "notes"})
            QCOMPARE(column_of(*w, key), -1);
        NoWheelComboBox *name = w->column_choice(QStringLiteral("name"));
        QCOMPARE(name->count(), 4);
        QCOMPARE(name->itemText(0), QStringLiteral("(取り込まない)"));
        QCOMPARE(name->itemText(1), QStringLiteral("列1: 会社名"));
        QCOMPARE(name->itemText(3), QStringLiteral("列3: E-Mail"));
        QCOMPARE(w->preview_table()->rowCount(), 2);
        QCOMPARE(w->preview_table()->item(1, 0)->text(), QStringLiteral("鈴木工業"));
        QCOMPARE(w->preview_table()->item(0, 6)->text(), QStringLiteral("03-1111-2222"));
        QCOMPARE(w->count_label()->text(),
                 QStringLiteral("取り込み対象: 2件（顧客名が空の行は除外されます）"));
        QVERIFY(w->import_button()->isEnabled());

        // Without the heading row the samples come from the data and nothing is assigned.
        w->heading_box()->setChecked(false);
        QCOMPARE(name->itemText(1), QStringLiteral("列1: 会社名"));
        QCOMPARE(column_of(*w, "name"), -1);
        QCOMPARE(w->preview_table()->rowCount(), 3);
        QVERIFY(!w->import_button()->isEnabled());
        w->heading_box()->setChecked(true);
        QCOMPARE(column_of(*w, "email"), 2);
        QVERIFY(stored_names().isEmpty());
    }

    // Numbers written by other programs in full width are stored as the form stores them; the
    // preview shows them so, and shows every one of its five rows.
    void import_normalises_numbers_and_previews_five_rows()
    {
        const QString path =
            write_file(QStringLiteral("n.csv"),
                       QStringLiteral("会社名,郵便番号,TEL,FAX\r\n"
                                      "渋谷商店,150－0002,03－1111－2222,０３ー１１１１ー２２２３\r\n"
                                      "丸の内商事,〒100-0005,（03）5555-6666,\r\n"
                                      "札幌販売,0600042,011 222 3333,\r\n"
                                      "海外,SW1A 1AA,+44 20 7946 0000,\r\n"
                                      "五番目,,,\r\n"
                                      "六番目,,,\r\n")
                           .toUtf8());
        auto w = wizard_for(path);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTableWidget *preview = w->preview_table();
        QCOMPARE(preview->rowCount(), 5);
        int postal_field = -1;
        for (std::size_t i = 0; i < CUSTOMER_CSV_FIELDS.size(); ++i)
            if (CUSTOMER_CSV_FIELDS[i].key == QLatin1String("postal_code"))
                postal_field = int(i);
        QCOMPARE(preview->item(0, postal_field)->text(), QStringLiteral("150-0002"));
        QVERIFY(preview->rowViewportPosition(4) + preview->rowHeight(4) <= preview->viewport()->height());

        w->import_button()->click();
        QList<Customer> stored;
        for (const Customer &c : list_customers())
            stored.append(c);
        const auto find = [&stored](const QString &name) {
            for (const Customer &c : stored)
                if (c.name == name)
                    return c;
            return Customer{};
        };
        QCOMPARE(find(QStringLiteral("渋谷商店")).postal_code, QStringLiteral("150-0002"));
        QCOMPARE(find(QStringLiteral("渋谷商店")).phone, QStringLiteral("03-1111-2222"));
        QCOMPARE(find(QStringLiteral("渋谷商店")).fax, QStringLiteral("03-1111-2223"));
        QCOMPARE(find(QStringLiteral("丸の内商事")).postal_code, QStringLiteral("100-0005"));
        QCOMPARE(find(QStringLiteral("丸の内商事")).phone, QStringLiteral("(03)5555-6666"));
        QCOMPARE(find(QStringLiteral("札幌販売")).postal_code, QStringLiteral("060-0042"));
        QCOMPARE(find(QStringLiteral("札幌販売")).phone, QStringLiteral("011 222 3333"));
        // Not a Japanese postal code: kept as written.
        QCOMPARE(find(QStringLiteral("海外")).postal_code, QStringLiteral("SW1A 1AA"));
        QCOMPARE(find(QStringLiteral("海外")).phone, QStringLiteral("+44 20 7946 0000"));
    }

    void without_heading_nothing_is_assigned()
    {
        const QString long_name = QStringLiteral("株式会社とても長い名前の取引先でございます本店");
        const QString path =
            write_file(QStringLiteral("n.csv"),
                       (QStringLiteral(",03-1\n") + long_name + QStringLiteral(",\n 山田 ,06-2\n")).toUtf8());
        auto w = wizard_for(path);
        QVERIFY(!w->heading_box()->isChecked());
        for (const CustomerCsvField &f : CUSTOMER_CSV_FIELDS)
            QCOMPARE(w->column_choice(f.key)->currentIndex(), 0);
        QCOMPARE(w->count_label()->text(), QStringLiteral("「顧客名」に列を割り当ててください。"));
        QVERIFY(!w->import_button()->isEnabled());
        // The first non-empty value of the column, cut to twenty characters.
        QCOMPARE(w->column_choice(QStringLiteral("name"))->itemText(1),
                 QStringLiteral("列1: ") + long_name.left(20) + QStringLiteral("…"));
        QCOMPARE(w->column_choice(QStringLiteral("name"))->itemText(2), QStringLiteral("列2: 03-1"));

        w->column_choice(QStringLiteral("name"))->setCurrentIndex(1);
        QCOMPARE(w->count_label()->text(),
                 QStringLiteral("取り込み対象: 2件（顧客名が空の行は除外されます）"));
        QVERIFY(w->import_button()->isEnabled());
        QCOMPARE(w->preview_table()->item(2, 0)->text(), QStringLiteral("山田"));
    }

    void duplicate_rule_data()
    {
        QTest::addColumn<bool>("skip_existing");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("message");
        QTest::newRow("skip stored names")
            << true << QStringList{QStringLiteral("山田商店"), QStringLiteral("新顧客")}
            << QStringLiteral("1件を取り込みました。\n（重複のためスキップ: 2件）\n"
                              "（顧客名が空のためスキップ: 1件）");
        QTest::newRow("create them again")
            << false
            << QStringList{QStringLiteral("山田商店"), QStringLiteral("山田商店"), QStringLiteral("新顧客")}
            << QStringLiteral(
                   "2件を取り込みました。\n（重複のためスキップ: 1件）\n（顧客名が空のためスキップ: 1件）");
    }
    void duplicate_rule()
    {
        QFETCH(bool, skip_existing);
        QFETCH(QStringList, names);
        QFETCH(QString, message);
        create_customer(customer(QStringLiteral("山田商店")));
        const QString path =
            write_file(QStringLiteral("d.csv"), "顧客名,敬称\n山田商店,様\n新顧客,\n新顧客,様\n ,\n");
        auto w = wizard_for(path);
        w->duplicate_box()->setChecked(skip_existing);
        QCOMPARE(w->count_label()->text(),
                 QStringLiteral("取り込み対象: 3件（顧客名が空の行は除外されます）"));
        QTest::mouseClick(w->import_button(), Qt::LeftButton);
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QCOMPARE(m_prompts->infos, QList<Message>({{QStringLiteral("インポート完了"), message}}));
        QCOMPARE(w->imported_count(), int(names.size()) - 1);
        QStringList sorted = stored_names();
        QCOMPARE(sorted, names);
        // The first of the repeated names wins; an empty honorific becomes 御中.
        for (const Customer &c : list_customers()) {
            if (c.name == QStringLiteral("新顧客"))
                QCOMPARE(c.default_honorific, QStringLiteral("御中"));
        }
    }

    void export_then_import_recreates_every_field()
    {
        Customer a;
        a.name = QStringLiteral("山田商店, 本店");
        a.furigana = QStringLiteral("ヤマダショウテン");
        a.default_honorific = QStringLiteral("様");
        a.contact_name = QStringLiteral("山田 \"社長\" 太郎");
        a.postal_code = QStringLiteral("100-0005");
        a.address = QStringLiteral("東京都千代田区丸の内1-1");
        a.phone = QStringLiteral("03-1111-2222");
        a.fax = QStringLiteral("03-1111-3333");
        a.email = QStringLiteral("info@yamada.jp");
        a.notes = QStringLiteral("一行目\n二行目");
        Customer b = customer(QStringLiteral("鈴木工業"));
        b.default_honorific = QStringLiteral("御中");
        create_customer(a);
        create_customer(b);
        const std::vector<Customer> before = list_customers();

        QCOMPARE(customer_export_file_name(QDate(2026, 3, 9)), QStringLiteral("顧客一覧_20260309.csv"));
        const QString path = m_sandbox->path(QStringLiteral("out.csv"));
        m_prompts->save_answer = path;
        export_customers_csv(nullptr, m_prompts);
        QCOMPARE(m_prompts->dialog_titles, QStringList{QStringLiteral("CSVとして保存")});
        QVERIFY(m_prompts->save_starts.value(0).endsWith(customer_export_file_name(QDate::currentDate())));
        QCOMPARE(m_prompts->infos, QList<Message>({{QStringLiteral("出力完了"),
                                                    QStringLiteral("CSVを保存しました（2件）:\n") + path}}));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QVERIFY(bytes.contains(
            QStringLiteral("顧客名,フリガナ,敬称,担当・代表者名,郵便番号,住所,電話番号,FAX番号,"
                           "メールアドレス,備考\r\n")
                .toUtf8()));
        QVERIFY(bytes.contains(QStringLiteral("\"山田商店, 本店\"").toUtf8()));
        QVERIFY(bytes.contains("\"\""));
        QVERIFY(bytes.endsWith("\r\n"));

        for (const Customer &c : before)
            delete_customer(c.id);
        auto w = wizard_for(path);
        QVERIFY(w->heading_box()->isChecked());
        for (std::size_t i = 0; i < CUSTOMER_CSV_FIELDS.size(); ++i)
            QCOMPARE(w->chosen_columns().at(qsizetype(i)), int(i));
        w->duplicate_box()->setChecked(false);
        w->run_import();
        QCOMPARE(w->imported_count(), 2);
        const std::vector<Customer> after = list_customers();
        QCOMPARE(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            for (const CustomerCsvField &field : CUSTOMER_CSV_FIELDS)
                QCOMPARE(customer_csv_value(after[i], field.key), customer_csv_value(before[i], field.key));
        }
    }

    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("顧客名,住所\r\n株式会社サンプル～,東京都千代田区①\r\n");
        QTest::newRow("code page 932") << encode_cp932(text);
        QTest::newRow("UTF-8 with byte-order mark") << encode_csv_text(text, CsvEncoding::Utf8Bom);
        QTest::newRow("UTF-8 without") << text.toUtf8();
    }
    void encodings()
    {
        QFETCH(QByteArray, bytes);
        const CsvTable rows = read_customer_csv(write_file(QStringLiteral("e.csv"), bytes));
        QCOMPARE(rows.size(), std::size_t(2));
        QCOMPARE(rows[0].at(0), QStringLiteral("顧客名"));
        QCOMPARE(rows[1].at(0), QStringLiteral("株式会社サンプル～"));
        QCOMPARE(rows[1].at(1), QStringLiteral("東京都千代田区①"));
    }

    // Broken files: a best-effort wizard or a clear message; nothing is created until the import
    // button is pressed.
    void broken_files_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("last_name"); // first field of the last row; null: not checked
        QTest::newRow("empty") << QByteArray() << 0 << QString();
        QTest::newRow("blank lines only") << QByteArray("\r\n\n\r") << 0 << QString();
        QByteArray binary;
        for (int i = 0; i < 4096; ++i)
            binary.append(char((i * 131 + 7) % 256));
        QTest::newRow("binary") << binary << -1 << QString();
        QByteArray wide = "顧客名";
        for (int i = 1; i < 10000; ++i)
            wide += ",c" + QByteArray::number(i);
        wide += "\n山田商店\n";
        QTest::newRow("10,000 columns") << wide << 2 << QStringLiteral("山田商店");
        QTest::newRow("unbalanced quotes")
            << QByteArray("顧客名,備考\n\"山田,\"開いたまま\n鈴木,x\n") << 3 << QStringLiteral("鈴木");
        QTest::newRow("NUL byte") << (QByteArray("顧客名\n山") + '\0' + QByteArray("田\n")) << 2
                                  << QStringLiteral("山田");
        QTest::newRow("mixed line endings")
            << QByteArray("顧客名\r\n山田\n鈴木\r佐藤\r\n") << 4 << QStringLiteral("佐藤");
    }
    void broken_files()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, rows);
        QFETCH(QString, last_name);
        const QString path = write_file(QStringLiteral("b.csv"), bytes);
        bool ran = false;
        m_prompts->open_answer = path;
        const int created = run_customer_import_wizard(nullptr, m_prompts, [&](CustomerImportWizard &w) {
            ran = true;
            if (rows == 0) {
                QVERIFY(!w.import_button());
                QCOMPARE(w.findChild<QLabel *>()->text(),
                         QStringLiteral("このCSVには読み取れる行がありませんでした。"));
                return;
            }
            if (rows > 0)
                QVERIFY(w.file_label()->text().endsWith(QStringLiteral("（%1行を検出）").arg(rows)));
            QVERIFY(w.preview_table()->rowCount() <= 5);
        });
        QVERIFY(ran);
        QCOMPARE(created, 0);
        QVERIFY(m_prompts->warnings.isEmpty());
        QVERIFY(stored_names().isEmpty());
        if (!last_name.isNull())
            QCOMPARE(read_customer_csv(path).back().value(0), last_name);
    }

    void unreadable_files()
    {
        const QString huge = m_sandbox->path(QStringLiteral("huge.csv"));
        {
            QFile f(huge);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(100LL * 1024 * 1024));
        }
        for (const QString &path : {huge, m_sandbox->path(QStringLiteral("missing.csv"))}) {
            m_prompts->warnings.clear();
            bool ran = false;
            m_prompts->open_answer = path;
            QCOMPARE(
                run_customer_import_wizard(nullptr, m_prompts, [&](CustomerImportWizard &) { ran = true; }),
                0);
            QVERIFY(!ran);
            QCOMPARE(m_prompts->warnings.size(), 1);
            QCOMPARE(m_prompts->warnings[0].title, QStringLiteral("読み込みエラー"));
            QVERIFY(m_prompts->warnings[0].text.startsWith(
                QStringLiteral("CSVファイルを読み込めませんでした。\n")));
            QVERIFY(m_prompts->warnings[0].text.size() >
                    QStringLiteral("CSVファイルを読み込めませんでした。\n").size());
        }
        // Cancelled file choice: nothing at all.
        m_prompts->open_answer.clear();
        m_prompts->dialog_titles.clear();
        QCOMPARE(run_customer_import_wizard(nullptr, m_prompts), 0);
        QCOMPARE(m_prompts->dialog_titles, QStringList{QStringLiteral("顧客CSVを選択")});
        QCOMPARE(m_prompts->warnings.size(), 1);
    }

    void list_menu_runs_the_import()
    {
        const QString path = write_file(QStringLiteral("m.csv"), "顧客名\n新しいお客\n");
        CustomerListPanel list(m_prompts);
        QVERIFY(list.csv_button()->isEnabled());
        const QList<QAction *> actions = list.csv_button()->menu()->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), QStringLiteral("CSVインポート..."));
        QCOMPARE(actions[1]->text(), QStringLiteral("CSVエクスポート..."));
        QSignalSpy changed(&list, &CustomerListPanel::customers_changed);
        const QString out = m_sandbox->path(QStringLiteral("list.csv"));
        m_prompts->open_answer = path;
        m_prompts->save_answer = out;
        list.set_wizard_runner([](CustomerImportWizard &w) { w.run_import(); });
        actions[0]->trigger();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(list.list_widget()->count(), 1);
        QCOMPARE(list.list_widget()->item(0)->text(), QStringLiteral("新しいお客"));
        // Nothing created (a cancelled wizard): no signal.
        list.set_wizard_runner([](CustomerImportWizard &w) { w.reject(); });
        actions[0]->trigger();
        QCOMPARE(changed.count(), 1);
        actions[1]->trigger();
        QVERIFY(QFile::exists(out));
    }

    void bulk_import_is_one_transaction()
    {
        std::vector<Customer> records;
        for (int i = 0; i < 3000; ++i)
            records.push_back(customer(QStringLiteral("顧客%1").arg(i)));
        const CustomerImportResult result = import_customer_records(records, true);
        QCOMPARE(result.created, 3000);
        QCOMPARE(int(list_customers().size()), 3000);
        // A second run finds them all stored.
        const CustomerImportResult again = import_customer_records(records, true);
        QCOMPARE(again.created, 0);
        QCOMPARE(again.skipped_duplicate, 3000);
    }

    void form_postal_lookups()
    {
        CustomerPanel form(m_prompts);
        form.set_postal_db_path(SHIPPED_DB);
        QLineEdit *postal = form.field(QStringLiteral("postal_code"));
        QLineEdit *address = form.field(QStringLiteral("address"));
        QVERIFY(form.postal_lookup_button()->isEnabled());
        QVERIFY(form.address_lookup_button()->isEnabled());

        postal->setText(QStringLiteral(" 〒１００－０００５ "));
        QTest::mouseClick(form.postal_lookup_button(), Qt::LeftButton);
        QCOMPARE(address->text(), QStringLiteral("東京都千代田区丸の内"));

        address->setText(QStringLiteral("北海道札幌市中央区大通西5丁目1"));
        QTest::mouseClick(form.address_lookup_button(), Qt::LeftButton);
        QCOMPARE(postal->text(), QStringLiteral("060-0042"));

        // Not unique, or not found: the other field stays as it was.
        postal->setText(QStringLiteral("498-0000"));
        QTest::mouseClick(form.postal_lookup_button(), Qt::LeftButton);
        QCOMPARE(address->text(), QStringLiteral("北海道札幌市中央区大通西5丁目1"));
        address->setText(QStringLiteral("北海道札幌市中央区大通西"));
        QTest::mouseClick(form.address_lookup_button(), Qt::LeftButton);
        QCOMPARE(postal->text(), QStringLiteral("498-0000"));

        // Without a database nothing changes either, and the user is told why (once).
        form.set_postal_db_path(m_sandbox->path(QStringLiteral("none.db")));
        postal->setText(QStringLiteral("100-0005"));
        QTest::mouseClick(form.postal_lookup_button(), Qt::LeftButton);
        QCOMPARE(address->text(), QStringLiteral("北海道札幌市中央区大通西"));
        QCOMPARE(m_prompts->warnings.size(), 1);
    }
};

QTEST_MAIN(TestCustomerCsv)
#include "tst_customer_csv.moc"
