// Backup writing, the daily and version-change backups, Dropbox detection and restoring,
// with archives built here by libzip (good ones, damaged ones and hostile ones).
#include "config/config.h"
#include "db/database.h"
#include "errors.h"
#include "maintenance/backup.h"
#include "maintenance/data_swap.h"
#include "testutil.h"

#include <QDate>
#include <QDirIterator>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest/QtTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>
#include <csignal>
#include <cstdio>
#include <cstring>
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

// A member of size bytes of zeros, produced as libzip asks for it, so a test can pack hundreds of
// megabytes without holding them.
struct ZeroSource
{
    quint64 size = 0;
    quint64 done = 0;
};

zip_int64_t zero_source_cb(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *z = static_cast<ZeroSource *>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        z->done = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t n = std::min<zip_uint64_t>(len, z->size - z->done);
        std::memset(data, 0, n);
        z->done += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = z->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(nullptr, data, len);
    case ZIP_SOURCE_FREE:
        delete z;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

// An archive of the given members plus members of zeros (name, size, compression method).
struct ZeroEntry
{
    QString name;
    quint64 size;
    zip_int32_t method = ZIP_CM_DEFLATE;
};
void write_zip_with_zeros(const QString &path, const QList<ZipEntry> &entries, const QList<ZeroEntry> &zeros)
{
    write_zip(path, entries);
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), 0, &err);
    QVERIFY(za);
    for (const ZeroEntry &z : zeros) {
        zip_source_t *src = zip_source_function(za, zero_source_cb, new ZeroSource{z.size, 0});
        const zip_int64_t idx = zip_file_add(za, z.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        QVERIFY(idx >= 0);
        QCOMPARE(zip_set_file_compression(za, idx, z.method, 9), 0);
    }
    QCOMPARE(zip_close(za), 0);
}

void put_le32(QByteArray &bytes, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (8 * i)) & 0xff);
}

// Makes the local and central headers of one member claim an uncompressed size of `claimed`.
void make_headers_lie(const QString &zip, const QString &member, quint32 claimed)
{
    QByteArray bytes = read_all(zip);
    const QByteArray name = member.toUtf8();
    int patched = 0;
    for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0; at = bytes.indexOf("PK\x03\x04", at + 4)) {
        if (bytes.mid(at + 30, name.size()) == name) {
            put_le32(bytes, at + 22, claimed);
            ++patched;
        }
    }
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
        if (bytes.mid(at + 46, name.size()) == name) {
            put_le32(bytes, at + 24, claimed);
            ++patched;
        }
    }
    QCOMPARE(patched, 2);
    put_file(zip, bytes);
}

// The locations of a sandbox laid out like test::Sandbox's, for a second process or a new start.
config::Environment sandbox_environment(const QString &root)
{
    config::Environment env;
    env.packaged = true;
    env.base_dir = root + QStringLiteral("/exe");
    env.resources_dir = QStringLiteral(ORVANE_TEST_SOURCE_DIR "/..");
    env.local_app_data = root + QStringLiteral("/local");
    env.app_data = root + QStringLiteral("/roaming");
    return env;
}

// The data folder as a restore must leave it: every entry, with the database read for its
// customers instead of compared byte by byte (a connection may rewrite its header).
QMap<QString, QByteArray> data_state(const QString &data_dir)
{
    QMap<QString, QByteArray> out = tree(data_dir);
    const QString db = QDir(data_dir).filePath(QStringLiteral("velorande.db"));
    if (out.contains(QStringLiteral("velorande.db"))) {
        QByteArray names;
        try {
            // Immutable: read without making the log and index files that a reader would leave.
            SQLite::Database d("file:" + QFile::encodeName(db).toStdString() + "?immutable=1",
                               SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
            SQLite::Statement q(d, "SELECT name FROM customers ORDER BY id");
            while (q.executeStep())
                names += QByteArray(q.getColumn(0).getText()) + ';';
        } catch (const std::exception &e) {
            names = QByteArray("unreadable: ") + e.what();
        }
        out[QStringLiteral("velorande.db")] = "db:" + names;
    }
    return out;
}

// What lies beside the data and backup folders (leftovers of a killed run would show here).
QStringList beside_data(const QString &root)
{
    return QDir(root + QStringLiteral("/local"))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// True when every member of the archive reads back with a sound checksum.
bool archive_is_complete(const QString &path)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za)
        return false;
    bool ok = zip_get_num_entries(za, 0) > 0;
    for (zip_int64_t i = 0; ok && i < zip_get_num_entries(za, 0); ++i) {
        zip_file_t *f = zip_fopen_index(za, i, 0);
        ok = f != nullptr;
        char buf[65536];
        zip_int64_t n = 0;
        while (ok && (n = zip_fread(f, buf, sizeof buf)) > 0) {
        }
        ok = ok && n == 0;
        if (f)
            zip_fclose(f);
    }
    zip_discard(za);
    return ok;
}

