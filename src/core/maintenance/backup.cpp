#include "maintenance/backup.h"

#include "config/config.h"
#include "db/database.h"
#include "errors.h"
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

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(lc_backup, "backup")

const QString MSG_NOT_ZIP = QStringLiteral(
    "バックアップファイルを開けませんでした（ZIPではない、または壊れています）。復元は行いませんでした。");
const QString MSG_DAMAGED_MEMBER =
    QStringLiteral("バックアップファイルが壊れています（%1）。復元は行いませんでした。");
const QString MSG_BAD_NAME =
    QStringLiteral("バックアップファイルに、不正なファイル名が含まれています。復元は行いませんでした。");
const QString MSG_NO_DB = QStringLiteral(
    "このファイルは、%1のバックアップではないようです（%2 が入っていません）。復元は行いませんでした。");
const QString MSG_NEWER_VERSION =
    QStringLiteral("このバックアップは、新しいバージョン（%1）で作られています。"
                   "アプリを更新してから復元してください（現在は %2）。復元は行いませんでした。");
const QString MSG_EXTRACT_FAILED =
    QStringLiteral("バックアップファイルを展開できませんでした（%1: %2）。復元は行いませんでした。");
const QString MSG_DB_CORRUPT =
    QStringLiteral("バックアップの中のデータが壊れています。復元は行いませんでした。");
const QString MSG_DB_UNREADABLE =
    QStringLiteral("バックアップの中のデータを開けませんでした（壊れています）。復元は行いませんでした。");
const QString MSG_DB_FOREIGN = QStringLiteral("バックアップの中のデータが、このアプリのものではないようです（"
                                              "%1 がありません）。復元は行いませんでした。");
const QString MSG_SAVE_CURRENT_FAILED =
    QStringLiteral("現在のデータを退避できなかったため、復元を中止しました。（%1）");
const QString MSG_IN_USE_DELETE =
    QStringLiteral("データが使用中のため、復元できませんでした。アプリを閉じて、やり直してください。");
const QString MSG_IN_USE_REPLACE =
    QStringLiteral("データが使用中のため、置き換えられませんでした。アプリを閉じて、やり直してください。");
const QString MSG_ALSO_SAVED = QStringLiteral("（現在のデータは、%1 にも退避してあります）");

const QStringList DB_COMPANION_SUFFIXES = {QStringLiteral("-wal"), QStringLiteral("-shm"),
                                           QStringLiteral("-journal")};

// The manifest is a few hundred bytes; anything far larger is not one of ours.
constexpr zip_uint64_t MAX_MANIFEST_BYTES = 1 << 20;
constexpr qint64 READ_BLOCK = 256 * 1024;
// Level 6 is zlib's (and Info-ZIP's) usual balance; libzip alone would pick its slowest level.
constexpr zip_uint32_t DEFLATE_LEVEL = 6;

QString exception_text(const std::exception &e)
{
    if (const auto *err = dynamic_cast<const Error *>(&e))
        return err->message();
    return QString::fromUtf8(e.what());
}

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

// Copies the live database with SQLite's online backup (safe while the log holds recent pages)
// and returns the first line of the copy's integrity check.
QString take_snapshot(const QString &db_path, const QString &target)
{
    SQLite::Database src(native(db_path).toStdString(), SQLite::OPEN_READWRITE, 10000);
    SQLite::Database dst(native(target).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    {
        SQLite::Backup backup(dst, src);
        const int rc = backup.executeStep(-1);
        if (rc != SQLITE_DONE)
            throw Error(QStringLiteral("データベースが使用中のため、写しを作れませんでした（%1）")
                            .arg(QString::fromUtf8(sqlite3_errstr(rc))));
    }
    SQLite::Statement check(dst, "PRAGMA integrity_check");
    if (!check.executeStep())
        return QStringLiteral("unknown");
    return QString::fromUtf8(check.getColumn(0).getText());
}

// The live database and its companions are replaced by the snapshot; remains of an interrupted
// restore are never backed up.
bool is_excluded(const QString &rel)
{
    if (rel == BACKUP_DB_NAME)
        return true;
    if (rel.startsWith(BACKUP_DB_NAME) && DB_COMPANION_SUFFIXES.contains(rel.mid(BACKUP_DB_NAME.size())))
        return true;
    const QString name = rel.section(QLatin1Char('/'), -1);
    return rel.startsWith(RESTORE_STAGING_PREFIX) || name.startsWith(RESTORE_STAGING_PREFIX);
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

// Same file system rename that replaces the target, as rename(2) does.
bool replace_file(const QString &from, const QString &to, QString *error)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(native(from).toStdString()),
                            std::filesystem::path(native(to).toStdString()), ec);
    if (ec && error)
        *error = QString::fromLocal8Bit(ec.message().c_str());
    return !ec;
}

