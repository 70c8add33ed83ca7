// The archive check (保管庫を検査): every file against the size and SHA-256 in the index, the history's
// hash chain, files in the folder that the index does not know and index rows whose file is gone.
// Run by hand and after every restore.
#pragma once

#include "archive/archive_store.h"

#include <QString>
#include <SQLiteCpp/Database.h>
#include <functional>
#include <vector>

namespace orvane {

struct ArchiveProblem
{
    enum class Kind {
        FolderMissing, // the archive folder itself is gone
        FileMissing,   // indexed, not in the folder
        FileChanged,   // other size or other bytes than when it was kept
        FileUnreadable,
        FileUnknown,  // in the folder, not indexed
        EventChanged, // a history row, or the index row it covers, no longer matches its hash
        EventRemoved, // a history row is missing (the chain skips it)
        IndexRemoved, // history of an index row that is gone
        IndexAdded,   // an index row without history
    };
    Kind kind;
    QString file; // relative file name, when one is concerned
    QString text; // what is wrong, in Japanese, for the report
};

struct ArchiveCheckReport
{
    int files_checked = 0;
    int events_checked = 0;
    std::int64_t bytes_read = 0;
    bool cancelled = false;
    std::vector<ArchiveProblem> problems;

    bool ok() const { return problems.empty() && !cancelled; }
    // The report as the user reads it: a summary line, then one line per problem.
    QString text() const;
};

// Progress in bytes read of all; returning false stops the check (the report says so).
using ArchiveCheckProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

ArchiveCheckReport check_archive(SQLite::Database &db, const QString &root,
                                 const ArchiveCheckProgress &progress = {});

} // namespace orvane
