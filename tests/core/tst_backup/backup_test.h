// The backup test's class and the archives and data folders its parts build: ZIPs written member by
// member, small databases (sound, damaged, of the application's schema), the data a refused restore
// must leave alone, and a folder's tree for before-and-after comparisons.
#pragma once

#include "config/config.h"
#include "db/database.h"
#include "errors.h"
#include "maintenance/backup.h"
#include "maintenance/data_swap.h"
#include "data_files.h"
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

namespace orvane::test {

struct ZipEntry
{
    QString name;
    QByteArray data;
    bool stored = false;  // uncompressed, so a test can damage the bytes in place
    bool symlink = false; // marked as a Unix symbolic link in the external attributes
};

inline void write_zip(const QString &path, const QList<ZipEntry> &entries)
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
// Every entry under root: folders, links (with their target) and files (with their bytes).
inline QMap<QString, QByteArray> tree(const QString &root)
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
inline QByteArray make_db(const QStringList &tables, const QString &marker = QStringLiteral("fixture"))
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

inline const QStringList ALL_TABLES = {QStringLiteral("quotes"), QStringLiteral("customers"),
                                       QStringLiteral("app_settings")};

// A database of ours whose index no longer matches its table: it opens and answers queries,
// but its integrity check fails.
inline QByteArray make_inconsistent_db()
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

inline QString current_manifest(const QString &version)
{
    return QStringLiteral("{\"app\": \"Orvane\", \"app_version\": \"%1\"}").arg(version);
}

// Current data that every refused restore must leave alone.
inline void make_current_data()
{
    put_file(config::db_path(), make_db(ALL_TABLES, QStringLiteral("current")));
    put_file(QDir(config::assets_dir()).filePath(QStringLiteral("seal.png")), "current seal");
    put_file(config::paths().last_version_marker, config::APP_VERSION.toUtf8());
}
} // namespace orvane::test

// The process that the kill tests start and kill (the program itself, called with --maintenance-child).
int maintenance_child(int argc, char **argv);

using namespace orvane;
using namespace orvane::test;

class TestBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void backup_contains_snapshot_manifest_and_files();
    void backup_without_database_is_refused();
    void unreadable_manifest_counts_as_empty_data();
    void unreadable_manifest_counts_as_empty();
    void start_clean_up_touches_only_its_own_names();
    void failed_backup_leaves_no_partial_archive_data();
    void failed_backup_leaves_no_partial_archive();
    void backup_dir_follows_the_setting();
    void daily_backup_once_a_day();
    void version_change_backup();
    void version_change_backup_in_two_halves();
    void dropbox_detection_data();
    void dropbox_detection();
    void version_comparison_data();
    void version_comparison();
    void restore_refuses_data();
    void restore_refuses();
    void restore_killed_at_every_step();
    void backup_killed_at_every_step();
    void settling_a_swap_brings_back_or_keeps_the_old_folder();
    void restore_never_creates_or_follows_links();
    void round_trip_brings_back_database_and_files();

private:
    std::unique_ptr<test::Sandbox> m_sandbox;
    QString m_tmp;
    QByteArray m_old_tmpdir;
};