QString local_stamp(const char *format)
{
    return QDateTime::currentDateTime().toString(QLatin1String(format));
}

// ---- restore helpers ----

struct Member
{
    zip_uint64_t index = 0;
    QString raw_name;
    QString rel; // normalised: "/" separators, no empty or "." parts; empty for folder entries
    bool is_dir = false;
};

// Streams one member through sink; libzip verifies its CRC when the last block is read.
bool read_member(const ZipArchive &za, zip_uint64_t index,
                 const std::function<bool(const char *, qint64)> &sink, QString *error)
{
    ZipEntryReader member(za, index);
    if (!member.is_open()) {
        *error = member.error_text();
        return false;
    }
    std::vector<char> buf(READ_BLOCK);
    for (;;) {
        const qint64 n = member.read(buf.data(), qint64(buf.size()));
        if (n < 0) {
            *error = member.error_text();
            return false;
        }
        if (n == 0)
            return true;
        if (!sink(buf.data(), n))
            return false;
    }
}

bool is_bad_name(const QString &raw)
{
    QString name = raw;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.startsWith(QLatin1Char('/')))
        return true;
    const QStringList parts = name.split(QLatin1Char('/'));
    if (parts.first().contains(QLatin1Char(':')))
        return true;
    return parts.contains(QStringLiteral(".."));
}

QString normalised_rel(const QString &raw)
{
    QString name = raw;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList parts;
    for (const QString &p : name.split(QLatin1Char('/')))
        if (!p.isEmpty() && p != QStringLiteral("."))
            parts << p;
    return parts.join(QLatin1Char('/'));
}

bool is_companion_name(const QString &base)
{
    for (const QString &suffix : DB_COMPANION_SUFFIXES)
        if (base == BACKUP_DB_NAME + suffix)
            return true;
    return false;
}

QString staging_dir_name()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const qint64 us = duration_cast<microseconds>(now.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(us / 1000);
    return QStringLiteral(".restore_staging_") + local.toString(QStringLiteral("yyyyMMddHHmmss")) +
           QStringLiteral("%1").arg(us % 1000000, 6, 10, QLatin1Char('0'));
}

// Removes the staging folder however the restore ends.
class StagingGuard
{
public:
    explicit StagingGuard(QString path)
        : m_path(std::move(path))
    {}
    ~StagingGuard() { QDir(m_path).removeRecursively(); }

private:
    QString m_path;
};

bool lstat_path(const QString &path, struct stat *st)
{
    return ::lstat(native(path).constData(), st) == 0;
}

// Makes every folder from root down to root/rel_dir a real folder: a link or a file standing in
// the way is replaced, so restored files never land outside the data folder.
void ensure_real_dirs(const QString &root, const QString &rel_dir)
{
    QString current = root;
    for (const QString &part : rel_dir.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        current += QLatin1Char('/') + part;
        struct stat st;
        if (lstat_path(current, &st)) {
            if (S_ISDIR(st.st_mode))
                continue;
            if (!QFile::remove(current))
                throw Error(
                    QStringLiteral("%1 を置き換えられませんでした").arg(QDir::toNativeSeparators(current)));
        }
        if (!QDir().mkdir(current))
            throw Error(
                QStringLiteral("フォルダ %1 を作れませんでした").arg(QDir::toNativeSeparators(current)));
    }
}

