#include "maintenance/backup_check.h"

#include "config/config.h"
#include "errors.h"
#include "maintenance/backup.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

namespace orvane {

namespace {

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
const QString MSG_TOO_MANY_FILES =
    QStringLiteral("バックアップファイルに入っているファイルが多すぎます（%1 個）。"
                   "このアプリのバックアップではないようです。復元は行いませんでした。");
const QString MSG_TOO_BIG =
    QStringLiteral("バックアップファイルを展開すると、大きくなりすぎます（%1）。"
                   "このアプリのバックアップではないようです。復元は行いませんでした。");
const QString MSG_BAD_MANIFEST =
    QStringLiteral("バックアップファイルの管理情報（%1）を読めませんでした（%2）。復元は行いませんでした。");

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

// Every folder above a relative path ("a/b/c" gives "a" and "a/b").
QStringList parent_folders(const QString &rel)
{
    QStringList out;
    for (qsizetype at = rel.indexOf(QLatin1Char('/')); at > 0; at = rel.indexOf(QLatin1Char('/'), at + 1))
        out << rel.left(at);
    return out;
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

bool is_excluded_from_backup(const QString &rel)
{
    if (rel == BACKUP_DB_NAME)
        return true;
    if (rel.startsWith(BACKUP_DB_NAME) && DB_COMPANION_SUFFIXES.contains(rel.mid(BACKUP_DB_NAME.size())))
        return true;
    const QString name = rel.section(QLatin1Char('/'), -1);
    return rel.startsWith(RESTORE_STAGING_PREFIX) || name.startsWith(RESTORE_STAGING_PREFIX);
}

bool is_db_companion_name(const QString &base)
{
    for (const QString &suffix : DB_COMPANION_SUFFIXES)
        if (base == BACKUP_DB_NAME + suffix)
            return true;
    return false;
}

QString folded_path(const QString &rel)
{
    return rel.toCaseFolded();
}

InflationBudget::InflationBudget(quint64 archive_size)
    : m_total_limit(std::min(MAX_RESTORE_BYTES, RESTORE_BYTES_ALLOWANCE + MAX_ARCHIVE_RATIO * archive_size))
{}

void InflationBudget::start_member(const BackupMember &m)
{
    m_member = &m;
    m_member_bytes = 0;
    m_member_limit = MEMBER_BYTES_ALLOWANCE + MAX_MEMBER_RATIO * m.compressed_size;
}

bool InflationBudget::add(qint64 n)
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

void InflationBudget::throw_if_exceeded() const
{
    if (!m_exceeded.isEmpty())
        throw RestoreError(MSG_TOO_BIG.arg(m_exceeded));
}

bool read_backup_member(const ZipArchive &za, quint64 index,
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

CheckedBackup check_backup_archive(const ZipArchive &za, const QString &zip_path)
{
    CheckedBackup out;
    if (!za.is_open())
        throw RestoreError(MSG_NOT_ZIP);
    const qint64 count = za.entry_count();
    if (count < 0)
        throw RestoreError(MSG_NOT_ZIP);
    if (count > MAX_RESTORE_ENTRIES)
        throw RestoreError(MSG_TOO_MANY_FILES.arg(count));
    std::vector<BackupMember> &members = out.members;
    members.reserve(size_t(count));
    for (quint64 i = 0; i < quint64(count); ++i) {
        const std::optional<QString> name = za.entry_name(i);
        if (!name)
            throw RestoreError(MSG_NOT_ZIP);
        BackupMember m;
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
    out.archive_size = quint64(std::max<qint64>(0, QFileInfo(zip_path).size()));
    {
        InflationBudget budget(out.archive_size);
        for (const BackupMember &m : members) {
            budget.start_member(m);
            QString error;
            const bool ok = read_backup_member(
                za, m.index, [&budget](const char *, qint64 n) { return budget.add(n); }, &error);
            budget.throw_if_exceeded();
            if (!ok)
                throw RestoreError(MSG_DAMAGED_MEMBER.arg(m.raw_name));
        }
    }

    bool has_db = false;
    const BackupMember *manifest_member = nullptr;
    std::set<QString> &archive_files = out.files;
    std::set<QString> &archive_dirs = out.dirs;
    for (const BackupMember &m : members) {
        if (is_bad_name(m.raw_name))
            throw RestoreError(MSG_BAD_NAME);
        if (m.rel.isEmpty())
            continue;
        if (m.is_dir) {
            archive_dirs.insert(folded_path(m.rel));
            continue;
        }
        // The same path twice, also in another letter case, would make the result depend on
        // member order or, where case is ignored, let one file overwrite the other.
        if (!archive_files.insert(folded_path(m.rel)).second)
            throw RestoreError(MSG_BAD_NAME);
        for (const QString &dir : parent_folders(m.rel))
            archive_dirs.insert(folded_path(dir));
        if (m.rel == BACKUP_DB_NAME)
            has_db = true;
        else if (m.rel == BACKUP_MANIFEST_NAME)
            manifest_member = &m;
    }
    // A path that is a file in one place and a folder in another cannot be both.
    for (const QString &f : archive_files)
        if (archive_dirs.count(f))
            throw RestoreError(MSG_BAD_NAME);
    if (!has_db)
        throw RestoreError(MSG_NO_DB.arg(config::APP_NAME, BACKUP_DB_NAME));

    QJsonObject &manifest = out.manifest;
    if (manifest_member) {
        out.manifest_index = manifest_member->index;
        QByteArray text;
        QString error;
        bool too_large = false;
        const bool read = read_backup_member(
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

    return out;
}

void check_against_data_folder(const CheckedBackup &archive, const QStringList &current_files,
                               const QStringList &current_dirs)
{
    for (const QString &dir : current_dirs)
        if (archive.files.count(folded_path(dir)))
            throw RestoreError(MSG_BAD_NAME);
    for (const QString &file : current_files)
        if (archive.dirs.count(folded_path(file)))
            throw RestoreError(MSG_BAD_NAME);
}

} // namespace orvane
