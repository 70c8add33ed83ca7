#include "maintenance/backup.h"

#include "config/config.h"
#include "db/database.h"
#include "errors.h"
#include "maintenance/data_swap.h"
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
const QString MSG_IN_USE_REPLACE =
    QStringLiteral("データが使用中のため、置き換えられませんでした。アプリを閉じて、やり直してください。");
const QString MSG_ALSO_SAVED = QStringLiteral("（現在のデータは、%1 にも退避してあります）");
const QString MSG_TOO_MANY_FILES =
    QStringLiteral("バックアップファイルに入っているファイルが多すぎます（%1 個）。"
                   "このアプリのバックアップではないようです。復元は行いませんでした。");
const QString MSG_TOO_BIG =
    QStringLiteral("バックアップファイルを展開すると、大きくなりすぎます（%1）。"
                   "このアプリのバックアップではないようです。復元は行いませんでした。");
const QString MSG_BAD_MANIFEST =
    QStringLiteral("バックアップファイルの管理情報（%1）を読めませんでした（%2）。復元は行いませんでした。");
const QString MSG_SWAP_UNFINISHED =
    QStringLiteral("データの入れ替えを最後まで行えませんでした。アプリを起動し直すと、入れ替えを終えます。"
                   "（%1）");

const QStringList DB_COMPANION_SUFFIXES = {QStringLiteral("-wal"), QStringLiteral("-shm"),
                                           QStringLiteral("-journal")};

// The manifest is a few hundred bytes; anything far larger is not one of ours.
constexpr quint64 MAX_MANIFEST_BYTES = 1 << 20;
// Limits that no backup of ours comes near (a heavy user's data folder is some 200 MB in a
// handful of files), so an archive beyond them is refused before it can fill the disk. They are
// checked against the bytes an archive really unpacks to, never against what its headers claim.
constexpr qint64 MAX_RESTORE_ENTRIES = 10'000;
constexpr quint64 MAX_RESTORE_BYTES = quint64(4) << 30;
// Beyond this allowance the whole may unpack to at most MAX_ARCHIVE_RATIO times the archive.
constexpr quint64 RESTORE_BYTES_ALLOWANCE = quint64(256) << 20;
constexpr quint64 MAX_ARCHIVE_RATIO = 200;
// Deflate, which our backups use, never packs more than about 1032 to 1; beyond the allowance a
// member unpacking further came from another method or a header that lies.
constexpr quint64 MEMBER_BYTES_ALLOWANCE = quint64(1) << 20;
constexpr quint64 MAX_MEMBER_RATIO = 1100;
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
    quint64 compressed_size = 0;
};

// Counts what an archive really unpacks to and stops at the first limit passed.
class InflationBudget
{
public:
    explicit InflationBudget(quint64 archive_size)
        : m_total_limit(
              std::min(MAX_RESTORE_BYTES, RESTORE_BYTES_ALLOWANCE + MAX_ARCHIVE_RATIO * archive_size))
    {}

