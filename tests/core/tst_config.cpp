// Data locations of both build kinds and the two folder migrations.
#include "config/config.h"
#include "config/restart.h"
#include "testutil.h"

#include <QFile>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest/QtTest>

using namespace orvane;

namespace {
void write_file(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}
QByteArray read_file(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
} // namespace

class TestConfig : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void constants()
    {
        QCOMPARE(config::APP_NAME, QStringLiteral("Orvane"));
        QCOMPARE(config::APP_VERSION, QStringLiteral("1.1.29"));
        QVERIFY(config::UPDATE_MANIFEST_URL.startsWith(QStringLiteral("https://")));
        QVERIFY(config::UPDATE_MANIFEST_URL.endsWith(QStringLiteral("/velorande/update.json")));
        QVERIFY(config::UPDATE_RELEASES_URL.endsWith(QStringLiteral("/velorande/releases/")));
        QCOMPARE(config::UPDATE_PUBLIC_KEYS.size(), 2);
        for (const QString &k : config::UPDATE_PUBLIC_KEYS)
            QCOMPARE(k.size(), 43);
        QCOMPARE(config::RIGHT_PANE_MIN_WIDTH, 380);
        QCOMPARE(config::RIGHT_PANE_DEFAULT_WIDTH, 440);
    }

    void packaged_and_development_paths()
    {
        config::Environment env;
        env.packaged = true;
        env.base_dir = QStringLiteral("/opt/orvane/bin");
        env.local_app_data = QStringLiteral("/home/u/local");
        config::Paths p = config::resolve_paths(env);
        QCOMPARE(p.data_dir, QStringLiteral("/home/u/local/VelorandeAppData"));
        QCOMPARE(p.db_path, QStringLiteral("/home/u/local/VelorandeAppData/velorande.db"));
        QCOMPARE(p.assets_dir, QStringLiteral("/home/u/local/VelorandeAppData/assets"));
        QCOMPARE(p.backup_dir, QStringLiteral("/home/u/local/VelorandeAppBackups"));
        QCOMPARE(p.last_version_marker, QStringLiteral("/home/u/local/VelorandeAppData/.last_version"));
        QCOMPARE(p.last_daily_backup_marker,
                 QStringLiteral("/home/u/local/VelorandeAppData/.last_daily_backup"));
        QCOMPARE(p.icon_path, QStringLiteral("/opt/orvane/bin/assets/icon.ico"));

        env.local_app_data.clear(); // missing variable: under the executable's folder
        p = config::resolve_paths(env);
        QCOMPARE(p.data_dir, QStringLiteral("/opt/orvane/bin/VelorandeAppData"));
        QCOMPARE(p.backup_dir, QStringLiteral("/opt/orvane/bin/VelorandeAppBackups"));

        env.packaged = false;
        env.base_dir = QStringLiteral("/src/orvane");
        env.local_app_data = QStringLiteral("/home/u/local");
        p = config::resolve_paths(env);
        QCOMPARE(p.data_dir, QStringLiteral("/src/orvane/data"));
        QCOMPARE(p.backup_dir, QStringLiteral("/src/orvane/backups"));
        QCOMPARE(p.zipcode_db_path, QStringLiteral("/src/orvane/assets/zipcode.db"));
    }

    void first_start_creates_folders()
    {
        test::Sandbox box;
        const config::Paths &p = config::paths();
        QVERIFY(QFileInfo(p.data_dir).isDir());
        QVERIFY(QFileInfo(p.assets_dir).isDir());
        QVERIFY(QFileInfo(p.backup_dir).isDir());
        QCOMPARE(p.data_dir, box.path(QStringLiteral("local/VelorandeAppData")));
    }

    void old_data_folder_is_moved_once()
    {
        QTemporaryDir tmp;
        const QString exe = tmp.filePath(QStringLiteral("exe"));
        write_file(exe + QStringLiteral("/data/velorande.db"), "old-db");
        config::Environment env;
        env.packaged = true;
        env.base_dir = exe;
        env.local_app_data = tmp.filePath(QStringLiteral("local"));
        const config::Paths &p = config::initialize(env);
        QCOMPARE(read_file(p.db_path), QByteArray("old-db"));
        QVERIFY(!QFileInfo::exists(exe + QStringLiteral("/data")));

        // With the new folder already present, an old folder stays where it is.
        write_file(exe + QStringLiteral("/data/velorande.db"), "older");
        config::initialize(env);
        QCOMPARE(read_file(p.db_path), QByteArray("old-db"));
        QVERIFY(QFileInfo::exists(exe + QStringLiteral("/data/velorande.db")));
    }

    // The program's folder and the user's folders may lie on different file systems, where a folder
    // cannot simply be renamed.
    void old_data_folder_moves_across_file_systems()
    {
        QTemporaryDir other(QStringLiteral("/dev/shm/orvane-test-XXXXXX"));
        QTemporaryDir tmp;
        if (!other.isValid() || QStorageInfo(other.path()).device() == QStorageInfo(tmp.path()).device())
            QSKIP("needs a second file system at /dev/shm");
        const QString exe = other.filePath(QStringLiteral("exe"));
        write_file(exe + QStringLiteral("/data/velorande.db"), "old-db");
        write_file(exe + QStringLiteral("/data/assets/seal.png"), "seal");
        config::Environment env;
        env.packaged = true;
        env.base_dir = exe;
        env.local_app_data = tmp.filePath(QStringLiteral("local"));
        const config::Paths &p = config::initialize(env);
        QCOMPARE(read_file(p.db_path), QByteArray("old-db"));
        QCOMPARE(read_file(p.assets_dir + QStringLiteral("/seal.png")), QByteArray("seal"));
        QVERIFY(!QFileInfo::exists(exe + QStringLiteral("/data")));
    }

    void old_backups_are_moved_without_overwriting()
    {
        QTemporaryDir tmp;
        const QString exe = tmp.filePath(QStringLiteral("exe"));
        const QString local = tmp.filePath(QStringLiteral("local"));
        write_file(exe + QStringLiteral("/backups/a.zip"), "a");
        write_file(exe + QStringLiteral("/backups/b.zip"), "old-b");
        write_file(local + QStringLiteral("/VelorandeAppBackups/b.zip"), "new-b");
        config::Environment env;
        env.packaged = true;
        env.base_dir = exe;
        env.local_app_data = local;
        const config::Paths &p = config::initialize(env);
        QCOMPARE(read_file(p.backup_dir + QStringLiteral("/a.zip")), QByteArray("a"));
        QCOMPARE(read_file(p.backup_dir + QStringLiteral("/b.zip")), QByteArray("new-b"));
        QCOMPARE(read_file(exe + QStringLiteral("/backups/b.zip")), QByteArray("old-b"));

        // Once every file has moved, the old folder goes.
        QFile::remove(exe + QStringLiteral("/backups/b.zip"));
        write_file(exe + QStringLiteral("/backups/c.zip"), "c");
        config::initialize(env);
        QVERIFY(!QFileInfo::exists(exe + QStringLiteral("/backups")));
        QCOMPARE(read_file(p.backup_dir + QStringLiteral("/c.zip")), QByteArray("c"));
    }

    void restart_flag()
    {
        QVERIFY(!should_restart());
        request_restart();
        QVERIFY(should_restart());
        request_restart();
        QVERIFY(should_restart());
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
