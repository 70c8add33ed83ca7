// The archive's files, index and history.
#include "archive/archive_store.h"

#include "archive/archive_naming.h"
#include "archive/archive_rows.h"
#include "config/config.h"
#include "db/database.h"
#include "db/sql_util.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <cerrno>

namespace orvane {

namespace {

struct EventName
{
    ArchiveEvent event;
    const char *code;
    const char *label;
};

const EventName EVENT_NAMES[] = {
    {ArchiveEvent::Saved, "saved", "PDF保存"},
    {ArchiveEvent::Mailed, "mailed", "メール"},
    {ArchiveEvent::Faxed, "faxed", "FAX"},
    {ArchiveEvent::Printed, "printed", "PDF印刷"},
    {ArchiveEvent::Replaced, "replaced", "新版に差替え"},
    {ArchiveEvent::Cancelled, "cancelled", "取消"},
    {ArchiveEvent::Received, "received", "受領"},
    {ArchiveEvent::Late, "late", "後日保存"},
};

#define ORVANE_ARCHIVE_FILE_COLUMNS                                                                          \
    "id, source, document_id, document_type, document_number, issue_date, total, net_10, tax_10, net_8, "    \
    "tax_8, counterparty, version, late, file_name, size, sha256, created_at"

const char FILE_BY_ID_SQL[] = "SELECT " ORVANE_ARCHIVE_FILE_COLUMNS " FROM archive_files WHERE id = ?";
const char VERSIONS_SQL[] =
    "SELECT " ORVANE_ARCHIVE_FILE_COLUMNS " FROM archive_files "
    "WHERE source = ? AND document_id IS ? AND document_type = ? ORDER BY version, id";
const char SAME_CONTENT_SQL[] =
    "SELECT " ORVANE_ARCHIVE_FILE_COLUMNS " FROM archive_files "
    "WHERE source = ? AND document_id IS ? AND document_type = ? AND content_key = ? "
    "ORDER BY id DESC LIMIT 1";
const char FILES_OF_DOCUMENT_SQL[] = "SELECT " ORVANE_ARCHIVE_FILE_COLUMNS " FROM archive_files "
                                     "WHERE source = 'issued' AND document_id = ? ORDER BY id";

#undef ORVANE_ARCHIVE_FILE_COLUMNS

std::vector<ArchivedFile> read_files(SQLite::Statement &st)
{
    std::vector<ArchivedFile> out;
    while (st.executeStep())
        out.push_back(read_archived_file(st));
    return out;
}

void bind_document_key(SQLite::Statement &st, const QString &source, std::optional<std::int64_t> document_id,
                       const QString &document_type)
{
    sql::bind(st, 1, source);
    sql::bind(st, 2, document_id);
    sql::bind(st, 3, document_type);
}

// Appends one event to the chain.
void append_event(SQLite::Database &db, const ArchivedFile &file, ArchiveEvent event,
                  const QString &recipient)
{
    ArchiveEventRow row;
    row.id =
        sql::query_int(db, "SELECT MAX(COALESCE((SELECT seq FROM sqlite_sequence WHERE name = "
                           "'archive_events'), 0), COALESCE((SELECT MAX(id) FROM archive_events), 0)) + 1")
            .value_or(1);
    row.file_id = file.id;
    row.event = archive_event_code(event);
    row.occurred_at = current_timestamp();
    row.recipient = recipient.trimmed();
    SQLite::Statement last(db, "SELECT hash FROM archive_events ORDER BY id DESC LIMIT 1");
    row.prev_hash = last.executeStep() ? sql::text(last.getColumn(0)) : ARCHIVE_CHAIN_START;
    row.hash = archive_event_hash(row, file);
    sql::exec(db,
              "INSERT INTO archive_events (id, file_id, event, occurred_at, recipient, prev_hash, hash) "
              "VALUES (?, ?, ?, ?, ?, ?, ?)",
              row.id, row.file_id, row.event, row.occurred_at, row.recipient, row.prev_hash, row.hash);
}

bool name_taken(SQLite::Database &db, const QString &root, const QString &relative)
{
    SQLite::Statement st(db, "SELECT 1 FROM archive_files WHERE file_name = ?");
    sql::bind(st, 1, relative);
    return st.executeStep() || QFileInfo::exists(archive_file_path(root, relative));
}

// Writes the whole file under a temporary name and renames it into place, then takes away write
// permission so that no program of ours (and no careless save) changes it.
void write_read_only(const QString &path, const QByteArray &bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw ArchiveError(QStringLiteral("保管フォルダ「%1」を作成できませんでした。")
                               .arg(QDir::toNativeSeparators(folder)));
    QSaveFile out(path);
    out.setDirectWriteFallback(false);
    errno = 0;
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        // A short write leaves Qt without a reason of its own; the system's says what happened.
        const int system_error = errno;
        QString reason = out.errorString();
        if (out.error() == QFileDevice::NoError || reason.isEmpty() ||
            reason == QLatin1String("Unknown error"))
            reason = qt_error_string(system_error);
        throw ArchiveError(
            QStringLiteral(
                "「%1」を保存できませんでした（%2）。ディスクの空き容量と書き込み権限を確認してください。")
                .arg(QDir::toNativeSeparators(path), reason));
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

// The bytes of a kept file when they are still those indexed.
std::optional<QByteArray> intact_bytes(const QString &root, const ArchivedFile &file)
{
    QFile f(archive_file_path(root, file.file_name));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    if (QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()) !=
        file.sha256)
        return std::nullopt;
    return bytes;
}

void blank_pdf_date(QByteArray &bytes, const QByteArray &key)
{
    qsizetype at = bytes.indexOf(key);
    while (at >= 0) {
        const qsizetype end = bytes.indexOf(')', at + key.size());
        if (end < 0)
            return;
        for (qsizetype i = at + key.size(); i < end; ++i)
            bytes[i] = '0';
        at = bytes.indexOf(key, end);
    }
}

void remove_unindexed(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(path);
}

} // namespace

ArchivedFile read_archived_file(SQLite::Statement &st)
{
    ArchivedFile f;
    f.id = st.getColumn(0).getInt64();
    f.source = sql::text(st.getColumn(1));
    if (!st.getColumn(2).isNull())
        f.document_id = st.getColumn(2).getInt64();
    f.document_type = sql::text(st.getColumn(3));
    f.number = sql::text(st.getColumn(4));
    f.issue_date = sql::text(st.getColumn(5));
    f.total = st.getColumn(6).getInt64();
    f.rates = {st.getColumn(7).getInt64(), st.getColumn(8).getInt64(), st.getColumn(9).getInt64(),
               st.getColumn(10).getInt64()};
    f.counterparty = sql::text(st.getColumn(11));
    f.version = st.getColumn(12).getInt();
    f.late = st.getColumn(13).getInt() != 0;
    f.file_name = sql::text(st.getColumn(14));
    f.size = st.getColumn(15).getInt64();
    f.sha256 = sql::text(st.getColumn(16));
    f.created_at = sql::text(st.getColumn(17));
    return f;
}

QString archive_event_code(ArchiveEvent event)
{
    for (const EventName &n : EVENT_NAMES) {
        if (n.event == event)
            return QString::fromLatin1(n.code);
    }
    return QString();
}

QString archive_event_label(const QString &code)
{
    for (const EventName &n : EVENT_NAMES) {
        if (code == QLatin1String(n.code))
            return QString::fromUtf8(n.label);
    }
    return code;
}

bool is_send_event(const QString &code)
{
    return code == QLatin1String("saved") || code == QLatin1String("mailed") ||
           code == QLatin1String("faxed") || code == QLatin1String("printed");
}

QString archive_root()
{
    return config::data_dir() + QStringLiteral("/archive");
}

QString archive_file_path(const QString &root, const QString &file_name)
{
    return root + u'/' + file_name;
}

QString archive_search_key(const QString &text)
{
    const QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    QString out;
    out.reserve(folded.size());
    for (QChar c : folded) {
        if (!c.isSpace())
            out.append(c);
    }
    return out;
}

QString archive_content_key(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    blank_pdf_date(copy, QByteArrayLiteral("/CreationDate ("));
    blank_pdf_date(copy, QByteArrayLiteral("/ModDate ("));
    return QString::fromLatin1(QCryptographicHash::hash(copy, QCryptographicHash::Sha256).toHex());
}

QString archive_event_hash(const ArchiveEventRow &event, const ArchivedFile &file)
{
    const QChar sep(0x1f);
    const QStringList parts = {
        event.prev_hash,
        QString::number(event.id),
        QString::number(event.file_id),
        event.event,
        event.occurred_at,
        event.recipient,
        file.source,
        file.document_id ? QString::number(*file.document_id) : QString(),
        file.document_type,
        file.number,
        file.issue_date,
        QString::number(file.total),
        QString::number(file.rates.net_10),
        QString::number(file.rates.tax_10),
        QString::number(file.rates.net_8),
        QString::number(file.rates.tax_8),
        file.counterparty,
        QString::number(file.version),
        file.late ? QStringLiteral("1") : QStringLiteral("0"),
        file.file_name,
        QString::number(file.size),
        file.sha256,
        file.created_at,
    };
    return QString::fromLatin1(
        QCryptographicHash::hash(parts.join(sep).toUtf8(), QCryptographicHash::Sha256).toHex());
}

ArchiveOutcome archive_document(SQLite::Database &db, const QString &root, const ArchiveItem &item,
                                const QByteArray &bytes, ArchiveEvent event, const QString &recipient)
{
    if (bytes.isEmpty())
        throw ArchiveError(QStringLiteral("保存する書類の内容が空です。"));
    const QString sha =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    const QString content_key = archive_content_key(bytes);
    const QDate date = item.issue_date.isValid() ? item.issue_date : QDate::currentDate();
    // Received documents are each their own document; the same bytes added twice are one file.
    const std::optional<std::int64_t> document_id =
        item.source == ARCHIVE_SOURCE_RECEIVED ? std::nullopt : item.document_id;

    QString written;
    try {
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
        std::optional<ArchivedFile> same;
        {
            SQLite::Statement st(db, SAME_CONTENT_SQL);
            bind_document_key(st, item.source, document_id, item.document_type);
            sql::bind(st, 4, content_key);
            if (st.executeStep())
                same = read_archived_file(st);
        }
        // A kept file that was removed or changed outside is not sent again: the new bytes are kept
        // as the next version, and the check names the damaged one.
        if (same) {
            if (std::optional<QByteArray> kept = intact_bytes(root, *same)) {
                append_event(db, *same, event, recipient);
                tx.commit();
                return {same->id,         same->file_name, archive_file_path(root, same->file_name),
                        *std::move(kept), same->version,   false};
            }
        }
        std::optional<ArchivedFile> previous;
        if (document_id) {
            std::vector<ArchivedFile> versions =
                archived_versions(db, item.source, document_id, item.document_type);
            if (!versions.empty())
                previous = versions.back();
        }
        ArchivedFile file;
        file.source = item.source;
        file.document_id = document_id;
        file.document_type = item.document_type;
        file.number = item.number;
        file.issue_date = date.toString(Qt::ISODate);
        file.total = item.total;
        file.rates = item.rates;
        file.counterparty = item.counterparty;
        file.version = previous ? previous->version + 1 : 1;
        file.late = event == ArchiveEvent::Late;
        file.size = bytes.size();
        file.sha256 = sha;
        file.created_at = current_timestamp();
        for (int clash = 1;; ++clash) {
            file.file_name = archive_relative_path(
                date, archive_file_name(date, item.total, item.counterparty, item.document_type, item.number,
                                        file.version, clash));
            if (!name_taken(db, root, file.file_name))
                break;
        }
        const QString path = archive_file_path(root, file.file_name);
        write_read_only(path, bytes);
        written = path;
        sql::exec(
            db,
            "INSERT INTO archive_files (source, document_id, document_type, document_number, issue_date, "
            "total, net_10, tax_10, net_8, tax_8, counterparty, counterparty_key, version, late, file_name, "
            "size, sha256, content_key, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?)",
            file.source, file.document_id, file.document_type, file.number, file.issue_date, file.total,
            file.rates.net_10, file.rates.tax_10, file.rates.net_8, file.rates.tax_8, file.counterparty,
            archive_search_key(file.counterparty), file.version, file.late, file.file_name, file.size,
            file.sha256, content_key, file.created_at);
        file.id = db.getLastInsertRowid();
        if (previous)
            append_event(db, *previous, ArchiveEvent::Replaced, {});
        append_event(db, file, event, recipient);
        tx.commit();
        return {file.id, file.file_name, path, bytes, file.version, true};
    } catch (const ArchiveError &) {
        throw;
    } catch (const std::exception &e) {
        if (!written.isEmpty())
            remove_unindexed(written);
        throw ArchiveError(QStringLiteral("書類を電子取引の保管庫に登録できませんでした（%1）。")
                               .arg(QString::fromUtf8(e.what())));
    }
}

void record_document_cancelled(SQLite::Database &db, std::int64_t document_id)
{
    SQLite::Statement st(db, FILES_OF_DOCUMENT_SQL);
    sql::bind(st, 1, document_id);
    for (const ArchivedFile &f : read_files(st))
        append_event(db, f, ArchiveEvent::Cancelled, {});
}

std::vector<ArchivedFile> archived_versions(SQLite::Database &db, const QString &source,
                                            std::optional<std::int64_t> document_id,
                                            const QString &document_type)
{
    SQLite::Statement st(db, VERSIONS_SQL);
    bind_document_key(st, source, document_id, document_type);
    return read_files(st);
}

std::optional<ArchivedFile> archived_file(SQLite::Database &db, std::int64_t file_id)
{
    SQLite::Statement st(db, FILE_BY_ID_SQL);
    sql::bind(st, 1, file_id);
    if (!st.executeStep())
        return std::nullopt;
    return read_archived_file(st);
}

std::vector<ArchiveEventRow> archive_events_of(SQLite::Database &db, std::int64_t file_id)
{
    SQLite::Statement st(db, "SELECT id, file_id, event, occurred_at, recipient, prev_hash, hash "
                             "FROM archive_events WHERE file_id = ? ORDER BY id");
    sql::bind(st, 1, file_id);
    std::vector<ArchiveEventRow> out;
    while (st.executeStep())
        out.push_back({st.getColumn(0).getInt64(), st.getColumn(1).getInt64(), sql::text(st.getColumn(2)),
                       sql::text(st.getColumn(3)), sql::text(st.getColumn(4)), sql::text(st.getColumn(5)),
                       sql::text(st.getColumn(6))});
    return out;
}

std::vector<ArchivedFile> versions_of_file(SQLite::Database &db, std::int64_t file_id)
{
    const std::optional<ArchivedFile> file = archived_file(db, file_id);
    if (!file)
        return {};
    if (!file->document_id)
        return {*file};
    return archived_versions(db, file->source, file->document_id, file->document_type);
}

} // namespace orvane
