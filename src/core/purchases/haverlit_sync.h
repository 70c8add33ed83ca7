// The purchase sync from the companion ledger Haverlit: its database is read through a connection
// that SQLite opens read-only, and its active purchases are mirrored into purchase_mirror.
#pragma once

#include "db/records.h"

#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

inline const QString HAVERLIT_APP_NAME = QStringLiteral("Haverlit");
inline const QString HAVERLIT_DB_FILENAME = QStringLiteral("haverlite.db");
// How long a read waits for the companion's write lock before it fails.
inline constexpr int HAVERLIT_BUSY_TIMEOUT_MS = 5000;

// One active purchase as read from the companion.
struct HaverlitPurchase
{
    PurchaseInput purchase;
    std::optional<QString> supplier_invoice_number; // null when the companion has no such column
};

// A companion row that could not be read: its id when it is a mirror key (a positive whole number),
// whether the id itself was unreadable (then it could be any row), and why.
struct UnreadableRow
{
    std::optional<std::int64_t> source_purchase_id;
    bool id_unreadable = false;
    QString reason;
};

// What one read of the companion gave: the rows read and the rows skipped.
struct HaverlitRead
{
    std::vector<HaverlitPurchase> purchases;
    std::vector<UnreadableRow> unreadable;
};

// The outcome of a sync. skipped: the companion was not found. error: reading it failed (nothing was
// written). Otherwise the counts of purchases read, mirror rows deleted, numbers imported and rows
// of the companion that could not be read (skipped, their mirror rows left as they were).
struct SyncResult
{
    bool skipped = false;
    std::optional<QString> error;
    int synced = 0;
    int removed = 0;
    int invoice_imported = 0;
    int unreadable = 0;
};

// <APPDATA>/Haverlit/haverlite.db when it is an existing regular file; nothing when APPDATA is empty
// or the file is not there.
std::optional<QString> find_haverlit_db_path();
std::optional<QString> find_haverlit_db_path(const QString &app_data);

// The read-only URI of a database file: absolute, "/" separators, every byte outside the URI's
// unreserved characters percent-encoded (so "?", "#" and "%" in a folder name stay part of the path).
QString read_only_uri(const QString &path);

// Opens the companion read-only (SQLite refuses every write through this connection).
SQLite::Database open_haverlit_db(const QString &path, int busy_timeout_ms = HAVERLIT_BUSY_TIMEOUT_MS);

// Whether the companion's whitelist has the column invoice_number (newer companion versions).
bool whitelist_has_invoice_number(SQLite::Database &companion);

// The active purchases (not cancelled, with an existing supplier row) in the order SQLite returns
// them. A row whose id is not a positive whole number or whose amount is not a number is skipped
// and listed in unreadable; a failure of the read as a whole (no file, no table, corruption, a lock
// held too long) throws.
HaverlitRead read_haverlit_purchases(const QString &path, int busy_timeout_ms = HAVERLIT_BUSY_TIMEOUT_MS);
// The same over an open companion connection (the fuzz target reads databases made in memory).
HaverlitRead read_haverlit_purchases(SQLite::Database &companion);

// Imports the first usable number seen for each supplier name, in the order first seen; returns how
// many were stored. Runs inside the caller's transaction.
int import_haverlit_invoice_numbers(SQLite::Database &db, const std::vector<HaverlitPurchase> &purchases);

// The report's note on skipped rows: 「読み取れなかった仕入れ記録 n 件」.
QString unreadable_rows_text(int count);

// The sync: finds the companion and mirrors it, in one transaction of the application database.
SyncResult sync_purchases();
// The same from a given companion file (nothing: the not-found result).
SyncResult sync_purchases_from(const std::optional<QString> &companion_path,
                               int busy_timeout_ms = HAVERLIT_BUSY_TIMEOUT_MS);

} // namespace orvane
