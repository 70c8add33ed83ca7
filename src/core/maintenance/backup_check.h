// Checking a backup archive before a restore touches anything: the limits on what it unpacks to,
// the names of its members and its manifest. Also the naming rules that writing and restoring share.
#pragma once

#include "text/zip_archive.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace orvane {

inline const QStringList DB_COMPANION_SUFFIXES = {QStringLiteral("-wal"), QStringLiteral("-shm"),
                                                  QStringLiteral("-journal")};

// The live database and its companions are replaced by the snapshot; remains of an interrupted
// restore are never backed up.
bool is_excluded_from_backup(const QString &rel);

// "velorande.db-wal" and the like: files that belong to the database, not to the archive.
bool is_db_companion_name(const QString &base);

// Paths compare as a file system that ignores letter case sees them, so two names that would be
// one file there are caught everywhere.
QString folded_path(const QString &rel);

struct BackupMember
{
    quint64 index = 0;
    QString raw_name;
    QString rel; // normalised: "/" separators, no empty or "." parts; empty for folder entries
    bool is_dir = false;
    quint64 compressed_size = 0;
};

// Counts what an archive really unpacks to and stops at the first limit passed.
class InflationBudget
{
public:
    explicit InflationBudget(quint64 archive_size);

    void start_member(const BackupMember &m);
    // False once the bytes so far pass a limit; the reason is then kept.
    bool add(qint64 n);
    // Throws RestoreError naming the limit once one was passed.
    void throw_if_exceeded() const;

private:
    quint64 m_total_limit;
    quint64 m_total = 0;
    const BackupMember *m_member = nullptr;
    quint64 m_member_bytes = 0;
    quint64 m_member_limit = 0;
    QString m_exceeded;
};

// Streams one member through sink; libzip verifies its CRC when the last block is read.
bool read_backup_member(const ZipArchive &za, quint64 index,
                        const std::function<bool(const char *, qint64)> &sink, QString *error);

// An archive that passed every check that needs only the archive itself.
struct CheckedBackup
{
    std::vector<BackupMember> members;
    std::optional<quint64> manifest_index;
    // Folded paths of the archive's files and of the folders they need.
    std::set<QString> files;
    std::set<QString> dirs;
    QJsonObject manifest; // empty when the archive has none
    quint64 archive_size = 0;
};

// Lists and reads every member once in full, so that damage anywhere, an archive that unpacks to
// far more than any backup, bad or clashing names, a missing database, an unreadable manifest or
// one of a newer version are all found while the current data is untouched. Throws RestoreError.
CheckedBackup check_backup_archive(const ZipArchive &za, const QString &zip_path);

// Refuses an archive whose file would land where the data folder has a folder, or whose folder
// where it has a file. Throws RestoreError.
void check_against_data_folder(const CheckedBackup &archive, const QStringList &current_files,
                               const QStringList &current_dirs);

} // namespace orvane
