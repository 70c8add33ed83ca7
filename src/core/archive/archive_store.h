// The electronic-transaction archive (電子取引の保存): the exact bytes of every document that leaves
// the application, kept as read-only files below archive/ in the data folder, indexed in the
// database with an append-only history whose rows are chained by their hashes.
#pragma once

#include "errors.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

// A document could not be archived (disk full, folder read-only, …); the message says so in Japanese.
class ArchiveError : public Error
{
public:
    using Error::Error;
};

inline const QString ARCHIVE_SOURCE_ISSUED = QStringLiteral("issued");
inline const QString ARCHIVE_SOURCE_RECEIVED = QStringLiteral("received");
// Receipts are numbered apart from quotes and invoices: their ids are a source of their own.
inline const QString ARCHIVE_SOURCE_RECEIPT = QStringLiteral("receipt");
// The kind under which received documents are kept and searched.
inline const QString ARCHIVE_KIND_RECEIVED = QStringLiteral("受領");
// The mark of a document archived later from its current rendering, not from what was sent.
inline const QString ARCHIVE_LATE_LABEL = QStringLiteral("後日保存");

// What happened to a file. Stored as the code; shown as the label.
enum class ArchiveEvent { Saved, Mailed, Faxed, Printed, Replaced, Cancelled, Received, Late };
QString archive_event_code(ArchiveEvent event);
QString archive_event_label(const QString &code);
// The events that hand a document to someone else.
bool is_send_event(const QString &code);

// Net amount and tax per rate, whole yen.
struct RateAmounts
{
    std::int64_t net_10 = 0;
    std::int64_t tax_10 = 0;
    std::int64_t net_8 = 0;
    std::int64_t tax_8 = 0;
};

// What is known of a document when it is archived.
struct ArchiveItem
{
    QString source = ARCHIVE_SOURCE_ISSUED;
    std::optional<std::int64_t> document_id; // the record of an issued document
    QString document_type;                   // 見積書, 請求書, 納品書, 領収書, 受領
    QString number;
    QDate issue_date;
    std::int64_t total = 0; // tax-inclusive
    RateAmounts rates;
    QString counterparty;
};

// One row of the index.
struct ArchivedFile
{
    std::int64_t id = 0;
    QString source;
    std::optional<std::int64_t> document_id;
    QString document_type;
    QString number;
    QString issue_date; // YYYY-MM-DD
    std::int64_t total = 0;
    RateAmounts rates;
    QString counterparty;
    int version = 1;
    bool late = false;
    QString file_name; // relative to the archive folder: YYYY/MM/name.pdf
    std::int64_t size = 0;
    QString sha256; // lower-case hex
    QString created_at;
};

struct ArchiveEventRow
{
    std::int64_t id = 0;
    std::int64_t file_id = 0;
    QString event; // code
    QString occurred_at;
    QString recipient;
    QString prev_hash;
    QString hash;
};

struct ArchiveOutcome
{
    std::int64_t file_id = 0;
    QString file_name; // relative
    QString path;      // absolute
    QByteArray bytes;  // the bytes kept: what is to be sent
    int version = 1;
    bool new_file = false; // false: the same bytes were kept already, only the event was added
};

// archive/ in the data folder.
QString archive_root();

// The text searches compare: NFKC, case folded, without spaces.
QString archive_search_key(const QString &text);

// Keeps bytes as the file of item and records the event (with the recipient where known), in one
// transaction on db. The same document with the same content again is one file with one more event,
// and the bytes kept then are the first ones (a PDF differs by its creation time alone otherwise):
// sending outcome.bytes sends the same bytes twice. Other content is the next version, recorded as
// replacing the one before, which stays. The file is written
// completely before it is indexed and then made read-only; nothing is left half-written. Throws
// ArchiveError when the file cannot be written or indexed.
ArchiveOutcome archive_document(SQLite::Database &db, const QString &root, const ArchiveItem &item,
                                const QByteArray &bytes, ArchiveEvent event, const QString &recipient = {});

// A document that is deleted: every file of it gets a cancellation; the files stay.
void record_document_cancelled(SQLite::Database &db, std::int64_t document_id);

// The files of one document, oldest version first; the history of one file.
std::vector<ArchivedFile> archived_versions(SQLite::Database &db, const QString &source,
                                            std::optional<std::int64_t> document_id,
                                            const QString &document_type);
std::optional<ArchivedFile> archived_file(SQLite::Database &db, std::int64_t file_id);
std::vector<ArchiveEventRow> archive_events_of(SQLite::Database &db, std::int64_t file_id);
// The versions of the document a file belongs to (the file alone for a received one).
std::vector<ArchivedFile> versions_of_file(SQLite::Database &db, std::int64_t file_id);

// The SHA-256 of bytes with a PDF's creation and modification times blanked: equal for two renderings
// of the same content.
QString archive_content_key(const QByteArray &bytes);

// The hash an event row carries: over the previous hash, the row and the index row of its file.
QString archive_event_hash(const ArchiveEventRow &event, const ArchivedFile &file);
// The previous hash of the first event.
inline const QString ARCHIVE_CHAIN_START = QString(64, u'0');

// The absolute path of an indexed file.
QString archive_file_path(const QString &root, const QString &file_name);

} // namespace orvane