// A database with the application's whole schema and one customer.
QByteArray make_app_db(const QString &customer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.db"));
    {
        SQLite::Database db = get_connection(path);
        SQLite::Statement ins(db,
                              "INSERT INTO customers (name, created_at) VALUES (?, '2024-01-01T00:00:00')");
        ins.bind(1, customer.toStdString());
        ins.exec();
    }
    return read_all(path);
}

// The old data of the kill tests: a database, 50 files that the archive replaces, two it does
// not hold, and the version marker.
void make_kill_test_data(const QString &root)
{
    config::initialize(sandbox_environment(root));
    static const QByteArray old_db = make_app_db(QStringLiteral("old"));
    put_file(config::db_path(), old_db);
    for (int i = 0; i < 50; ++i)
        put_file(
            QDir(config::assets_dir()).filePath(QStringLiteral("f%1.bin").arg(i, 2, 10, QLatin1Char('0'))),
            QByteArray(2000 + i, char('a' + i % 26)));
    put_file(QDir(config::assets_dir()).filePath(QStringLiteral("kept.txt")), "only in the current data");
    put_file(config::data_dir() + QStringLiteral("/notes/kept.txt"), "also kept");
    put_file(config::paths().last_version_marker, config::APP_VERSION.toUtf8());
}

// Runs this test program as the child that does one backup or restore and kills itself at step
// kill_at (0: never); returns the steps it announced.
struct ChildRun
{
    bool killed = false;
    int exit_code = -1;
    QStringList steps;
    QByteArray errors;
};
ChildRun run_child(const QString &root, const QString &mode, const QString &zip, int kill_at)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--maintenance-child"), root, mode, zip, QString::number(kill_at)});
    ChildRun run;
    if (!child.waitForFinished(120'000)) {
        child.kill();
        child.waitForFinished();
        run.errors = "timed out";
        return run;
    }
    run.killed = child.exitStatus() == QProcess::CrashExit;
    run.exit_code = child.exitCode();
    run.steps = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.errors = child.readAllStandardError();
    return run;
}

