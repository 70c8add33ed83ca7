// Backup and restore of the data folder: one ZIP with a consistent database snapshot, a manifest
// and every other file; restoring checks the archive and its database before anything is replaced.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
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

} // namespace orvane