    void start_member(const Member &m)
    {
        m_member = &m;
        m_member_bytes = 0;
        m_member_limit = MEMBER_BYTES_ALLOWANCE + MAX_MEMBER_RATIO * m.compressed_size;
    }
    // False once the bytes so far pass a limit; the reason is then kept.
    bool add(qint64 n)
    {
        m_total += quint64(n);
        m_member_bytes += quint64(n);
        if (m_total > m_total_limit) {
            m_exceeded = QStringLiteral("展開後の合計が %1 MB を超えます").arg(m_total_limit >> 20);
            return false;
        }
        if (m_member_bytes > m_member_limit) {
            m_exceeded =
                QStringLiteral("%1 の圧縮率が %2 倍を超えます").arg(m_member->raw_name).arg(MAX_MEMBER_RATIO);
            return false;
        }
        return true;
    }
    const QString &exceeded() const { return m_exceeded; }

private:
    quint64 m_total_limit;
    quint64 m_total = 0;
    const Member *m_member = nullptr;
    quint64 m_member_bytes = 0;
    quint64 m_member_limit = 0;
    QString m_exceeded;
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

// Paths compare as a file system that ignores letter case sees them, so two names that would be
// one file there are caught everywhere.
QString folded(const QString &rel)
{
    return rel.toCaseFolded();
}

// Every folder above a relative path ("a/b/c" gives "a" and "a/b").
QStringList parent_folders(const QString &rel)
{
    QStringList out;
    for (qsizetype at = rel.indexOf(QLatin1Char('/')); at > 0; at = rel.indexOf(QLatin1Char('/'), at + 1))
        out << rel.left(at);
    return out;
}

// Removes the staged folder however the restore ends; once swapped in it is no longer there.
class StagingGuard
{
public:
    explicit StagingGuard(QString path)
        : m_path(std::move(path))
    {}
    ~StagingGuard() { remove_tree(m_path); }

private:
    QString m_path;
};

// The current data folder as a restore carries it over: real folders and regular files, as
// relative paths. Links are left out (a backup never holds them either), as are the live
// database with its companions, which the archive's database replaces, and remains of restores.
void collect_current(const QString &root, const QString &dir, QStringList &files, QStringList &dirs)
{
    const QFileInfoList entries = QDir(dir).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : entries) {
        const QString rel = QDir(root).relativeFilePath(fi.absoluteFilePath());
        if (fi.isSymLink() || is_excluded(rel))
            continue;
        if (fi.isDir()) {
            dirs << rel;
            collect_current(root, fi.absoluteFilePath(), files, dirs);
        } else if (fi.isFile()) {
            files << rel;
        }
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

    // Beside the data folder: the snapshot is as large as the database, and the next start clears
    // what a killed backup left there.
    QTemporaryDir tmp(backup_work_dir_template(p.data_dir));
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
    maintenance_step("backup-snapshot-taken");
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
    // libzip writes the archive under a temporary name of its own beside the ".part" file while
    // it closes; the steps let a test stop the process half-way through.
    zip_register_progress_callback_with_state(
        za.handle(), 0.25, [](zip_t *, double, void *) { maintenance_step("backup-writing"); }, nullptr,
        nullptr);
    QString error;
    if (!za.close(&error))
        throw Error(
            QStringLiteral("%1 を書き込めませんでした（%2）").arg(QDir::toNativeSeparators(path), error));
    maintenance_step("backup-archive-written");
    if (!replace_file(part, path, &error))
        throw Error(
            QStringLiteral("%1 に保存できませんでした（%2）").arg(QDir::toNativeSeparators(path), error));
    maintenance_step("backup-done");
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

void clear_unfinished_backups()
{
    QStringList dirs{config::backup_dir()};
    try {
        const QString chosen = get_backup_dir();
        if (QDir(chosen).canonicalPath() != QDir(config::backup_dir()).canonicalPath())
            dirs << chosen;
    } catch (const std::exception &e) {
        qCWarning(lc_backup) << "backup folder not known:" << exception_text(e);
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

RestoreResult restore_from_zip(const QString &zip_path)
{
    const config::Paths &p = config::paths();
    const ZipArchive za(zip_path, ZipArchive::Mode::ReadChecked);
    if (!za.is_open())
        throw RestoreError(MSG_NOT_ZIP);

    const qint64 count = za.entry_count();
    if (count < 0)
        throw RestoreError(MSG_NOT_ZIP);
    if (count > MAX_RESTORE_ENTRIES)
        throw RestoreError(MSG_TOO_MANY_FILES.arg(count));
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
        m.compressed_size = za.entry_compressed_size(i).value_or(0);
        members.push_back(m);
    }

    // Every member is read once in full before anything else happens, so damage anywhere, and an
    // archive that unpacks to far more than any backup, is found while the current data is
    // still untouched.
    const quint64 archive_size = quint64(std::max<qint64>(0, QFileInfo(zip_path).size()));
    {
        InflationBudget budget(archive_size);
        for (const Member &m : members) {
            budget.start_member(m);
            QString error;
            const bool ok = read_member(
                za, m.index, [&budget](const char *, qint64 n) { return budget.add(n); }, &error);
            if (!budget.exceeded().isEmpty())
                throw RestoreError(MSG_TOO_BIG.arg(budget.exceeded()));
            if (!ok)
                throw RestoreError(MSG_DAMAGED_MEMBER.arg(m.raw_name));
        }
    }

    const Member *db_member = nullptr;
    const Member *manifest_member = nullptr;
    // Folded paths of the archive's files and of the folders they need.
    std::set<QString> archive_files;
    std::set<QString> archive_dirs;
    for (const Member &m : members) {
        if (is_bad_name(m.raw_name))
            throw RestoreError(MSG_BAD_NAME);
        if (m.rel.isEmpty())
            continue;
        if (m.is_dir) {
            archive_dirs.insert(folded(m.rel));
            continue;
        }
        // The same path twice, also in another letter case, would make the result depend on
        // member order or, where case is ignored, let one file overwrite the other.
        if (!archive_files.insert(folded(m.rel)).second)
            throw RestoreError(MSG_BAD_NAME);
        for (const QString &dir : parent_folders(m.rel))
            archive_dirs.insert(folded(dir));
        if (m.rel == BACKUP_DB_NAME)
            db_member = &m;
        else if (m.rel == BACKUP_MANIFEST_NAME)
            manifest_member = &m;
    }
    // A path that is a file in one place and a folder in another cannot be both.
    for (const QString &f : archive_files)
        if (archive_dirs.count(f))
            throw RestoreError(MSG_BAD_NAME);
    if (!db_member)
        throw RestoreError(MSG_NO_DB.arg(config::APP_NAME, BACKUP_DB_NAME));

    QJsonObject manifest;
    if (manifest_member) {
        QByteArray text;
        QString error;
        bool too_large = false;
        const bool read = read_member(
            za, manifest_member->index,
            [&text, &too_large](const char *d, qint64 n) {
                if (quint64(text.size()) + quint64(n) > MAX_MANIFEST_BYTES) {
                    too_large = true;
                    return false;
                }
                text.append(d, n);
                return true;
            },
            &error);
        // A manifest that is there but cannot be read is no reason to skip the version check.
        if (too_large)
            throw RestoreError(
                MSG_BAD_MANIFEST.arg(BACKUP_MANIFEST_NAME, QStringLiteral("1 MB を超えています")));
        const QJsonDocument doc = QJsonDocument::fromJson(text);
        if (!read || !doc.isObject())
            throw RestoreError(
                MSG_BAD_MANIFEST.arg(BACKUP_MANIFEST_NAME, QStringLiteral("JSONの形になっていません")));
        manifest = doc.object();
    }
    const QString archive_version = restored_version_text(manifest);
    if (!archive_version.isEmpty() && compare_versions(archive_version, config::APP_VERSION) > 0)
        throw RestoreError(MSG_NEWER_VERSION.arg(archive_version, config::APP_VERSION));

    // What the restore carries over from the current data folder. A file of the archive must not
    // land where the data folder has a folder, nor a folder of it where the data folder has a file.
    QStringList current_files;
    QStringList current_dirs;
    collect_current(p.data_dir, p.data_dir, current_files, current_dirs);
    for (const QString &dir : current_dirs)
        if (archive_files.count(folded(dir)))
            throw RestoreError(MSG_BAD_NAME);
    for (const QString &file : current_files)
        if (archive_dirs.count(folded(file)))
            throw RestoreError(MSG_BAD_NAME);

    // The new data folder is built complete beside the current one and then swapped in whole,
    // so the data folder never holds a mixture of both. Files are created exclusively in a
    // fresh folder of our own, so nothing in it can be a link that redirects a write.
    const DataSwapPlaces places = data_swap_places(p.data_dir);
    remove_tree(places.staged);
    if (!QDir().mkdir(places.staged))
        throw RestoreError(
            MSG_EXTRACT_FAILED.arg(QDir::toNativeSeparators(places.staged), QStringLiteral("mkdir")));
    StagingGuard staging_guard(places.staged);

    QStringList restored;
    {
        InflationBudget budget(archive_size);
        for (const Member &m : members) {
            if (m.is_dir || m.rel.isEmpty() || &m == manifest_member)
                continue;
            if (is_companion_name(m.rel.section(QLatin1Char('/'), -1)))
                continue;
            const QString target = QDir(places.staged).filePath(m.rel);
            if (!QDir().mkpath(QFileInfo(target).path()))
                throw RestoreError(MSG_EXTRACT_FAILED.arg(m.raw_name, QStringLiteral("mkdir")));
            QFile out(target);
            if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw RestoreError(MSG_EXTRACT_FAILED.arg(m.raw_name, out.errorString()));
            budget.start_member(m);
            QString error;
            const bool ok = read_member(
                za, m.index,
                [&out, &budget](const char *d, qint64 n) { return budget.add(n) && out.write(d, n) == n; },
                &error);
            if (!budget.exceeded().isEmpty())
                throw RestoreError(MSG_TOO_BIG.arg(budget.exceeded()));
            if (!ok || !out.flush())
                throw RestoreError(
                    MSG_EXTRACT_FAILED.arg(m.raw_name, error.isEmpty() ? out.errorString() : error));
            out.close();
            restored << m.rel;
            maintenance_step("restore-file-extracted");
        }
    }

    const QString staged_db = QDir(places.staged).filePath(BACKUP_DB_NAME);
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
    // Whatever the check's connection left beside the staged database is not the archive's.
    for (const QString &suffix : DB_COMPANION_SUFFIXES)
        QFile::remove(staged_db + suffix);

    // Files of the data folder that the archive does not hold stay as they are.
    for (const QString &dir : current_dirs)
        if (!QDir().mkpath(QDir(places.staged).filePath(dir)))
            throw RestoreError(MSG_EXTRACT_FAILED.arg(dir, QStringLiteral("mkdir")));
    for (const QString &file : current_files) {
        if (archive_files.count(folded(file)))
            continue;
        QFile source(QDir(p.data_dir).filePath(file));
        if (!source.copy(QDir(places.staged).filePath(file)))
            throw RestoreError(MSG_EXTRACT_FAILED.arg(file, source.errorString()));
        maintenance_step("restore-file-kept");
    }

    // From here on the current data is touched, after it has been saved.
    RestoreResult result;
    result.manifest = manifest;
    result.files = int(restored.size());
    if (QFileInfo::exists(p.db_path)) {
        try {
            result.before_restore = create_backup(QStringLiteral("before_restore"));
        } catch (const std::exception &e) {
            throw RestoreError(MSG_SAVE_CURRENT_FAILED.arg(exception_text(e)));
        }
        maintenance_step("restore-current-saved");
        // The old folder then holds its whole database in the main file, whichever way it goes.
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
    try {
        swap_in_staged_data(places);
    } catch (const Error &e) {
        // Either the current folder is still in place (another program holding a file keeps it
        // from being moved), or the next start completes the swap.
        if (QFileInfo::exists(places.marker))
            throw Error(MSG_SWAP_UNFINISHED.arg(e.message()) + also_saved);
        throw RestoreError(MSG_IN_USE_REPLACE + also_saved + QStringLiteral("（%1）").arg(e.message()));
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
