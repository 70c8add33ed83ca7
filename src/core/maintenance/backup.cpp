// Writing a backup archive (a consistent database snapshot, a manifest and every other file of the
// data folder), the backup folder and the backups made at fixed moments.
#include "maintenance/backup.h"

#include "config/config.h"
#include "db/database.h"
#include "errors.h"
#include "maintenance/backup_check.h"
#include "maintenance/data_swap.h"
#include "platform/platform.h"
#include "text/zip_archive.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTemporaryDir>
#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>
#include <zip.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(lc_backup, "backup")

// Level 6 is zlib's (and Info-ZIP's) usual balance; libzip alone would pick its slowest level.
constexpr zip_uint32_t DEFLATE_LEVEL = 6;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString read_trimmed_text(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll()).trimmed();
}

void write_text(const QString &path, const QString &text)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        throw Error(QStringLiteral("%1 を書き込めませんでした（%2）")
                        .arg(QDir::toNativeSeparators(path), f.errorString()));
}

QString json_string(const QString &s)
{
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

// The manifest's keys must come in a fixed order, which QJsonDocument does not promise.
QByteArray manifest_json(const QString &created_at, const QString &db_integrity)
{
    const std::pair<QString, QString> fields[] = {
        {QStringLiteral("app"), config::APP_NAME},      {QStringLiteral("app_version"), config::APP_VERSION},
        {QStringLiteral("created_at"), created_at},     {QStringLiteral("db_file"), BACKUP_DB_NAME},
        {QStringLiteral("db_integrity"), db_integrity},
    };
    QStringList lines;
    for (const auto &[key, value] : fields)
        lines << QStringLiteral("  %1: %2").arg(json_string(key), json_string(value));
    return (QStringLiteral("{\n") + lines.join(QStringLiteral(",\n")) + QStringLiteral("\n}")).toUtf8();
}

// Copies the live database with SQLite's online backup (safe while the log holds recent pages).
void copy_database(const QString &db_path, const QString &target)
{
    SQLite::Database src(native(db_path).toStdString(), SQLite::OPEN_READWRITE, 10000);
    SQLite::Database dst(native(target).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Backup backup(dst, src);
    const int rc = backup.executeStep(-1);
    if (rc != SQLITE_DONE)
        throw Error(QStringLiteral("データベースが使用中のため、写しを作れませんでした（%1）")
                        .arg(QString::fromUtf8(sqlite3_errstr(rc))));
}

// The first line of the copy's integrity check; the copy is no longer shared with anyone.
QString check_copy(const QString &copy)
{
    SQLite::Database db(native(copy).toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement check(db, "PRAGMA integrity_check");
    if (!check.executeStep())
        return QStringLiteral("unknown");
    return QString::fromUtf8(check.getColumn(0).getText());
}

// Regular files under dir, as paths relative to root, in a stable order. Symbolic links are
// left out: a link could pull files from outside the data folder into a backup.
void collect_files(const QString &root, const QString &dir, QStringList &out)
{
    const QFileInfoList entries = QDir(dir).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : entries) {
        if (fi.isSymLink())
            continue;
        if (fi.isDir())
            collect_files(root, fi.absoluteFilePath(), out);
        else if (fi.isFile())
            out << QDir(root).relativeFilePath(fi.absoluteFilePath());
    }
}

void add_entry(zip_t *za, const QString &name, zip_source_t *src)
{
    if (!src)
        throw Error(QStringLiteral("%1 をZIPに追加できませんでした（%2）")
                        .arg(name, QString::fromUtf8(zip_strerror(za))));
    const zip_int64_t idx =
        zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
        zip_source_free(src);
        throw Error(QStringLiteral("%1 をZIPに追加できませんでした（%2）")
                        .arg(name, QString::fromUtf8(zip_strerror(za))));
    }
    zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, DEFLATE_LEVEL);
}

QString local_stamp(const char *format)
{
    return QDateTime::currentDateTime().toString(QLatin1String(format));
}

} // namespace

QString get_backup_dir()
{
    QString configured;
    try {
        configured = get_settings().value(QStringLiteral("backup_dir")).trimmed();
    } catch (const std::exception &e) {
        // An unreadable settings row must not stop a backup: it goes to the default folder.
        qCWarning(lc_backup) << "backup_dir not readable:" << e.what();
    }
    if (!configured.isEmpty() && QFileInfo(configured).isDir())
        return configured;
    return config::backup_dir();
}

QString default_dropbox_info_path()
{
    const QString app_data = qEnvironmentVariable("APPDATA");
    if (!app_data.isEmpty())
        return QDir(app_data).filePath(QStringLiteral("Dropbox/info.json"));
    return QDir::home().filePath(QStringLiteral(".dropbox/info.json"));
}

