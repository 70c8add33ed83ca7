// Backup writing, the daily and version-change backups, Dropbox detection and restoring,
// with archives built here by libzip (good ones, damaged ones and hostile ones).
#include "config/config.h"
#include "db/database.h"
#include "errors.h"
#include "maintenance/backup.h"
#include "testutil.h"

#include <QDate>
#include <QDirIterator>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest/QtTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zip.h>

using namespace orvane;

namespace {

struct ZipEntry
{
    QString name;
    QByteArray data;
    bool stored = false;  // uncompressed, so a test can damage the bytes in place
    bool symlink = false; // marked as a Unix symbolic link in the external attributes
};

void write_zip(const QString &path, const QList<ZipEntry> &entries)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    QVERIFY(za);
    for (const ZipEntry &e : entries) {
        zip_source_t *src = zip_source_buffer(za, e.data.constData(), e.data.size(), 0);
        const zip_int64_t idx = zip_file_add(za, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        QVERIFY(idx >= 0);
        zip_set_file_compression(za, idx, e.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        if (e.symlink)
            zip_file_set_external_attributes(za, idx, 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
    }
    QCOMPARE(zip_close(za), 0);
}

// Names and contents of an archive, in archive order.
QList<QPair<QString, QByteArray>> read_zip(const QString &path)
{
    QList<QPair<QString, QByteArray>> out;
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, i, 0, &st);
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t *f = zip_fopen_index(za, i, 0);
        if (zip_fread(f, data.data(), st.size) != zip_int64_t(st.size))
            data = "<read error>";
        zip_fclose(f);
        out.append({QString::fromUtf8(zip_get_name(za, i, 0)), data});
    }
    zip_discard(za);
    return out;
}

QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void put_file(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Every entry under root: folders, links (with their target) and files (with their bytes).
QMap<QString, QByteArray> tree(const QString &root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi = it.fileInfo();
        const QString rel = QDir(root).relativeFilePath(path);
        if (fi.isSymLink())
            out[rel] = "link:" + fi.symLinkTarget().toUtf8();
        else if (fi.isDir())
            out[rel] = "dir";
        else
            out[rel] = "file:" + read_all(path);
    }
    return out;
}

// A database with the given tables, in write-ahead-log mode like the live one.
QByteArray make_db(const QStringList &tables, const QString &marker = QStringLiteral("fixture"))
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.db"));
    {
        SQLite::Database db(QFile::encodeName(path).toStdString(),
                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("PRAGMA journal_mode=WAL");
        for (const QString &t : tables)
            db.exec(
                QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name TEXT)").arg(t).toStdString());
        if (tables.contains(QStringLiteral("customers"))) {
            SQLite::Statement ins(db, "INSERT INTO customers (name) VALUES (?)");
            ins.bind(1, marker.toStdString());
            ins.exec();
        }
    }
    return read_all(path);
}

const QStringList ALL_TABLES = {QStringLiteral("quotes"), QStringLiteral("customers"),
                                QStringLiteral("app_settings")};

// A database of ours whose index no longer matches its table: it opens and answers queries,
// but its integrity check fails.
QByteArray make_inconsistent_db()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.db"));
    int root = 0;
    {
        SQLite::Database db(QFile::encodeName(path).toStdString(),
                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("PRAGMA page_size=4096");
        for (const QString &t : ALL_TABLES)
            db.exec(
                QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name TEXT)").arg(t).toStdString());
        db.exec("CREATE INDEX customers_name ON customers(name)");
        db.exec("INSERT INTO customers (name) VALUES ('MARKER_ABCDEFGH')");
        root = db.execAndGet("SELECT rootpage FROM sqlite_master WHERE name = 'customers_name'").getInt();
    }
    QByteArray bytes = read_all(path);
    const qsizetype at = bytes.indexOf("MARKER_ABCDEFGH", qsizetype(root - 1) * 4096);
    if (at < 0 || at >= qsizetype(root) * 4096)
        return QByteArray();
    bytes[at + 14] = 'I';
    return bytes;
}

QString current_manifest(const QString &version)
{
    return QStringLiteral("{\"app\": \"Orvane\", \"app_version\": \"%1\"}").arg(version);
}

// Current data that every refused restore must leave alone.
void make_current_data()
{
    put_file(config::db_path(), make_db(ALL_TABLES, QStringLiteral("current")));
    put_file(QDir(config::assets_dir()).filePath(QStringLiteral("seal.png")), "current seal");
    put_file(config::paths().last_version_marker, config::APP_VERSION.toUtf8());
}

class RlimitGuard
{
public:
    explicit RlimitGuard(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = m_old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~RlimitGuard()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_old_handler);
    }

private:
    rlimit m_old{};
    void (*m_old_handler)(int) = nullptr;
};

} // namespace

class TestBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_sandbox = std::make_unique<test::Sandbox>();
        // Temporary folders of the backup go into the sandbox, where the test can see them.
        m_tmp = m_sandbox->path(QStringLiteral("tmp"));
        QDir().mkpath(m_tmp);
        m_old_tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_tmp.toUtf8());
    }
    void cleanup()
    {
        qputenv("TMPDIR", m_old_tmpdir);
        m_sandbox.reset();
    }

    void backup_contains_snapshot_manifest_and_files()
    {
        init_db();
        const QString data = config::data_dir();
        put_file(data + QStringLiteral("/assets/seal.png"), "seal bytes");
        put_file(data + QStringLiteral("/.last_version"), "1.1.29");
        put_file(data + QStringLiteral("/notes/深い/memo.txt"), "memo");
        put_file(data + QStringLiteral("/assets/velorande.db-wal"), "not at the top: kept");
        // Zero bytes: SQLite sees no hot journal in it, so it stays while the backup runs.
        put_file(data + QStringLiteral("/velorande.db-journal"), QByteArray(16, '\0'));
        put_file(data + QStringLiteral("/.restore_staging_20240101/assets/seal.png"), "leftover");
        put_file(data + QStringLiteral("/notes/.restore_staging_file"), "leftover");
        QVERIFY(QFile::link(m_sandbox->path(QStringLiteral("home")), data + QStringLiteral("/home_link")));

        // The newest row lives only in the write-ahead log while this connection stays open:
        // a file copy of velorande.db would miss it, the online backup must not.
        SQLite::Database live(QFile::encodeName(config::db_path()).toStdString(), SQLite::OPEN_READWRITE);
        live.exec("PRAGMA wal_autocheckpoint=0");
        live.exec(
            "INSERT INTO customers (name, created_at) VALUES ('ログだけの顧客', '2024-01-01T00:00:00')");
        QVERIFY(QFileInfo(config::db_path() + QStringLiteral("-wal")).size() > 0);

        const QString target = m_sandbox->path(QStringLiteral("out/b.zip"));
        QDir().mkpath(QFileInfo(target).path());
        QCOMPARE(write_backup_zip(target), target);
        QVERIFY(!QFile::exists(target + QStringLiteral(".part")));

        const auto entries = read_zip(target);
        QStringList names;
        for (const auto &e : entries)
            names << e.first;
        QCOMPARE(names.first(), QStringLiteral("backup_manifest.json"));
        QCOMPARE(names.at(1), QStringLiteral("velorande.db"));
        names.sort();
        QCOMPARE(names, (QStringList{".last_version", "assets/seal.png", "assets/velorande.db-wal",
                                     "backup_manifest.json", "notes/深い/memo.txt", "velorande.db"}));

        const QString manifest = QString::fromUtf8(entries.first().second);
        static const QRegularExpression re(
            QStringLiteral("^\\{\n  \"app\": \"Orvane\",\n  \"app_version\": \"([^\"]+)\",\n"
                           "  \"created_at\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\",\n"
                           "  \"db_file\": \"velorande.db\",\n  \"db_integrity\": \"ok\"\n\\}$"));
        const auto match = re.match(manifest);
        QVERIFY2(match.hasMatch(), qPrintable(manifest));
        QCOMPARE(match.captured(1), config::APP_VERSION);

        const QString copy = m_sandbox->path(QStringLiteral("copy.db"));
        put_file(copy, entries.at(1).second);
        SQLite::Database snap(QFile::encodeName(copy).toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(snap.execAndGet("SELECT count(*) FROM customers WHERE name = 'ログだけの顧客'").getInt(), 1);
        QCOMPARE(QDir(m_tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void backup_without_database_says_no_db()
    {
        put_file(QDir(config::assets_dir()).filePath(QStringLiteral("seal.png")), "seal");
        const QString target = m_sandbox->path(QStringLiteral("nodb.zip"));
        write_backup_zip(target);
        const auto entries = read_zip(target);
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries.first().second.contains("\"db_integrity\": \"no-db\""));
        QCOMPARE(entries.at(1).first, QStringLiteral("assets/seal.png"));
    }

    void failed_backup_leaves_no_partial_archive_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("write fails part-way") << "fsize";
        QTest::newRow("target is a folder") << "folder";
    }
    void failed_backup_leaves_no_partial_archive()
    {
        QFETCH(QString, fault);
        init_db();
        QByteArray noise(4 << 20, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        put_file(QDir(config::assets_dir()).filePath(QStringLiteral("big.bin")), noise);

        const QString out_dir = m_sandbox->path(QStringLiteral("out"));
        const QString target = out_dir + QStringLiteral("/b.zip");
        if (fault == QStringLiteral("folder")) {
            QDir().mkpath(target + QStringLiteral("/inside"));
        } else {
            put_file(target, "the previous backup");
        }
        const auto before = tree(out_dir);
        {
            std::optional<RlimitGuard> limit;
            if (fault == QStringLiteral("fsize"))
                limit.emplace(1 << 20); // room for the snapshot, not for the archive
            QVERIFY_THROWS_EXCEPTION(Error, write_backup_zip(target));
        }
        QCOMPARE(tree(out_dir), before);
        QCOMPARE(QDir(m_tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void backup_dir_follows_the_setting()
    {
        init_db();
        const QString chosen = m_sandbox->path(QStringLiteral("cloud/backups"));
        Settings s = get_settings();
        s[QStringLiteral("backup_dir")] = QStringLiteral("  ") + chosen + QStringLiteral(" ");
        save_settings(s);
        QCOMPARE(get_backup_dir(), config::backup_dir()); // missing folder: the default
        QDir().mkpath(chosen);
        QCOMPARE(get_backup_dir(), chosen);
        const QString made = create_backup(QStringLiteral("daily"));
        QCOMPARE(QFileInfo(made).path(), chosen);
        QVERIFY2(QRegularExpression(QStringLiteral("^backup_\\d{8}_\\d{6}_daily\\.zip$"))
                     .match(QFileInfo(made).fileName())
                     .hasMatch(),
                 qPrintable(made));
        // A second backup in the same second must not replace the first.
        const QString again = create_backup(QStringLiteral("daily"));
        QVERIFY(again != made);
        QVERIFY(QFile::exists(made) && QFile::exists(again));
        QVERIFY(again.endsWith(QStringLiteral("_daily.zip")));
    }

    void daily_backup_once_a_day()
    {
        const QString marker = config::paths().last_daily_backup_marker;
        QVERIFY(!backup_if_new_day()); // no database yet
        QVERIFY(!QFile::exists(marker));

        init_db();
        const auto first = backup_if_new_day();
        QVERIFY(first && QFile::exists(*first));
        QVERIFY(first->endsWith(QStringLiteral("_daily.zip")));
        QCOMPARE(read_all(marker), QDate::currentDate().toString(Qt::ISODate).toUtf8());
        QVERIFY(!backup_if_new_day());

        put_file(marker, QDate::currentDate().addDays(-1).toString(Qt::ISODate).toUtf8() + "\n");
        QVERIFY(backup_if_new_day().has_value());
        QCOMPARE(QDir(config::backup_dir()).entryList({QStringLiteral("*_daily.zip")}).size(), 2);

        // A failing backup is silent and leaves the marker for the next try.
        put_file(marker, "2000-01-01");
        QVERIFY(QDir(config::backup_dir()).removeRecursively());
        put_file(config::backup_dir(), "a file where the folder should be");
        QVERIFY(!backup_if_new_day());
        QCOMPARE(read_all(marker), QByteArray("2000-01-01"));
    }

    void version_change_backup()
    {
        const QString marker = config::paths().last_version_marker;
        auto backups = [] { return QDir(config::backup_dir()).entryList(QDir::Files); };

        QVERIFY(!run_version_change_backup()); // first start: nothing to save
        QCOMPARE(read_all(marker), config::APP_VERSION.toUtf8());
        QVERIFY(backups().isEmpty());

        // First start as the program runs it: the schema set-up has just made a fresh database,
        // which is not worth a backup.
        QFile::remove(marker);
        init_db();
        QVERIFY(!run_version_change_backup(false));
        QCOMPARE(read_all(marker), config::APP_VERSION.toUtf8());
        QVERIFY(backups().isEmpty());

        put_file(marker, config::APP_VERSION.toUtf8() + "\n");
        QVERIFY(!run_version_change_backup());
        QVERIFY(backups().isEmpty());

        put_file(marker, "1.0.0");
        const auto made = run_version_change_backup(true);
        QVERIFY(made.has_value());
        QCOMPARE(backups(), QStringList{QFileInfo(*made).fileName()});
        QVERIFY(made->endsWith(QStringLiteral("_pre-update.zip")));
        QCOMPARE(read_all(marker), config::APP_VERSION.toUtf8());

        // The marker moves on only after a backup that worked.
        put_file(marker, "1.0.0");
        QVERIFY(QDir(config::backup_dir()).removeRecursively());
        put_file(config::backup_dir(), "blocked");
        QVERIFY(!run_version_change_backup());
        QCOMPARE(read_all(marker), QByteArray("1.0.0"));
    }

    void dropbox_detection_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected"); // relative to the sandbox; empty: nothing
        QTest::newRow("personal") << QByteArray(R"({"personal": {"path": "@/dbp"}})") << "dbp";
        QTest::newRow("business only") << QByteArray(R"({"business": {"path": "@/dbb"}})") << "dbb";
        QTest::newRow("both: personal wins")
            << QByteArray(R"({"business": {"path": "@/dbb"}, "personal": {"path": "@/dbp"}})") << "dbp";
        QTest::newRow("personal folder gone")
            << QByteArray(R"({"personal": {"path": "@/gone"}, "business": {"path": "@/dbb"}})") << "dbb";
        QTest::newRow("path not text") << QByteArray(R"({"personal": {"path": 3}})") << "";
        QTest::newRow("bad json") << QByteArray("{\"personal\": ") << "";
        QTest::newRow("no file") << QByteArray() << "";
    }
    void dropbox_detection()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QDir().mkpath(m_sandbox->path(QStringLiteral("dbp")));
        QDir().mkpath(m_sandbox->path(QStringLiteral("dbb")));
        // The default place: APPDATA/Dropbox/info.json (the sandbox sets APPDATA).
        const QString info = m_sandbox->path(QStringLiteral("roaming/Dropbox/info.json"));
        QCOMPARE(default_dropbox_info_path(), info);
        if (!json.isNull())
            put_file(info, json.replace("@", m_sandbox->root().toUtf8()));

        const auto root = detect_dropbox_root();
        const auto suggested = suggest_dropbox_backup_dir(info);
        if (expected.isEmpty()) {
            QVERIFY(!root);
            QVERIFY(!suggested);
        } else {
            QCOMPARE(root.value_or(QString()), m_sandbox->path(expected));
            QCOMPARE(suggested.value_or(QString()),
                     m_sandbox->path(expected) + QStringLiteral("/Orvaneバックアップ"));
            QVERIFY(!QFile::exists(*suggested));
        }
    }

    void version_comparison_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("1.10.0 > 1.9.9") << "1.10.0"
                                        << "1.9.9" << 1;
        QTest::newRow("1.2.0 > 1.1.29") << "1.2.0"
                                        << "1.1.29" << 1;
        QTest::newRow("beta equals release") << "1.1.29-beta"
                                             << "1.1.29" << 0;
        QTest::newRow("longer tuple is newer") << "1.1.29.1"
                                               << "1.1.29" << 1;
        QTest::newRow("stops at first non-number") << "1.x.9"
                                                   << "1.0" << -1;
        QTest::newRow("leading zeros") << "1.01"
                                       << "1.1" << 0;
        QTest::newRow("huge part") << "1.99999999999999999999"
                                   << "1.2" << 1;
    }
    void version_comparison()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(compare_versions(a, b), expected);
        QCOMPARE(compare_versions(b, a), -expected);
    }

    void restore_refuses_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("message");
        const QString bad_name = QStringLiteral(
            "バックアップファイルに、不正なファイル名が含まれています。復元は行いませんでした。");
        const QString not_zip = QStringLiteral("バックアップファイルを開けませんでした（ZIPではない、または壊"
                                               "れています）。復元は行いませんでした。");
        QTest::newRow("not a zip") << "not_zip" << not_zip;
        QTest::newRow("truncated") << "truncated" << not_zip;
        QTest::newRow("wrong crc")
            << "bad_crc"
            << "バックアップファイルが壊れています（assets/note.txt）。復元は行いませんでした。";
        QTest::newRow("dot dot") << "../outside/evil.txt" << bad_name;
        QTest::newRow("dot dot deeper") << "assets/../../outside/evil.txt" << bad_name;
        QTest::newRow("leading slash") << "/@/outside/evil.txt" << bad_name;
        QTest::newRow("drive letter") << "C:/outside/evil.txt" << bad_name;
        QTest::newRow("drive-relative") << "C:evil.txt" << bad_name;
        QTest::newRow("backslash climbing") << "assets\\..\\..\\outside\\evil.txt" << bad_name;
        QTest::newRow("backslash root") << "\\outside\\evil.txt" << bad_name;
        QTest::newRow("same path twice") << "twice" << bad_name;
        QTest::newRow("file over a folder") << "assets" << bad_name;
        QTest::newRow("no database") << "no_db"
                                     << "このファイルは、Orvaneのバックアップではないようです（velorande.db "
                                        "が入っていません）。復元は行いませんでした。";
        QTest::newRow("database only deeper") << "deep_db"
                                              << "このファイルは、Orvaneのバックアップではないようです（velor"
                                                 "ande.db が入っていません）。復元は行いませんでした。";
        QTest::newRow("newer version")
            << "newer"
            << QStringLiteral("このバックアップは、新しいバージョン（99.0."
                              "0）で作られています。アプリを更新してから復元してください"
                              "（現在は %1）。復元は行いませんでした。")
                   .arg(config::APP_VERSION);
        QTest::newRow("integrity fails")
            << "inconsistent"
            << "バックアップの中のデータが壊れています。復元は行いませんでした。";
        QTest::newRow("not a database")
            << "garbage_db"
            << "バックアップの中のデータを開けませんでした（壊れています）。復元は行いませんでした。";
        QTest::newRow("no app_settings") << "no_settings"
                                         << "バックアップの中のデータが、このアプリのものではないようです（ap"
                                            "p_settings がありません）。復元は行いませんでした。";
        QTest::newRow("foreign database") << "foreign"
                                          << "バックアップの中のデータが、このアプリのものではないようです（q"
                                             "uotes, customers, app_settings "
                                             "がありません）。復元は行いませんでした。";
    }
    void restore_refuses()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, message);
        make_current_data();
        const QByteArray good_db = make_db(ALL_TABLES, QStringLiteral("archived"));
        const ZipEntry manifest{QStringLiteral("backup_manifest.json"),
                                current_manifest(config::APP_VERSION).toUtf8()};
        const ZipEntry db{QStringLiteral("velorande.db"), good_db};
        const ZipEntry seal{QStringLiteral("assets/seal.png"), "archived seal"};
        const QString zip = m_sandbox->path(QStringLiteral("in.zip"));

        if (fixture == QStringLiteral("not_zip")) {
            put_file(zip, "PK\x03\x04 but nothing after it");
        } else if (fixture == QStringLiteral("truncated")) {
            write_zip(zip, {manifest, db, seal});
            const QByteArray whole = read_all(zip);
            put_file(zip, whole.left(whole.size() / 2));
        } else if (fixture == QStringLiteral("bad_crc")) {
            write_zip(zip, {manifest, db, {QStringLiteral("assets/note.txt"), "NOTE-CONTENT-1234", true}});
            QByteArray bytes = read_all(zip);
            const qsizetype at = bytes.indexOf("NOTE-CONTENT-1234");
            QVERIFY(at > 0);
            bytes[at + 5] = 'X';
            put_file(zip, bytes);
        } else if (fixture == QStringLiteral("twice")) {
            write_zip(zip, {manifest, db, seal, {QStringLiteral("assets\\seal.png"), "other"}});
        } else if (fixture == QStringLiteral("assets")) {
            write_zip(zip, {manifest, db, {QStringLiteral("assets"), "a file where a folder is"}});
        } else if (fixture == QStringLiteral("no_db")) {
            write_zip(zip, {manifest, seal});
        } else if (fixture == QStringLiteral("deep_db")) {
            write_zip(zip, {manifest, {QStringLiteral("data/velorande.db"), good_db}, seal});
        } else if (fixture == QStringLiteral("newer")) {
            write_zip(zip, {{manifest.name, current_manifest(QStringLiteral("99.0.0")).toUtf8()}, db, seal});
        } else if (fixture == QStringLiteral("inconsistent")) {
            const QByteArray bad = make_inconsistent_db();
            QVERIFY(!bad.isEmpty());
            write_zip(zip, {manifest, {db.name, bad}, seal});
        } else if (fixture == QStringLiteral("garbage_db")) {
            write_zip(zip, {manifest, {db.name, QByteArray(8192, 'x')}, seal});
        } else if (fixture == QStringLiteral("no_settings")) {
            write_zip(
                zip, {manifest, {db.name, make_db({QStringLiteral("quotes"), QStringLiteral("customers")})}});
        } else if (fixture == QStringLiteral("foreign")) {
            write_zip(zip, {manifest, {db.name, make_db({QStringLiteral("other")})}});
        } else {
            // A hostile member name; "@" stands for the sandbox so a leading "/" would land in it.
            const QString name = QString(fixture).replace(QStringLiteral("/@"), m_sandbox->root());
            write_zip(zip, {manifest, db, seal, {name, "evil"}});
        }

        const QString outside = m_sandbox->path(QStringLiteral("outside"));
        const auto before = tree(m_sandbox->root() + QStringLiteral("/local"));
        try {
            restore_from_zip(zip);
            QFAIL("the archive was accepted");
        } catch (const RestoreError &e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(tree(m_sandbox->root() + QStringLiteral("/local")), before);
        QVERIFY(!QFile::exists(outside));
        QVERIFY(!QFile::exists(m_sandbox->path(QStringLiteral("local/outside"))));
        QVERIFY(!QFile::exists(m_sandbox->path(QStringLiteral("local/VelorandeAppData/evil.txt"))));
    }

    void restore_never_creates_or_follows_links()
    {
        // No current database: no pre-restore backup is made or reported.
        const QString data = config::data_dir();
        const QString outside = m_sandbox->path(QStringLiteral("outside"));
        QDir().mkpath(outside);
        QVERIFY(QFile::link(outside, data + QStringLiteral("/linked")));
        QVERIFY(QFile::link(outside + QStringLiteral("/target.txt"),
                            data + QStringLiteral("/assets/pointer.txt")));
        const QString zip = m_sandbox->path(QStringLiteral("links.zip"));
        write_zip(zip, {{QStringLiteral("velorande.db"), make_db(ALL_TABLES)},
                        {QStringLiteral("assets/escape"), "../../../outside/owned.txt", false, true},
                        {QStringLiteral("linked/x.txt"), "x"},
                        {QStringLiteral("assets/pointer.txt"), "pointer"}});

        const RestoreResult r = restore_from_zip(zip);
        QVERIFY(!r.before_restore);
        QCOMPARE(r.files, 4);
        QVERIFY(r.manifest.isEmpty());
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        for (const QString rel : {"assets/escape", "linked", "linked/x.txt", "assets/pointer.txt"})
            QVERIFY2(!QFileInfo(data + QLatin1Char('/') + rel).isSymLink(), qPrintable(rel));
        QCOMPARE(read_all(data + QStringLiteral("/linked/x.txt")), QByteArray("x"));
        QCOMPARE(read_all(data + QStringLiteral("/assets/pointer.txt")), QByteArray("pointer"));
        QCOMPARE(read_all(data + QStringLiteral("/assets/escape")), QByteArray("../../../outside/owned.txt"));
        QCOMPARE(QDir(data).entryList({QStringLiteral(".restore_staging*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }

    void round_trip_brings_back_database_and_files()
    {
        init_db();
        const QString data = config::data_dir();
        const QString seal = QDir(config::assets_dir()).filePath(QStringLiteral("seal.png"));
        put_file(seal, "original seal");
        with_transaction([](SQLite::Database &db) {
            db.exec("INSERT INTO customers (name, created_at) VALUES ('元の顧客', '2024-01-01T00:00:00')");
        });
        const QString backup = create_backup();
        QVERIFY(QFileInfo(backup).fileName().startsWith(QStringLiteral("backup_")));

        with_transaction([](SQLite::Database &db) {
            db.exec("DELETE FROM customers");
            db.exec("INSERT INTO customers (name, created_at) VALUES ('後の顧客', '2024-01-02T00:00:00')");
        });
        put_file(seal, "changed seal");
        put_file(QDir(config::assets_dir()).filePath(QStringLiteral("added.txt")), "added later");

        const RestoreResult r = restore_from_zip(backup);
        QVERIFY(r.before_restore.has_value());
        QVERIFY(r.before_restore->endsWith(QStringLiteral("_before_restore.zip")));
        QCOMPARE(r.manifest.value(QStringLiteral("app")).toString(), QStringLiteral("Orvane"));
        QCOMPARE(r.files, 2); // the database and the seal

        QCOMPARE(read_all(seal), QByteArray("original seal"));
        QCOMPARE(read_all(QDir(config::assets_dir()).filePath(QStringLiteral("added.txt"))),
                 QByteArray("added later")); // not in the archive: left alone
        {
            SQLite::Database db = get_connection();
            SQLite::Statement q(db, "SELECT name FROM customers");
            QStringList names;
            while (q.executeStep())
                names << QString::fromUtf8(q.getColumn(0).getText());
            QCOMPARE(names, QStringList{QStringLiteral("元の顧客")});
        }
        QCOMPARE(QDir(data).entryList({QStringLiteral(".restore_staging*")}, QDir::AllEntries | QDir::Hidden),
                 QStringList());

        // The pre-restore backup holds the data that was replaced.
        const auto saved = read_zip(*r.before_restore);
        bool seal_found = false;
        for (const auto &e : saved)
            seal_found |= e.first == QStringLiteral("assets/seal.png") && e.second == "changed seal";
        QVERIFY(seal_found);
    }

private:
    std::unique_ptr<test::Sandbox> m_sandbox;
    QString m_tmp;
    QByteArray m_old_tmpdir;
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
