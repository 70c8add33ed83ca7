// Full and read-only disks, met for real on a small ext4 filesystem the test mounts (as root): the
// writers of drafts, CSV and PDF files never put a file cut short in place of the earlier one, and
// every failure names the folder and whether it is full or refuses writes.
#include "config/config.h"
#include "db/database.h"
#include "documents/draft_store.h"
#include "documents/pdf_writer.h"
#include "errors.h"
#include "small_filesystem.h"
#include "storage/disk_space.h"
#include "testutil.h"
#include "text/csv.h"

#include <QFile>
#include <QtTest/QtTest>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace orvane;

namespace {

const QString FULL = QStringLiteral("ディスクの空き容量が足りません");
const QString READ_ONLY = QStringLiteral("フォルダに書き込めません");

// The data folders on the small filesystem.
void use_data_folder_on(const test::SmallFilesystem &fs)
{
    config::Environment env;
    env.packaged = true;
    env.base_dir = fs.path(QStringLiteral("exe"));
    env.resources_dir = QStringLiteral(ORVANE_TEST_SOURCE_DIR "/..");
    env.local_app_data = fs.path();
    env.app_data = fs.path(QStringLiteral("roaming"));
    config::initialize(env);
}

QByteArray file_bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

KeptDraft draft_with_notes(qsizetype size)
{
    KeptDraft d;
    d.customer_name = QStringLiteral("山田商店");
    d.notes = QString(size, QLatin1Char('n'));
    return d;
}

QString pdf_html(int pages)
{
    QString html = QStringLiteral("<html><body>");
    for (int i = 0; i < pages; ++i)
        html += QStringLiteral("<p>見積 %1</p><p style=\"page-break-after:always\">%2</p>")
                    .arg(i)
                    .arg(QString(2000, QLatin1Char('x')));
    return html + QStringLiteral("</body></html>");
}

// Writes the earlier or the later version of one kind of file; returns its path.
QString write_version(const QString &kind, const QString &folder, bool later)
{
    if (kind == QLatin1String("draft")) {
        keep_draft(draft_with_notes(later ? 600'000 : 100));
        return kept_draft_path();
    }
    const QString path = QDir(folder).filePath(kind == QLatin1String("csv") ? QStringLiteral("out.csv")
                                                                            : QStringLiteral("out.pdf"));
    if (kind == QLatin1String("csv")) {
        CsvTable rows;
        for (int i = 0; i < (later ? 20000 : 2); ++i)
            rows.push_back({QStringLiteral("顧客%1").arg(i), QString(20, QLatin1Char('y'))});
        write_csv_file(path, rows, CsvEncoding::Utf8Bom);
    } else {
        write_pdf(pdf_html(later ? 200 : 1), path);
    }
    return path;
}

} // namespace

class TestDiskSpace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void texts()
    {
        QCOMPARE(disk_full_text(QStringLiteral("/data")),
                 QStringLiteral("ディスクの空き容量が足りません（/data）"));
        QCOMPARE(folder_not_writable_text(QStringLiteral("/data")),
                 QStringLiteral("フォルダに書き込めません（/data）"));
        test::Sandbox box;
        QCOMPARE(disk_problem(box.root()), std::optional<QString>());
    }

    void a_full_disk_keeps_the_earlier_file_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("kept draft") << "draft";
        QTest::newRow("CSV") << "csv";
        QTest::newRow("PDF") << "pdf";
    }
    void a_full_disk_keeps_the_earlier_file()
    {
        QFETCH(QString, kind);
        test::SmallFilesystem fs;
        ORVANE_REQUIRE_SMALL_FS(fs);
        use_data_folder_on(fs);
        const QString folder = config::paths().data_dir;
        const QString path = write_version(kind, folder, false);
        const QByteArray earlier = file_bytes(path);
        QVERIFY(!earlier.isEmpty());

        // Room for a part of the later version only, at every few kilobytes of free space.
        for (qint64 leave : {qint64(0), qint64(4096), qint64(40 * 1024)}) {
            fs.fill_leaving(leave);
            QString message;
            try {
                write_version(kind, folder, true);
            } catch (const std::exception &e) {
                message = error_message(e);
            }
            QVERIFY2(message.contains(FULL),
                     qPrintable(QStringLiteral("%1 KB free: %2").arg(leave / 1024).arg(message)));
            QVERIFY2(message.contains(QDir::toNativeSeparators(QFileInfo(path).absolutePath())),
                     qPrintable(message));
            QCOMPARE(file_bytes(path), earlier);
            if (kind == QLatin1String("draft"))
                QCOMPARE(read_kept_draft()->notes, QStringLiteral("n").repeated(100));
        }
        // Room again: the later version goes in.
        fs.release_filler();
        write_version(kind, folder, true);
        QVERIFY(file_bytes(path).size() > earlier.size());
    }