// The child's side: the same sandbox, a step hook that kills the process, one operation.
int maintenance_child(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 6)
        return 2;
    const QString root = QString::fromLocal8Bit(argv[2]);
    const QString mode = QString::fromLocal8Bit(argv[3]);
    const QString zip = QString::fromLocal8Bit(argv[4]);
    const int kill_at = QByteArray(argv[5]).toInt();
    config::initialize(sandbox_environment(root));
    int steps = 0;
    set_maintenance_step_hook([&steps, kill_at](const char *step) {
        std::printf("%s\n", step);
        std::fflush(stdout);
        if (++steps == kill_at)
            ::raise(SIGKILL);
    });
    try {
        if (mode == QStringLiteral("restore"))
            restore_from_zip(zip);
        else
            create_backup(QStringLiteral("daily"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
    return 0;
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

    // The two halves of the start after an update: the database as it was when the window was about
    // to open goes into the archive, whatever the application writes while the archive is made, and
    // the marker follows only the complete archive.
    void version_change_backup_in_two_halves()
    {
        const QString marker = config::paths().last_version_marker;
        init_db();
        const auto customers_in = [](const QString &db_path) {
            SQLite::Database db(QFile::encodeName(db_path).toStdString(), SQLite::OPEN_READONLY);
            return db.execAndGet("SELECT COUNT(*) FROM customers").getInt();
        };
        const auto add_customer = [](const QString &name) {
            SQLite::Database db = get_connection();
            SQLite::Statement ins(
                db, "INSERT INTO customers (name, created_at) VALUES (?, '2024-01-01T00:00:00')");
            ins.bind(1, name.toStdString());
            ins.exec();
        };
        add_customer(QStringLiteral("更新前の顧客"));
        put_file(marker, "1.0.0");

        std::optional<PendingUpdateBackup> pending = begin_version_change_backup(true);
        QVERIFY(pending.has_value());
        QCOMPARE(read_all(marker), QByteArray("1.0.0"));
        // A start killed here made no archive and left the marker: the next one takes a snapshot again.
        QVERIFY(begin_version_change_backup(true).has_value());

        add_customer(QStringLiteral("窓が開いてからの顧客"));
        QList<double> seen;
        const auto made = finish_version_change_backup(*pending, [&seen](double done) { seen << done; });
        QVERIFY(made.has_value());
        QVERIFY(made->endsWith(QStringLiteral("_pre-update.zip")));
        QCOMPARE(read_all(marker), config::APP_VERSION.toUtf8());
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), 1.0);

        QTemporaryDir out;
        QByteArray db_bytes;
        for (const auto &[name, data] : read_zip(*made))
            if (name == BACKUP_DB_NAME)
                db_bytes = data;
        put_file(out.filePath(QStringLiteral("copy.db")), db_bytes);
        QCOMPARE(customers_in(out.filePath(QStringLiteral("copy.db"))), 1);
        QCOMPARE(customers_in(config::paths().db_path), 2);
        // Same version now: nothing to do.
        QVERIFY(!begin_version_change_backup(true));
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
        const QString bad_manifest =
            QStringLiteral("バックアップファイルの管理情報（backup_manifest.json）を読めませんでした（%"
                           "1）。復元は行いませんでした。");
        // Padded to past the size limit, a manifest of a newer version must not slip through.
        QTest::newRow("manifest padded beyond 1 MB")
            << "padded_manifest" << bad_manifest.arg(QStringLiteral("1 MB を超えています"));
        QTest::newRow("manifest not JSON")
            << "garbage_manifest" << bad_manifest.arg(QStringLiteral("JSONの形になっていません"));
        QTest::newRow("manifest not an object")
            << "array_manifest" << bad_manifest.arg(QStringLiteral("JSONの形になっていません"));
        QTest::newRow("names differing only in case") << "case_twice" << bad_name;
        QTest::newRow("deeper names differing only in case") << "case_twice_deeper" << bad_name;
        QTest::newRow("a file and a folder of one name") << "file_and_folder" << bad_name;
        QTest::newRow("folder over a file") << "folder_over_file" << bad_name;
        QTest::newRow("folder over a file, other case") << "folder_over_file_case" << bad_name;
        QTest::newRow("file over a folder, other case") << "ASSETS" << bad_name;
        QTest::newRow("too many members")
            << "many"
            << QStringLiteral("バックアップファイルに入っているファイルが多すぎます（12002 個）。"
                              "このアプリのバックアップではないようです。復元は行いませんでした。");
        const QString too_big =
            QStringLiteral("バックアップファイルを展開すると、大きくなりすぎます（%1）。"
                           "このアプリのバックアップではないようです。復元は行いませんでした。");
        // "*" ends a message whose rest depends on the archive's size.
        QTest::newRow("compression bomb") << "bomb" << too_big.arg(QStringLiteral("展開後の合計が*"));
        QTest::newRow("bomb whose headers claim 10 bytes")
            << "lying_bomb" << too_big.arg(QStringLiteral("展開後の合計が*"));
        QTest::newRow("ratio beyond what deflate reaches")
            << "bzip2_bomb" << too_big.arg(QStringLiteral("assets/zeros.bin の圧縮率が 1100 倍を超えます"));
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
        } else if (fixture == QStringLiteral("padded_manifest")) {
            const QByteArray padded = current_manifest(QStringLiteral("99.0.0"))
                                          .toUtf8()
                                          .replace("{", "{" + QByteArray(1 << 20, ' '));
            write_zip(zip, {{manifest.name, padded}, db, seal});
        } else if (fixture == QStringLiteral("garbage_manifest")) {
            write_zip(zip, {{manifest.name, "{\"app_version\": \"99.0.0\""}, db, seal});
        } else if (fixture == QStringLiteral("array_manifest")) {
            write_zip(zip, {{manifest.name, "[\"99.0.0\"]"}, db, seal});
        } else if (fixture == QStringLiteral("case_twice")) {
            write_zip(zip, {manifest, db, {QStringLiteral("VELORANDE.DB"), make_db(ALL_TABLES)}, seal});
        } else if (fixture == QStringLiteral("case_twice_deeper")) {
            write_zip(zip, {manifest, db, seal, {QStringLiteral("Assets/SEAL.png"), "other seal"}});
        } else if (fixture == QStringLiteral("file_and_folder")) {
            write_zip(
                zip,
                {manifest, db, {QStringLiteral("notes"), "a file"}, {QStringLiteral("Notes/a.txt"), "a"}});
        } else if (fixture == QStringLiteral("folder_over_file")) {
            write_zip(zip, {manifest, db, {QStringLiteral("assets/seal.png/inner.txt"), "x"}});
        } else if (fixture == QStringLiteral("folder_over_file_case")) {
            write_zip(zip, {manifest, db, {QStringLiteral("ASSETS/Seal.PNG/inner.txt"), "x"}});
        } else if (fixture == QStringLiteral("many")) {
            QList<ZipEntry> entries{manifest, db};
            for (int i = 0; i < 12000; ++i)
                entries.append({QStringLiteral("assets/many/%1.txt").arg(i), QByteArray::number(i)});
            write_zip(zip, entries);
        } else if (fixture == QStringLiteral("bomb")) {
            write_zip_with_zeros(zip, {manifest, db},
                                 {{QStringLiteral("assets/zeros.bin"), quint64(512) << 20}});
        } else if (fixture == QStringLiteral("lying_bomb")) {
            write_zip_with_zeros(zip, {manifest, db},
                                 {{QStringLiteral("assets/zeros.bin"), quint64(400) << 20}});
            make_headers_lie(zip, QStringLiteral("assets/zeros.bin"), 10);
        } else if (fixture == QStringLiteral("bzip2_bomb")) {
            if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1))
                QSKIP("libzip without bzip2");
            write_zip_with_zeros(zip, {manifest, db},
                                 {{QStringLiteral("assets/zeros.bin"), quint64(64) << 20, ZIP_CM_BZIP2}});
        } else {
            // A hostile member name; "@" stands for the sandbox so a leading "/" would land in it.
            const QString name = QString(fixture).replace(QStringLiteral("/@"), m_sandbox->root());
            write_zip(zip, {manifest, db, {name, "evil"}});
        }

        const QString outside = m_sandbox->path(QStringLiteral("outside"));
        const auto before = tree(m_sandbox->root() + QStringLiteral("/local"));
        try {
            // No refused archive may write much: a file growing past this fails to be written.
            RlimitGuard limit(64 << 20);
            restore_from_zip(zip);
            QFAIL("the archive was accepted");
        } catch (const RestoreError &e) {
            if (const qsizetype star = message.indexOf(QLatin1Char('*')); star >= 0)
                QVERIFY2(e.message().startsWith(message.left(star)) &&
                             e.message().endsWith(message.mid(star + 1)),
                         qPrintable(e.message()));
            else
                QCOMPARE(e.message(), message);
        }
        QCOMPARE(tree(m_sandbox->root() + QStringLiteral("/local")), before);
        QVERIFY(!QFile::exists(outside));
        QVERIFY(!QFile::exists(m_sandbox->path(QStringLiteral("local/outside"))));
        QVERIFY(!QFile::exists(m_sandbox->path(QStringLiteral("local/VelorandeAppData/evil.txt"))));
    }

    // A restore killed at each of its steps (staging every file, saving the current data, each
    // rename of the swap, removing the replaced folder): the next start finds the old data or the
    // new, never a mixture, and nothing left beside them; the pre-restore backup, once there, is
    // complete.
    void restore_killed_at_every_step()
    {
        QList<ZipEntry> entries{
            {QStringLiteral("backup_manifest.json"), current_manifest(config::APP_VERSION).toUtf8()},
            {QStringLiteral("velorande.db"), make_app_db(QStringLiteral("new"))}};
        for (int i = 0; i < 50; ++i)
            entries.append({QStringLiteral("assets/f%1.bin").arg(i, 2, 10, QLatin1Char('0')),
                            QByteArray(3000 + i, char('A' + i % 26))});
        entries.append({QStringLiteral("assets/added.txt"), "only in the archive"});
        entries.append({QStringLiteral(".last_version"), "1.0.0"});
        const QString zip = m_sandbox->path(QStringLiteral("restore.zip"));
        write_zip(zip, entries);

        auto fresh_root = [this](int n) {
            const QString root = m_sandbox->path(QStringLiteral("kill/%1").arg(n));
            for (const char *sub : {"local", "roaming", "home", "exe"})
                QDir(root).mkpath(QString::fromLatin1(sub));
            make_kill_test_data(root);
            return root;
        };

        // Uninterrupted, to learn the steps and the two states.
        const QString whole = fresh_root(0);
        const auto old_state = data_state(config::data_dir());
        const ChildRun full = run_child(whole, QStringLiteral("restore"), zip, 0);
        QVERIFY2(!full.killed && full.exit_code == 0, full.errors.constData());
        const auto new_state = data_state(config::data_dir());
        QVERIFY(old_state != new_state);
        QCOMPARE(new_state.value(QStringLiteral("velorande.db")), QByteArray("db:new;"));
        QCOMPARE(new_state.value(QStringLiteral("notes/kept.txt")), QByteArray("file:also kept"));
        QCOMPARE(new_state.value(QStringLiteral("assets/f07.bin")), "file:" + QByteArray(3007, 'H'));
        QVERIFY(full.steps.count(QStringLiteral("restore-file-extracted")) == 53);
        for (const char *step : {"restore-file-kept", "backup-snapshot-taken", "backup-writing",
                                 "backup-archive-written", "restore-current-saved", "swap-marker-written",
                                 "swap-old-moved-aside", "swap-new-moved-in", "remove-entry", "swap-done"})
            QVERIFY2(full.steps.contains(QLatin1String(step)), step);

        QMap<QString, QStringList> outcomes;
        int leftovers_seen = 0;
        for (int n = 1; n <= full.steps.size(); ++n) {
            const QString root = fresh_root(n);
            const ChildRun run = run_child(root, QStringLiteral("restore"), zip, n);
            const QString step = full.steps.at(n - 1);
            QVERIFY2(run.killed, qPrintable(QStringLiteral("step %1 (%2) not reached: %3")
                                                .arg(n)
                                                .arg(step, QString::fromUtf8(run.errors))));
            if (beside_data(root) !=
                QStringList{QStringLiteral("VelorandeAppBackups"), QStringLiteral("VelorandeAppData")})
                ++leftovers_seen;

            // The next start.
            config::initialize(sandbox_environment(root));
            const auto state = data_state(config::data_dir());
            const QString outcome = state == old_state   ? QStringLiteral("old")
                                    : state == new_state ? QStringLiteral("new")
                                                         : QStringLiteral("mixed");
            QVERIFY2(outcome != QStringLiteral("mixed"),
                     qPrintable(QStringLiteral("killed at step %1 (%2): a mixture").arg(n).arg(step)));
            outcomes[outcome] << QStringLiteral("%1:%2").arg(n).arg(step);
            clear_unfinished_backups();
            QCOMPARE(beside_data(root), (QStringList{QStringLiteral("VelorandeAppBackups"),
                                                     QStringLiteral("VelorandeAppData")}));
            const QStringList backups =
                QDir(config::backup_dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            QVERIFY2(backups.size() <= 1, qPrintable(backups.join(u' ')));
            for (const QString &b : backups) {
                QVERIFY2(b.endsWith(QStringLiteral("_before_restore.zip")), qPrintable(b));
                QVERIFY(archive_is_complete(QDir(config::backup_dir()).filePath(b)));
            }
            // Once the swap has begun, only the new data can come out of it.
            if (n - 1 >= full.steps.indexOf(QStringLiteral("swap-marker-written")))
                QCOMPARE(outcome, QStringLiteral("new"));
        }
        QVERIFY(leftovers_seen > 0);
        QVERIFY(!outcomes.value(QStringLiteral("old")).isEmpty());
        QVERIFY(!outcomes.value(QStringLiteral("new")).isEmpty());
        QStringList kinds;
        for (const QString &step : full.steps) {
            if (kinds.isEmpty() || !kinds.last().startsWith(step + QLatin1Char(' ')))
                kinds << step + QStringLiteral(" x%1").arg(full.steps.count(step));
        }
        kinds.removeDuplicates();
        qInfo(
            "restore killed at each of %lld steps (%s): old data after %lld, new data after %lld, the first "
            "new after %s",
            qlonglong(full.steps.size()), qPrintable(kinds.join(QStringLiteral(", "))),
            qlonglong(outcomes.value(QStringLiteral("old")).size()),
            qlonglong(outcomes.value(QStringLiteral("new")).size()),
            qPrintable(outcomes.value(QStringLiteral("new")).first()));
    }

    // A backup killed while it takes the snapshot's copy, writes the archive or renames it: the
    // next start leaves no snapshot or unfinished archive, and the data folder is untouched.
    void backup_killed_at_every_step()
    {
        auto fresh_root = [this](int n) {
            const QString root = m_sandbox->path(QStringLiteral("bkill/%1").arg(n));
            for (const char *sub : {"local", "roaming", "home", "exe"})
                QDir(root).mkpath(QString::fromLatin1(sub));
            make_kill_test_data(root);
            return root;
        };
        const QString whole = fresh_root(0);
        const ChildRun full = run_child(whole, QStringLiteral("backup"), QString(), 0);
        QVERIFY2(!full.killed && full.exit_code == 0, full.errors.constData());
        QVERIFY(full.steps.contains(QStringLiteral("backup-writing")));
        int leftovers_seen = 0;
        for (int n = 1; n <= full.steps.size(); ++n) {
            const QString root = fresh_root(n);
            const auto before = data_state(config::data_dir());
            const ChildRun run = run_child(root, QStringLiteral("backup"), QString(), n);
            QVERIFY(run.killed);
            const QDir backup_dir(config::backup_dir());
            if (beside_data(root).size() > 2 ||
                !backup_dir.entryList({QStringLiteral("*.part*")}, QDir::Files | QDir::Hidden).isEmpty())
                ++leftovers_seen;

            config::initialize(sandbox_environment(root));
            clear_unfinished_backups();
            QCOMPARE(data_state(config::data_dir()), before);
            QCOMPARE(beside_data(root), (QStringList{QStringLiteral("VelorandeAppBackups"),
                                                     QStringLiteral("VelorandeAppData")}));
            const QStringList backups =
                backup_dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            QVERIFY2(backups.size() <= 1, qPrintable(backups.join(u' ')));
            for (const QString &b : backups) {
                QVERIFY2(b.endsWith(QStringLiteral("_daily.zip")), qPrintable(b));
                QVERIFY(archive_is_complete(backup_dir.filePath(b)));
            }
        }
        QVERIFY(leftovers_seen > 0);
        qInfo("backup killed at each of %lld steps (%s)", qlonglong(full.steps.size()),
              qPrintable(full.steps.join(QStringLiteral(", "))));
    }

    // The states of a swap that no kill of ours leaves but that the next start must still get
    // right: the new folder gone (the old data comes back), and all three folders present (left
    // untouched, and the marker stays for the next start).
    void settling_a_swap_brings_back_or_keeps_the_old_folder()
    {
        const QString root = m_sandbox->path(QStringLiteral("settle"));
        const QString data = root + QStringLiteral("/local/VelorandeAppData");
        const DataSwapPlaces places = data_swap_places(data);
        put_file(places.old + QStringLiteral("/velorande.db"), "old");
        put_file(places.marker, "swap");
        QVERIFY(settle_data_folder(data));
        QCOMPARE(read_all(data + QStringLiteral("/velorande.db")), QByteArray("old"));
        QVERIFY(!QFile::exists(places.old) && !QFile::exists(places.marker));

        put_file(places.old + QStringLiteral("/velorande.db"), "older");
        put_file(places.staged + QStringLiteral("/velorande.db"), "new");
        put_file(places.marker, "swap");
        const auto before = tree(root);
        QVERIFY(!settle_data_folder(data));
        QCOMPARE(tree(root), before);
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

// The kill tests run this program again as the process that is killed.
int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--maintenance-child") == 0)
        return maintenance_child(argc, argv);
    QCoreApplication app(argc, argv);
    TestBackup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_backup.moc"
