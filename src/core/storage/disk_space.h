// Full and read-only disks: whole-or-nothing file writes, and the texts that tell the user which
// folder has no room or refuses writes instead of the system's "disk I/O error" or "Unknown error".
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

class QSaveFile;

namespace orvane {

// The room a write is refused for when the filesystem has less than this left beside its data.
inline constexpr qint64 DISK_FULL_MARGIN = 256 * 1024;

// 「ディスクの空き容量が足りません（folder）」 and 「フォルダに書き込めません（folder）」.
QString disk_full_text(const QString &folder);
QString folder_not_writable_text(const QString &folder);

// Why a write of about bytes_needed into folder cannot go through: the folder (or the nearest
// folder above it that exists) refuses writes, or its filesystem has no room; nothing when neither
// is the case, and the caller says what the system said.
std::optional<QString> disk_problem(const QString &folder, qint64 bytes_needed = 0);

// Writes every byte or reports false: QIODevice::write may take fewer bytes than it was given when
// the disk fills, and returns that count as a normal result.
bool write_all(QSaveFile &file, const QByteArray &bytes);

// Writes the file whole or not at all (a failure leaves the earlier file as it was). Throws Error
// with what, a line break and the reason: the disk texts above when they apply, else Qt's.
void save_file_whole(const QString &path, const QByteArray &bytes, const QString &what);

// The text of a failed database operation on the data folder when a full or read-only disk is
// behind it (SQLite's "disk I/O error", "database or disk is full", "attempt to write a readonly
// database", "unable to open database file"); nothing for any other failure.
std::optional<QString> database_disk_problem(const std::exception &e, const QString &data_folder);

// The room the start needs in the data folder: the database may be copied once for the backup
// before an update, with its log, and the start writes its markers: twice the database and 16 MiB.
qint64 start_room_needed(const QString &db_path);

// The message shown instead of the window when the data folder cannot be used at start (the
// database failed to open or upgrade): why, where the folder is, and how much room the start
// needs.
QString start_failure_text(const QString &data_dir, const QString &db_path, const std::exception &e);

} // namespace orvane
