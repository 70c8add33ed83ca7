// The data store: connections to the application database, the schema check that runs on every
// connection, and (through the headers included below) every record operation.
#pragma once

#include "db/records.h"

#include <QString>
#include <QStringList>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <type_traits>

namespace orvane {

// Shortcut slots of the start page are numbered 0 to SHORTCUT_SLOT_COUNT - 1.
inline constexpr int SHORTCUT_SLOT_COUNT = 16;

// The settings read and written as one unit by get_settings / save_settings, in this order.
inline const QStringList SETTINGS_FIELDS = {
    QStringLiteral("company_name"),
    QStringLiteral("representative_name"),
    QStringLiteral("company_address"),
    QStringLiteral("company_phone"),
    QStringLiteral("company_email"),
    QStringLiteral("invoice_registration_number"),
    QStringLiteral("bank_name"),
    QStringLiteral("bank_branch"),
    QStringLiteral("account_type"),
    QStringLiteral("account_number"),
    QStringLiteral("account_holder"),
    QStringLiteral("seal_image_path"),
    QStringLiteral("theme"),
    QStringLiteral("font_scale"),
    QStringLiteral("default_margin_rate"),
    QStringLiteral("email_subject_template"),
    QStringLiteral("email_body_template"),
    QStringLiteral("fax_cover_subject_template"),
    QStringLiteral("fax_cover_message_template"),
    QStringLiteral("backup_dir"),
    QStringLiteral("reminder_subject_template"),
    QStringLiteral("reminder_body_template"),
};

// The stored defaults of the template settings (what an empty setting stands for).
extern const QString DEFAULT_EMAIL_SUBJECT_TEMPLATE;
extern const QString DEFAULT_EMAIL_BODY_TEMPLATE;
extern const QString DEFAULT_FAX_COVER_SUBJECT_TEMPLATE;
extern const QString DEFAULT_FAX_COVER_MESSAGE_TEMPLATE;
extern const QString DEFAULT_REMINDER_SUBJECT_TEMPLATE;
extern const QString DEFAULT_REMINDER_BODY_TEMPLATE;

// A new connection to config::db_path(): busy timeout 10 s, foreign keys on, WAL, schema checked
// and brought up to date. The caller owns the connection; it closes when the object goes.
SQLite::Database get_connection();
// The same for another database file (a restored backup, a generated benchmark database).
SQLite::Database get_connection(const QString &db_path);

// How long a connection waits for another one's write lock before it fails.
inline constexpr int BUSY_TIMEOUT_MS = 10000;

// Opens the file with the connection settings only, without the schema check.
SQLite::Database open_database(const QString &db_path);

// The schema check on an open connection: creates what is missing, adds missing columns, repairs
// matches, commits. Cheap when the database is up to date and no write since the last check can have
// left a match without its allocation or its line.
void ensure_schema(SQLite::Database &db);

// Called once at start: the schema check plus the repair of an old `products` layout.
void init_db();

// Local time as ISO-8601 to the second, without zone: the form of every stored timestamp.
QString current_timestamp();

// Runs fn(db) on a new connection inside one transaction and commits; on an exception nothing is
// committed and the exception reaches the caller. Every record operation without a connection
// argument goes through this; callers that bundle several operations into one user action (saving a
// quote with its lines, the purchase sync, a matching run) use it too and call the forms that take a
// connection. The write lock is taken at the start (IMMEDIATE), so a busy database is waited for
// instead of failing halfway. Do not call the forms without a connection from inside fn: they open
// a second connection, which would wait for this one's lock.
template <typename Fn>
auto with_transaction(Fn &&fn, SQLite::TransactionBehavior behavior = SQLite::TransactionBehavior::IMMEDIATE)
    -> std::invoke_result_t<Fn, SQLite::Database &>
{
    SQLite::Database db = get_connection();
    SQLite::Transaction tx(db, behavior);
    if constexpr (std::is_void_v<std::invoke_result_t<Fn, SQLite::Database &>>) {
        fn(db);
        tx.commit();
    } else {
        auto result = fn(db);
        tx.commit();
        return result;
    }
}

} // namespace orvane

#include "db/masters.h"
#include "db/purchases.h"
#include "db/quotes.h"