std::optional<QString> detect_dropbox_root(const QString &info_path)
{
    QFile f(info_path.isEmpty() ? default_dropbox_info_path() : info_path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject())
        return std::nullopt;
    for (const char *account : {"personal", "business"}) {
        const QJsonValue entry = doc.object().value(QLatin1String(account));
        if (!entry.isObject())
            continue;
        const QString path = entry.toObject().value(QStringLiteral("path")).toString();
        if (!path.isEmpty() && QFileInfo(path).isDir())
            return path;
    }
    return std::nullopt;
}

std::optional<QString> suggest_dropbox_backup_dir(const QString &info_path)
{
    const std::optional<QString> root = detect_dropbox_root(info_path);
    if (!root)
        return std::nullopt;
    return QDir(*root).filePath(DROPBOX_BACKUP_SUBFOLDER);
}

DataSnapshot take_data_snapshot()
{
    const config::Paths &p = config::paths();
    DataSnapshot snap;
    // Beside the data folder: the copy is as large as the database, and the next start clears
    // what a killed backup left there.
    snap.work_dir = std::make_shared<QTemporaryDir>(backup_work_dir_template(p.data_dir));
    if (!snap.work_dir->isValid())
        throw Error(QStringLiteral("一時フォルダを作れませんでした（%1）").arg(snap.work_dir->errorString()));
    if (QFileInfo::exists(p.db_path)) {
        snap.db_copy = snap.work_dir->filePath(BACKUP_DB_NAME);
        try {
            copy_database(p.db_path, snap.db_copy);
        } catch (const SQLite::Exception &e) {
            throw Error(QStringLiteral("データベースの写しを作れませんでした（%1）")
                            .arg(QString::fromUtf8(e.what())));
        }
    }
    maintenance_step("backup-snapshot-taken");
    return snap;
}

QString write_backup_zip_from(const DataSnapshot &snapshot, const QString &path,
                              const std::function<void(double)> &progress)
{
    const config::Paths &p = config::paths();
    const QString part = path + QStringLiteral(".part");
    struct PartCleanup
    {
        QString part;
        ~PartCleanup() { QFile::remove(part); }
    } part_cleanup{part};

    QString db_integrity = QStringLiteral("no-db");
    if (!snapshot.db_copy.isEmpty()) {
        try {
            db_integrity = check_copy(snapshot.db_copy);
        } catch (const SQLite::Exception &e) {
            throw Error(QStringLiteral("データベースの写しを確かめられませんでした（%1）")
                            .arg(QString::fromUtf8(e.what())));
        }
    }
    const QByteArray manifest = manifest_json(local_stamp("yyyy-MM-ddTHH:mm:ss"), db_integrity);

    QStringList files;
    collect_files(p.data_dir, p.data_dir, files);

    ZipArchive za(part, ZipArchive::Mode::Create);
    if (!za.is_open())
        throw Error(QStringLiteral("%1 を作れませんでした（%2）")
                        .arg(QDir::toNativeSeparators(part), za.open_error_text()));

    add_entry(za.handle(), BACKUP_MANIFEST_NAME,
              zip_source_buffer(za.handle(), manifest.constData(), manifest.size(), 0));
    if (!snapshot.db_copy.isEmpty())
        add_entry(za.handle(), BACKUP_DB_NAME,
                  zip_source_file(za.handle(), native(snapshot.db_copy).constData(), 0, -1));
    for (const QString &rel : files) {
        if (is_excluded_from_backup(rel))
            continue;
        const QString abs = QDir(p.data_dir).filePath(rel);
        add_entry(za.handle(), rel, zip_source_file(za.handle(), native(abs).constData(), 0, -1));
    }
    // libzip writes the archive under a temporary name of its own beside the ".part" file while
    // it closes; the steps let a test stop the process half-way through.
    struct ProgressState
    {
        const std::function<void(double)> *progress;
    } state{&progress};
    zip_register_progress_callback_with_state(
        za.handle(), 0.01,
        [](zip_t *, double done, void *ud) {
            maintenance_step("backup-writing");
            const auto *st = static_cast<ProgressState *>(ud);
            if (*st->progress)
                (*st->progress)(done);
        },
        nullptr, &state);
    QString error;
    if (!za.close(&error))
        throw Error(
            QStringLiteral("%1 を書き込めませんでした（%2）").arg(QDir::toNativeSeparators(path), error));
    maintenance_step("backup-archive-written");
    if (!platform::rename_replacing(part, path, &error))
        throw Error(
            QStringLiteral("%1 に保存できませんでした（%2）").arg(QDir::toNativeSeparators(path), error));
    maintenance_step("backup-done");
    return path;
}

