// Restoring a backup: the checked archive is unpacked into a new data folder beside the current
// one, together with the current files it does not hold, and swapped in whole.
#include "maintenance/backup.h"

#include "config/config.h"
#include "errors.h"
#include "maintenance/backup_check.h"
#include "maintenance/data_swap.h"
#include "text/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(lc_restore, "backup")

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
const QString MSG_SWAP_UNFINISHED =
    QStringLiteral("データの入れ替えを最後まで行えませんでした。アプリを起動し直すと、入れ替えを終えます。"
                   "（%1）");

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
        if (fi.isSymLink() || is_excluded_from_backup(rel))
            continue;
        if (fi.isDir()) {
            dirs << rel;
            collect_current(root, fi.absoluteFilePath(), files, dirs);
        } else if (fi.isFile()) {
            files << rel;
        }
    }
}

} // namespace

RestoreResult restore_from_zip(const QString &zip_path)
{
    const config::Paths &p = config::paths();
    const ZipArchive za(zip_path, ZipArchive::Mode::ReadChecked);
    const CheckedBackup archive = check_backup_archive(za, zip_path);

    // What the restore carries over from the current data folder. A file of the archive must not
    // land where the data folder has a folder, nor a folder of it where the data folder has a file.
    QStringList current_files;
    QStringList current_dirs;
    collect_current(p.data_dir, p.data_dir, current_files, current_dirs);
    check_against_data_folder(archive, current_files, current_dirs);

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
        InflationBudget budget(archive.archive_size);
        for (const BackupMember &m : archive.members) {
            if (m.is_dir || m.rel.isEmpty() || m.index == archive.manifest_index)
                continue;
            if (is_db_companion_name(m.rel.section(QLatin1Char('/'), -1)))
                continue;
            const QString target = QDir(places.staged).filePath(m.rel);
            if (!QDir().mkpath(QFileInfo(target).path()))
                throw RestoreError(MSG_EXTRACT_FAILED.arg(m.raw_name, QStringLiteral("mkdir")));
            QFile out(target);
            if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw RestoreError(MSG_EXTRACT_FAILED.arg(m.raw_name, out.errorString()));
            budget.start_member(m);
            QString error;
            const bool ok = read_backup_member(
                za, m.index,
                [&out, &budget](const char *d, qint64 n) { return budget.add(n) && out.write(d, n) == n; },
                &error);
            budget.throw_if_exceeded();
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
        SQLite::Database db(QFile::encodeName(staged_db).toStdString(), SQLite::OPEN_READONLY);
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
        if (archive.files.count(folded_path(file)))
            continue;
        QFile source(QDir(p.data_dir).filePath(file));
        if (!source.copy(QDir(places.staged).filePath(file)))
            throw RestoreError(MSG_EXTRACT_FAILED.arg(file, source.errorString()));
        maintenance_step("restore-file-kept");
    }

    // From here on the current data is touched, after it has been saved.
    RestoreResult result;
    result.manifest = archive.manifest;
    result.files = int(restored.size());
    if (QFileInfo::exists(p.db_path)) {
        try {
            result.before_restore = create_backup(QStringLiteral("before_restore"));
        } catch (const std::exception &e) {
            throw RestoreError(MSG_SAVE_CURRENT_FAILED.arg(error_message(e)));
        }
        maintenance_step("restore-current-saved");
        // The old folder then holds its whole database in the main file, whichever way it goes.
        try {
            SQLite::Database cur(QFile::encodeName(p.db_path).toStdString(), SQLite::OPEN_READWRITE, 10000);
            cur.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        } catch (const SQLite::Exception &e) {
            qCWarning(lc_restore) << "checkpoint before restore failed:" << e.what();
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

} // namespace orvane
