// Backup and restore of the data folder: one ZIP with a consistent database snapshot, a manifest
// and every other file; restoring checks the archive and its database before anything is replaced.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

inline const QString BACKUP_DB_NAME = QStringLiteral("velorande.db");
inline const QString BACKUP_MANIFEST_NAME = QStringLiteral("backup_manifest.json");
inline const QString DROPBOX_BACKUP_SUBFOLDER = QStringLiteral("Orvaneバックアップ");
inline const QString RESTORE_STAGING_PREFIX = QStringLiteral(".restore_staging");
// Tables without which a database is not one of ours.
inline const QStringList REQUIRED_TABLES = {QStringLiteral("quotes"), QStringLiteral("customers"),
                                            QStringLiteral("app_settings")};

// The backup folder: the setting backup_dir when it names an existing folder, else the default.
QString get_backup_dir();

// Where the Dropbox client keeps its info.json on this machine.
QString default_dropbox_info_path();
// The Dropbox folder named by info.json ("personal" first, then "business"), or nothing.
// An empty info_path means the default location.
std::optional<QString> detect_dropbox_root(const QString &info_path = QString());
// The proposed backup folder inside Dropbox; not created here.
std::optional<QString> suggest_dropbox_backup_dir(const QString &info_path = QString());

// Writes a complete backup of the data folder to path (replacing it) and returns path.
// Throws orvane::Error; a failure never leaves a partial archive under path.
QString write_backup_zip(const QString &path);

// A backup in two halves. The first copies the database through SQLite's online backup into a
// work folder beside the data folder (a fraction of a second, even for years of data); the second
// checks that copy and writes the archive from it with the data folder's other files, which may
// run on another thread while the application works on the live database.
struct DataSnapshot
{
    std::shared_ptr<QTemporaryDir> work_dir; // removed with the last copy of the snapshot
    QString db_copy;                         // empty when there was no database
};
DataSnapshot take_data_snapshot();
// progress: the share written so far (0..1), called on the writing thread.
QString write_backup_zip_from(const DataSnapshot &snapshot, const QString &path,
                              const std::function<void(double)> &progress = {});
// A new "backup_YYYYmmdd_HHMMSS[_label].zip" path in the backup folder (created when missing).
QString new_backup_path(const QString &label);

// "backup_YYYYmmdd_HHMMSS[_label].zip" in the backup folder; returns its path. Throws.
QString create_backup(const QString &label = QString());

// The proposed path of a backup made by hand from the dialog.
QString proposed_manual_backup_path();

// The daily backup when the window closes: a path when one was made, otherwise nothing.
// Never throws.
std::optional<QString> backup_if_new_day();

// At start: removes archives that a killed backup left half-written in the backup folders (the
// chosen one and the default). Never throws.
void clear_unfinished_backups();

struct RestoreResult
{
    std::optional<QString> before_restore; // backup of the data that was replaced
    int files = 0;                         // restored files, the database included
    QJsonObject manifest;                  // the archive's manifest, empty when it had none
};

// Replaces the data folder by the archive's files together with the current files that the
// archive does not hold; the new folder is built beside the current one and swapped in whole.
// Throws RestoreError (nothing changed) for every refused archive; when the swap is cut off
// half-way it throws orvane::Error, and the next start completes it.
RestoreResult restore_from_zip(const QString &zip_path);

// Compares dot-separated versions as tuples of their leading numeric parts ("1.1.29-beta" equals
// "1.1.29"); negative, zero or positive like strcmp.
int compare_versions(const QString &a, const QString &b);

// At start: a "pre-update" backup when the running version differs from the one that ran last
// and a database exists, then the version marker is updated. Never throws (errors go to stderr,
// the marker is then left as it was). Returns the backup's path when one was made.
// had_database tells whether the database existed before this start's schema set-up created it
// (a first installation has nothing worth saving); when not given, the file is looked at now.
std::optional<QString> run_version_change_backup(std::optional<bool> had_database = std::nullopt);

// The same in two halves, so that the window need not wait for the archive. begin: nothing when the
// version is unchanged or there was no database (the marker is then written at once), or when the
// snapshot failed (logged; the marker keeps its content); else the snapshot to archive.
struct PendingUpdateBackup
{
    DataSnapshot snapshot;
};
std::optional<PendingUpdateBackup>
begin_version_change_backup(std::optional<bool> had_database = std::nullopt);
// Writes the "pre-update" archive from the snapshot, then the marker. Never throws; the archive's
// path, or nothing after a failure (logged; the marker is left, so the next start tries again).
std::optional<QString> finish_version_change_backup(const PendingUpdateBackup &pending,
                                                    const std::function<void(double)> &progress = {});

} // namespace orvane