QString write_backup_zip(const QString &path)
{
    return write_backup_zip_from(take_data_snapshot(), path);
}

QString new_backup_path(const QString &label)
{
    const QString dir = get_backup_dir();
    if (!QDir().mkpath(dir))
        throw Error(
            QStringLiteral("バックアップフォルダ %1 を作れませんでした").arg(QDir::toNativeSeparators(dir)));
    const QString stamp = local_stamp("yyyyMMdd_HHmmss");
    const QString suffix = label.isEmpty() ? QString() : QStringLiteral("_") + label;
    // Two backups within one second would otherwise replace each other, and old backups are
    // never supposed to disappear.
    QString path = QDir(dir).filePath(QStringLiteral("backup_%1%2.zip").arg(stamp, suffix));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(dir).filePath(QStringLiteral("backup_%1-%2%3.zip").arg(stamp).arg(n).arg(suffix));
    return path;
}

QString create_backup(const QString &label)
{
    return write_backup_zip(new_backup_path(label));
}

QString proposed_manual_backup_path()
{
    return QDir(get_backup_dir())
        .filePath(QStringLiteral("velorande_backup_%1.zip").arg(local_stamp("yyyyMMdd_HHmmss")));
}

std::optional<QString> backup_if_new_day()
{
    try {
        const config::Paths &p = config::paths();
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        if (read_trimmed_text(p.last_daily_backup_marker) == today || !QFileInfo::exists(p.db_path))
            return std::nullopt;
        const QString path = create_backup(QStringLiteral("daily"));
        write_text(p.last_daily_backup_marker, today);
        return path;
    } catch (const std::exception &e) {
        qCWarning(lc_backup) << "daily backup failed:" << error_message(e);
    } catch (...) {
        qCWarning(lc_backup) << "daily backup failed";
    }
    return std::nullopt;
}

void clear_unfinished_backups()
{
    QStringList dirs{config::backup_dir()};
    try {
        const QString chosen = get_backup_dir();
        if (QDir(chosen).canonicalPath() != QDir(config::backup_dir()).canonicalPath())
            dirs << chosen;
    } catch (const std::exception &e) {
        qCWarning(lc_backup) << "backup folder not known:" << error_message(e);
    }
    // "x.zip.part" is an archive still being written; "x.zip.part.AbC123" is libzip's own
    // temporary file while it closes one.
    for (const QString &dir : dirs) {
        const QFileInfoList left = QDir(dir).entryInfoList(
            {QStringLiteral("*.zip.part"), QStringLiteral("*.zip.part.*")}, QDir::Files | QDir::Hidden);
        for (const QFileInfo &fi : left) {
            if (!fi.isSymLink() && !QFile::remove(fi.absoluteFilePath()))
                qCWarning(lc_backup) << "unfinished backup not removed:" << fi.absoluteFilePath();
        }
    }
}

std::optional<PendingUpdateBackup> begin_version_change_backup(std::optional<bool> had_database)
{
    try {
        const config::Paths &p = config::paths();
        if (read_trimmed_text(p.last_version_marker) == config::APP_VERSION)
            return std::nullopt;
        if (!(had_database.value_or(QFileInfo::exists(p.db_path)) && QFileInfo::exists(p.db_path))) {
            // A first installation: nothing to keep, the marker is current at once.
            write_text(p.last_version_marker, config::APP_VERSION);
            return std::nullopt;
        }
        PendingUpdateBackup pending;
        pending.snapshot = take_data_snapshot();
        return pending;
    } catch (const std::exception &e) {
        qCCritical(lc_backup) << "version-change backup failed:" << error_message(e);
    } catch (...) {
        qCCritical(lc_backup) << "version-change backup failed";
    }
    return std::nullopt;
}

std::optional<QString> finish_version_change_backup(const PendingUpdateBackup &pending,
                                                    const std::function<void(double)> &progress)
{
    try {
        const QString made =
            write_backup_zip_from(pending.snapshot, new_backup_path(QStringLiteral("pre-update")), progress);
        // Only now: a start killed before the archive was complete makes the backup again.
        write_text(config::paths().last_version_marker, config::APP_VERSION);
        return made;
    } catch (const std::exception &e) {
        qCCritical(lc_backup) << "version-change backup failed:" << error_message(e);
    } catch (...) {
        qCCritical(lc_backup) << "version-change backup failed";
    }
    return std::nullopt;
}

std::optional<QString> run_version_change_backup(std::optional<bool> had_database)
{
    const std::optional<PendingUpdateBackup> pending = begin_version_change_backup(had_database);
    if (!pending)
        return std::nullopt;
    return finish_version_change_backup(*pending);
}

} // namespace orvane
