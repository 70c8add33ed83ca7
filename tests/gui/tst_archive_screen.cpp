// The controller of 「電子取引の保存」 against a real database and archive folder: the search from
// the page's form, opening and the history of a kept file, the audit export, the check, received
// documents, archiving older documents as 後日保存 and the internal rule's template.
#include "archive/archive_export.h"
#include "archive/archive_screen.h"
#include "archive/archive_store.h"
#include "db/database.h"
#include "recording_prompts.h"
#include "recording_screens.h"
#include "testutil.h"

#include <QFile>
#include <QtTest/QtTest>
#include <memory>
#include <zip.h>

using namespace orvane;

namespace {

ArchiveItem issued(std::int64_t id, const QString &party, std::int64_t total, const QDate &date)
{
    ArchiveItem item;
    item.document_id = id;
    item.document_type = QStringLiteral("請求書");
    item.number = QStringLiteral("N%1").arg(id);
    item.issue_date = date;
    item.total = total;
    item.counterparty = party;
    return item;
}

QByteArray pdf(const QString &content)
{
    return QStringLiteral("%PDF-1.4\n%1\n%%EOF\n").arg(content).toUtf8();
}

} // namespace

class TestArchiveScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Sandbox> m_sandbox;
    std::unique_ptr<test::RecordingScreens> m_screens;
    std::shared_ptr<test::RecordingPrompts> m_prompts;
    std::unique_ptr<ArchiveScreen> m_screen;
    ArchiveDialogs m_dialogs;
    std::optional<ReceivedInput> m_received;
    std::optional<std::pair<QDate, QDate>> m_period;
    QStringList m_reports;
    bool m_report_warned = false;
    std::vector<ArchivedFile> m_history;
    ArchiveOutcome m_first;

    QString last_rows() const
    {
        return m_screens->texts(QStringLiteral("refresh"), screen_keys::ARCHIVE).last();
    }