    void a_read_only_folder_is_named()
    {
        test::SmallFilesystem fs;
        ORVANE_REQUIRE_SMALL_FS(fs);
        use_data_folder_on(fs);
        const QString folder = config::paths().data_dir;
        init_db();
        write_version(QStringLiteral("draft"), folder, false);
        QVERIFY(fs.set_read_only(true));
        for (const QString &kind : {QStringLiteral("draft"), QStringLiteral("csv"), QStringLiteral("pdf")}) {
            QString message;
            try {
                write_version(kind, folder, true);
            } catch (const std::exception &e) {
                message = error_message(e);
            }
            QVERIFY2(message.contains(READ_ONLY + QStringLiteral("（") + QDir::toNativeSeparators(folder)),
                     qPrintable(kind + QStringLiteral(": ") + message));
        }
        // The database: SQLite says "attempt to write a readonly database" or "unable to open".
        QString message;
        try {
            SQLite::Database db = get_connection();
            db.exec("CREATE TABLE IF NOT EXISTS probe (x)");
            db.exec("INSERT INTO probe VALUES (1)");
        } catch (const std::exception &e) {
            message = error_message(e);
        }
        QVERIFY2(message.startsWith(READ_ONLY), qPrintable(message));
        QVERIFY(fs.set_read_only(false));
    }

    // What the start says instead of opening its window: a read-only and a full data folder.
    void start_on_an_unusable_data_folder()
    {
        test::SmallFilesystem fs;
        ORVANE_REQUIRE_SMALL_FS(fs);
        use_data_folder_on(fs);
        const QString folder = config::paths().data_dir;
        QFile::remove(config::db_path());
        for (const bool read_only : {true, false}) {
            if (read_only)
                QVERIFY(fs.set_read_only(true));
            else
                fs.fill_leaving(0);
            QString text;
            try {
                init_db();
                QFAIL("the database opened");
            } catch (const std::exception &e) {
                text = start_failure_text(folder, config::db_path(), e);
            }
            QVERIFY2(text.contains(read_only ? READ_ONLY : FULL), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("データフォルダ: ") + QDir::toNativeSeparators(folder)),
                     qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("必要な空き容量: 16 MB 以上")), qPrintable(text));
            if (read_only)
                QVERIFY(fs.set_read_only(false));
            else
                fs.release_filler();
        }
        init_db(); // room again: it starts
        QVERIFY(QFile::exists(config::db_path()));
    }

    void a_full_data_folder_is_named_for_the_database()
    {
        test::SmallFilesystem fs;
        ORVANE_REQUIRE_SMALL_FS(fs);
        use_data_folder_on(fs);
        init_db();
        fs.fill_leaving(16 * 1024);
        QString message;
        try {
            SQLite::Database db = get_connection();
            db.exec("CREATE TABLE IF NOT EXISTS probe (x)");
            for (int i = 0; i < 200; ++i) {
                SQLite::Statement st(db, "INSERT INTO probe VALUES (?)");
                st.bind(1, std::string(4000, 'x'));
                st.exec();
            }
        } catch (const std::exception &e) {
            message = error_message(e);
        }
        QCOMPARE(message, disk_full_text(config::paths().data_dir));
        fs.release_filler();
    }
};

QTEST_MAIN(TestDiskSpace)
#include "tst_disk_space.moc"