QString restored_version_text(const QJsonObject &manifest)
{
    const QJsonValue v = manifest.value(QStringLiteral("app_version"));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return v.toVariant().toString();
    return QString();
}

// Leading numeric parts, without leading zeros, so numbers of any length compare correctly.
QStringList version_parts(const QString &v)
{
    QString s = v.trimmed();
    s.replace(QLatin1Char('-'), QLatin1Char('.'));
    QStringList parts;
    for (const QString &p : s.split(QLatin1Char('.'))) {
        if (p.isEmpty() || !std::all_of(p.begin(), p.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            break;
        int i = 0;
        while (i < p.size() - 1 && p[i] == u'0')
            ++i;
        parts << p.mid(i);
    }
    return parts;
}

int compare_number_text(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return QString::compare(a, b);
}

} // namespace

int compare_versions(const QString &a, const QString &b)
{
    const QStringList pa = version_parts(a);
    const QStringList pb = version_parts(b);
    for (qsizetype i = 0; i < std::min(pa.size(), pb.size()); ++i) {
        const int c = compare_number_text(pa[i], pb[i]);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    if (pa.size() == pb.size())
        return 0;
    return pa.size() < pb.size() ? -1 : 1;
}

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

QString write_backup_zip(const QString &path)
{
    const config::Paths &p = config::paths();
    const QString part = path + QStringLiteral(".part");
    struct PartCleanup
    {
        QString part;
        ~PartCleanup() { QFile::remove(part); }
    } part_cleanup{part};

    QTemporaryDir tmp(QDir(QDir::tempPath()).filePath(QStringLiteral("velorande_bk_XXXXXX")));
    if (!tmp.isValid())
        throw Error(QStringLiteral("一時フォルダを作れませんでした（%1）").arg(tmp.errorString()));

    QString db_integrity = QStringLiteral("no-db");
    QString snapshot;
    if (QFileInfo::exists(p.db_path)) {
        snapshot = tmp.filePath(BACKUP_DB_NAME);
        try {
            db_integrity = take_snapshot(p.db_path, snapshot);
        } catch (const SQLite::Exception &e) {
            throw Error(QStringLiteral("データベースの写しを作れませんでした（%1）")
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
    if (!snapshot.isEmpty())
        add_entry(za.handle(), BACKUP_DB_NAME,
                  zip_source_file(za.handle(), native(snapshot).constData(), 0, -1));
    for (const QString &rel : files) {
        if (is_excluded(rel))
            continue;
        const QString abs = QDir(p.data_dir).filePath(rel);
        add_entry(za.handle(), rel, zip_source_file(za.handle(), native(abs).constData(), 0, -1));
    }
    QString error;
    if (!za.close(&error))
        throw Error(
            QStringLiteral("%1 を書き込めませんでした（%2）").arg(QDir::toNativeSeparators(path), error));
    if (!replace_file(part, path, &error))
        throw Error(
            QStringLiteral("%1 に保存できませんでした（%2）").arg(QDir::toNativeSeparators(path), error));
    return path;
}

QString create_backup(const QString &label)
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
    return write_backup_zip(path);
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
        qCWarning(lc_backup) << "daily backup failed:" << exception_text(e);
    } catch (...) {
        qCWarning(lc_backup) << "daily backup failed";
    }
    return std::nullopt;
}

RestoreResult restore_from_zip(const QString &zip_path)
{
    const config::Paths &p = config::paths();
    const ZipArchive za(zip_path, ZipArchive::Mode::ReadChecked);
    if (!za.is_open())
        throw RestoreError(MSG_NOT_ZIP);

    const qint64 count = za.entry_count();
    if (count < 0)
        throw RestoreError(MSG_NOT_ZIP);
    std::vector<Member> members;
    members.reserve(size_t(count));
    for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
        const std::optional<QString> name = za.entry_name(i);
        if (!name)
            throw RestoreError(MSG_NOT_ZIP);
        Member m;
        m.index = i;
        m.raw_name = *name;
        m.is_dir = m.raw_name.endsWith(QLatin1Char('/')) || m.raw_name.endsWith(QLatin1Char('\\'));
        m.rel = normalised_rel(m.raw_name);
        members.push_back(m);
    }

    // Every member is read once in full before anything else happens, so damage anywhere is
    // found while the current data is still untouched.
    for (const Member &m : members) {
        QString error;
        if (!read_member(
                za, m.index, [](const char *, qint64) { return true; }, &error))
            throw RestoreError(MSG_DAMAGED_MEMBER.arg(m.raw_name));
    }

    const Member *db_member = nullptr;
    const Member *manifest_member = nullptr;
    std::set<QString> seen;
    for (const Member &m : members) {
        if (is_bad_name(m.raw_name))
            throw RestoreError(MSG_BAD_NAME);
        if (m.is_dir || m.rel.isEmpty())
            continue;
        // The same path twice would make the result depend on member order.
        if (!seen.insert(m.rel).second)
            throw RestoreError(MSG_BAD_NAME);
        if (m.rel == BACKUP_DB_NAME)
            db_member = &m;
        else if (m.rel == BACKUP_MANIFEST_NAME)
            manifest_member = &m;
    }
    if (!db_member)
        throw RestoreError(MSG_NO_DB.arg(config::APP_NAME, BACKUP_DB_NAME));

    QJsonObject manifest;
    if (manifest_member) {
        const std::optional<quint64> size = za.entry_size(manifest_member->index);
        if (size && *size <= MAX_MANIFEST_BYTES) {
            QByteArray text;
            QString error;
            if (read_member(
                    za, manifest_member->index,
                    [&text](const char *d, qint64 n) {
                        text.append(d, n);
                        return true;
                    },
                    &error)) {
                const QJsonDocument doc = QJsonDocument::fromJson(text);
                if (doc.isObject())
                    manifest = doc.object();
            }
        }
    }
    const QString archive_version = restored_version_text(manifest);
    if (!archive_version.isEmpty() && compare_versions(archive_version, config::APP_VERSION) > 0)
        throw RestoreError(MSG_NEWER_VERSION.arg(archive_version, config::APP_VERSION));

    // A file member must not land where the data folder has a folder of the same name.
    for (const Member &m : members) {
        if (m.is_dir || m.rel.isEmpty() || &m == manifest_member)
            continue;
        struct stat st;
        if (lstat_path(QDir(p.data_dir).filePath(m.rel), &st) && S_ISDIR(st.st_mode))
            throw RestoreError(MSG_BAD_NAME);
    }

    // Extraction goes into a fresh folder of our own; files are created exclusively, so nothing
    // in it can be a link that redirects a write.
    const QString staging = QDir(p.data_dir).filePath(staging_dir_name());
    if (!QDir().mkdir(staging))
        throw RestoreError(
            MSG_EXTRACT_FAILED.arg(QDir::toNativeSeparators(staging), QStringLiteral("mkdir")));
    StagingGuard staging_guard(staging);

    QStringList restored;
    for (const Member &m : members) {
        if (m.is_dir || m.rel.isEmpty() || &m == manifest_member)
            continue;
        if (is_companion_name(m.rel.section(QLatin1Char('/'), -1)))
            continue;
        const QString target = QDir(staging).filePath(m.rel);
        const QString parent = QFileInfo(target).path();
        if (!QDir().mkpath(parent))
            throw RestoreError(MSG_EXTRACT_FAILED.arg(m.raw_name, QStringLiteral("mkdir")));
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw RestoreError(MSG_EXTRACT_FAILED.arg(m.raw_name, out.errorString()));
        QString error;
        const bool ok = read_member(
            za, m.index, [&out](const char *d, qint64 n) { return out.write(d, n) == n; }, &error);
        if (!ok || !out.flush())
            throw RestoreError(
                MSG_EXTRACT_FAILED.arg(m.raw_name, error.isEmpty() ? out.errorString() : error));
        out.close();
        restored << m.rel;
    }

    const QString staged_db = QDir(staging).filePath(BACKUP_DB_NAME);
    bool sound = false;
    QStringList missing;
    try {
        SQLite::Database db(native(staged_db).toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement check(db, "PRAGMA integrity_check");
        sound = check.executeStep() && QString::fromUtf8(check.getColumn(0).getText())
                                               .compare(QStringLiteral("ok"), Qt::CaseInsensitive) == 0;
        if (sound) {
            QStringList tables;
            SQLite::Statement q(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
            while (q.executeStep())
                tables << QString::fromUtf8(q.getColumn(0).getText());
            for (const QString &t : REQUIRED_TABLES)
                if (!tables.contains(t))
                    missing << t;
        }
    } catch (const SQLite::Exception &) {
        throw RestoreError(MSG_DB_UNREADABLE);
    }
    if (!sound)
        throw RestoreError(MSG_DB_CORRUPT);
    if (!missing.isEmpty())
        throw RestoreError(MSG_DB_FOREIGN.arg(missing.join(QStringLiteral(", "))));

    // From here on the current data is touched, after it has been saved.
    RestoreResult result;
    result.manifest = manifest;
    result.files = int(restored.size());
    const bool had_db = QFileInfo::exists(p.db_path);
    if (had_db) {
        try {
            result.before_restore = create_backup(QStringLiteral("before_restore"));
        } catch (const std::exception &e) {
            throw RestoreError(MSG_SAVE_CURRENT_FAILED.arg(exception_text(e)));
        }
        try {
            SQLite::Database cur(native(p.db_path).toStdString(), SQLite::OPEN_READWRITE, 10000);
            cur.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        } catch (const SQLite::Exception &e) {
            qCWarning(lc_backup) << "checkpoint before restore failed:" << e.what();
        }
    }
    const QString also_saved = result.before_restore
                                   ? MSG_ALSO_SAVED.arg(QDir::toNativeSeparators(*result.before_restore))
                                   : QString();
    for (const QString &suffix : DB_COMPANION_SUFFIXES) {
        QFile companion(p.db_path + suffix);
        if (companion.exists() && !companion.remove())
            throw RestoreError(MSG_IN_USE_DELETE + also_saved +
                               QStringLiteral("（%1）").arg(companion.errorString()));
    }
    QString error;
    if (!replace_file(staged_db, p.db_path, &error))
        throw RestoreError(MSG_IN_USE_REPLACE + also_saved + QStringLiteral("（%1）").arg(error));

    for (const QString &rel : restored) {
        if (rel == BACKUP_DB_NAME)
            continue;
        ensure_real_dirs(p.data_dir,
                         QFileInfo(rel).path() == QStringLiteral(".") ? QString() : QFileInfo(rel).path());
        if (!replace_file(QDir(staging).filePath(rel), QDir(p.data_dir).filePath(rel), &error))
            throw Error(QStringLiteral("%1 を元に戻せませんでした（%2）").arg(rel, error));
    }
    return result;
}

std::optional<QString> run_version_change_backup(std::optional<bool> had_database)
{
    try {
        const config::Paths &p = config::paths();
        const QString last = read_trimmed_text(p.last_version_marker);
        if (last == config::APP_VERSION)
            return std::nullopt;
        std::optional<QString> made;
        if (had_database.value_or(QFileInfo::exists(p.db_path)) && QFileInfo::exists(p.db_path))
            made = create_backup(QStringLiteral("pre-update"));
        write_text(p.last_version_marker, config::APP_VERSION);
        return made;
    } catch (const std::exception &e) {
        qCCritical(lc_backup) << "version-change backup failed:" << exception_text(e);
    } catch (...) {
        qCCritical(lc_backup) << "version-change backup failed";
    }
    return std::nullopt;
}

} // namespace orvane