private Q_SLOTS:
    void init()
    {
        m_sandbox = std::make_unique<test::Sandbox>();
        init_db();
        m_screens = std::make_unique<test::RecordingScreens>();
        m_prompts = std::make_shared<test::RecordingPrompts>();
        m_reports.clear();
        m_history.clear();
        m_dialogs = {};
        m_dialogs.ask_period = [this](QWidget *) { return m_period; };
        m_dialogs.ask_received = [this](QWidget *, const std::vector<ReceivedChoice> &) {
            return m_received;
        };
        m_dialogs.show_history = [this](QWidget *, const std::vector<ArchivedFile> &versions,
                                        const std::vector<std::vector<ArchiveEventRow>> &,
                                        const std::function<void(std::int64_t)> &) { m_history = versions; };
        m_dialogs.show_report = [this](QWidget *, const QString &, const QString &text, bool warning) {
            m_reports << text;
            m_report_warned = warning;
        };
        m_screen = std::make_unique<ArchiveScreen>(*m_screens, nullptr, m_prompts, m_dialogs);
        SQLite::Database db = get_connection();
        m_first = archive_document(db, archive_root(),
                                   issued(1, QStringLiteral("佐藤電機"), 110000, QDate(2026, 3, 1)),
                                   pdf(QStringLiteral("one")), ArchiveEvent::Mailed);
        archive_document(db, archive_root(), issued(1, QStringLiteral("佐藤電機"), 132000, QDate(2026, 3, 1)),
                         pdf(QStringLiteral("two")), ArchiveEvent::Mailed);
        archive_document(db, archive_root(), issued(2, QStringLiteral("鈴木工務店"), 5500, QDate(2025, 7, 1)),
                         pdf(QStringLiteral("three")), ArchiveEvent::Faxed);
    }
    void cleanup()
    {
        m_screen.reset();
        m_sandbox.reset();
    }

    void screen_is_added() { QCOMPARE(m_screens->added, QStringList{screen_keys::ARCHIVE}); }

    void search_from_the_form()
    {
        m_screen->on_archive_search_requested(
            QStringLiteral("{\"from\":\"2026-01-01\",\"to\":\"2026-12-31\",\"min\":\"100,000\",\"max\":\"\","
                           "\"party\":\"佐藤\",\"kind\":\"\",\"number\":\"\"}"));
        QString rows = last_rows();
        QVERIFY(rows.contains(QStringLiteral("132000")));
        QVERIFY(rows.contains(QStringLiteral("110000")));
        QVERIFY(!rows.contains(QStringLiteral("鈴木")));
        QVERIFY(rows.contains(QStringLiteral("\"sum\":242000")));
        // The rows of a later refresh (after adding a document) keep the search.
        QVERIFY(m_screen->rows_script().contains(QStringLiteral("132000")));
        QVERIFY(!m_screen->rows_script().contains(QStringLiteral("鈴木")));

        // A date that does not read: the page shows why, the search stays as it was.
        m_screen->on_archive_search_requested(QStringLiteral("{\"from\":\"2026-02-30\"}"));
        rows = last_rows();
        QVERIFY(rows.contains(QStringLiteral("日付として読めません")));
        QVERIFY(!rows.contains(QStringLiteral("132000")));
        QVERIFY(m_screen->query().counterparty == QStringLiteral("佐藤"));
        m_screen->on_archive_search_requested(QStringLiteral("not json"));
        QVERIFY(last_rows().contains(QStringLiteral("検索条件を読めませんでした")));
        m_screen->on_archive_search_requested(QStringLiteral("{\"kind\":\"x' OR 1=1\"}"));
        QVERIFY(last_rows().contains(QStringLiteral("書類の種類")));
    }

    void open_and_history()
    {
        m_screen->on_archive_open_requested(int(m_first.file_id));
        QCOMPARE(m_screens->texts(QStringLiteral("pdf")), QStringList{m_first.path});
        m_screen->on_archive_history_requested(int(m_first.file_id));
        QCOMPARE(m_history.size(), size_t(2));
        QCOMPARE(m_history[1].version, 2);
        // A kept file gone from the folder is named, not opened.
        QFile::setPermissions(m_first.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY(QFile::remove(m_first.path));
        m_screen->on_archive_open_requested(int(m_first.file_id));
        QCOMPARE(m_screens->count(QStringLiteral("pdf")), 1);
        QCOMPARE(m_prompts->warnings.size(), 1);
        QVERIFY(m_prompts->warnings[0].text.contains(m_first.file_name));
    }

    void audit_export()
    {
        m_period = std::make_pair(QDate(2026, 1, 1), QDate(2026, 12, 31));
        m_prompts->save_answer = m_sandbox->path(QStringLiteral("audit.zip"));
        m_screen->on_archive_export_requested();
        QCOMPARE(m_prompts->save_starts.size(), 1);
        QVERIFY(m_prompts->save_starts[0].endsWith(QStringLiteral("電子取引_20260101-20261231.zip")));
        QCOMPARE(m_prompts->infos.size(), 1);
        QVERIFY(m_prompts->infos[0].text.startsWith(QStringLiteral("2件の書類")));
        int err = 0;
        zip_t *za =
            zip_open(QFile::encodeName(m_prompts->save_answer).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
        QVERIFY(za);
        QCOMPARE(zip_get_num_entries(za, 0), 3);
        QVERIFY(zip_name_locate(za, AUDIT_INDEX_NAME.toUtf8().constData(), ZIP_FL_ENC_UTF_8) >= 0);
        zip_close(za);
        // Cancelled period or path: nothing written, nothing said.
        m_period.reset();
        m_screen->on_archive_export_requested();
        QCOMPARE(m_prompts->save_starts.size(), 1);
    }

    void check_names_a_replaced_file()
    {
        m_screen->on_archive_check_requested();
        QCOMPARE(m_reports.size(), 1);
        QVERIFY(!m_report_warned);
        QFile::setPermissions(m_first.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        {
            QFile f(m_first.path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(pdf(QStringLiteral("replaced by hand")));
        }
        m_screen->on_archive_check_requested();
        QCOMPARE(m_reports.size(), 2);
        QVERIFY(m_report_warned);
        QVERIFY(m_reports[1].contains(m_first.file_name));
        QVERIFY(m_reports[1].contains(QStringLiteral("差し替えまたは改変")));
    }

    void received_documents()
    {
        const QString source = m_sandbox->path(QStringLiteral("receipt.pdf"));
        {
            QFile f(source);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(pdf(QStringLiteral("receipt")));
        }
        m_received = ReceivedInput{source, QDate(2026, 5, 2), 3980, QStringLiteral("ヨドバシ.com"), {}};
        m_screen->on_archive_add_received_requested();
        QCOMPARE(m_prompts->infos.size(), 1);
        QVERIFY(m_prompts->infos[0].text.contains(QStringLiteral("20260502_3,980_ヨドバシ.com_受領.pdf")));
        m_screen->on_archive_add_received_requested();
        QVERIFY(m_prompts->infos[1].text.startsWith(QStringLiteral("同じPDFはすでに保管されています")));
        SQLite::Database db = get_connection();
        ArchiveQuery q;
        q.document_type = ARCHIVE_KIND_RECEIVED;
        QCOMPARE(search_archive(db, q).hits.size(), size_t(1));
        // A file that went away meanwhile: told, nothing kept.
        m_received->path = m_sandbox->path(QStringLiteral("gone.pdf"));
        m_screen->on_archive_add_received_requested();
        QCOMPARE(m_prompts->warnings.size(), 1);
        QCOMPARE(search_archive(db, q).hits.size(), size_t(1));
    }

    void older_documents_archived_later()
    {
        const std::int64_t id = create_quote(QStringLiteral("高橋事務所"), QStringLiteral("保守"));
        LineItem line;
        line.product_name = QStringLiteral("作業");
        line.sale_price = 20000;
        add_quote_item(id, line);
        set_quote_sent(id, true);
        QVERIFY(m_screen->rows_script().contains(QStringLiteral("\"unarchived\":1")));
        m_prompts->set_answers({false});
        m_screen->on_archive_late_requested();
        QVERIFY(m_screen->rows_script().contains(QStringLiteral("\"unarchived\":1")));
        m_prompts->set_answers({true});
        m_screen->on_archive_late_requested();
        QVERIFY(m_prompts->infos.last().text.contains(QStringLiteral("1件を「後日保存」")));
        const QString rows = m_screen->rows_script();
        QVERIFY(rows.contains(QStringLiteral("\"unarchived\":0")));
        QVERIFY(rows.contains(QStringLiteral("後日保存")));
        QVERIFY(rows.contains(QStringLiteral("22000")));
        // The note, once read, stays away.
        QVERIFY(rows.contains(QStringLiteral("\"dismissed\":false")));
        m_screen->on_archive_late_dismiss_requested();
        QVERIFY(m_screen->rows_script().contains(QStringLiteral("\"dismissed\":true")));
    }

    void office_rules_template()
    {
        Settings settings = get_settings();
        settings.insert(QStringLiteral("company_name"), QStringLiteral("株式会社ケストバ"));
        settings.insert(QStringLiteral("representative_name"), QStringLiteral("山田 太郎"));
        save_settings(settings);
        m_prompts->save_answer = m_sandbox->path(QStringLiteral("rules.txt"));
        m_screen->on_archive_rules_requested();
        QFile text(m_prompts->save_answer);
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QString body = QString::fromUtf8(text.readAll());
        QVERIFY(body.contains(QStringLiteral("株式会社ケストバ")));
        QVERIFY(body.contains(QStringLiteral("山田 太郎")));
        QVERIFY(body.contains(QStringLiteral("\r\n")));
        m_prompts->save_answer = m_sandbox->path(QStringLiteral("rules.pdf"));
        m_screen->on_archive_rules_requested();
        QCOMPARE(m_screens->texts(QStringLiteral("pdf")), QStringList{m_prompts->save_answer});
        QFile pdf_file(m_prompts->save_answer);
        QVERIFY(pdf_file.open(QIODevice::ReadOnly));
        QVERIFY(pdf_file.read(5) == "%PDF-");
    }
};

QTEST_MAIN(TestArchiveScreen)
#include "tst_archive_screen.moc"
