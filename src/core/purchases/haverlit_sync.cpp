#include "purchases/haverlit_sync.h"

#include "config/config.h"
#include "db/database.h"
#include "errors.h"
#include "text/invoice_number.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QUrl>
#include <SQLiteCpp/Statement.h>
#include <cmath>
#include <sqlite3.h>

namespace orvane {

namespace {

// Debug and info lines are dropped unless the logging rules ask for them; warnings reach stderr.
Q_LOGGING_CATEGORY(lc_sync, "haverlit_sync", QtWarningMsg)

// Two fixed texts: the older companion's whitelist has no invoice_number column.
const char READ_WITH_NUMBER_SQL[] =
    "SELECT p.id, p.item_name, p.quantity, p.unit_price, p.total_price, p.purchase_date, "
    "w.display_name, w.address, w.invoice_number "
    "FROM purchases p JOIN whitelist w ON p.whitelist_id = w.id WHERE p.is_cancelled = 0";
const char READ_WITHOUT_NUMBER_SQL[] =
    "SELECT p.id, p.item_name, p.quantity, p.unit_price, p.total_price, p.purchase_date, "
    "w.display_name, w.address, NULL "
    "FROM purchases p JOIN whitelist w ON p.whitelist_id = w.id WHERE p.is_cancelled = 0";

QString text_of(const SQLite::Column &c)
{
    const int size = c.getBytes();
    return size == 0 ? QString() : QString::fromUtf8(c.getText(), size);
}

QString shown_value(const SQLite::Column &c)
{
    return c.getType() == SQLITE_BLOB ? QStringLiteral("(バイナリ)") : text_of(c).left(40);
}

[[noreturn]] void not_a_number(const QString &what, const QString &column, const SQLite::Column &c)
{
    throw ValueError(
        QStringLiteral("購入記録 %1 の %2 が数値ではありません: '%3'").arg(what, column, shown_value(c)));
}

// An amount as the mirror's REAL column would take it: a number, or text that SQLite's numeric
// affinity turns into one. NULL, blobs and other text are refused.
double amount(const SQLite::Column &c, const QString &what, const QString &column)
{
    switch (c.getType()) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return c.getDouble();
    case SQLITE_TEXT: {
        bool ok = false;
        const double value = text_of(c).trimmed().toDouble(&ok);
        if (ok && std::isfinite(value))
            return value;
        break;
    }
    default:
        break;
    }
    not_a_number(what, column, c);
}

// The companion's purchase id as a whole number, or nothing when the column holds none.
std::optional<std::int64_t> whole_number(const SQLite::Column &c)
{
    switch (c.getType()) {
    case SQLITE_INTEGER:
        return c.getInt64();
    case SQLITE_FLOAT: {
        const double v = c.getDouble();
        if (std::trunc(v) == v && std::fabs(v) < 9e15)
            return static_cast<std::int64_t>(v);
        return std::nullopt;
    }
    case SQLITE_TEXT: {
        bool ok = false;
        const qlonglong v = text_of(c).trimmed().toLongLong(&ok);
        if (ok)
            return v;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

QString error_text(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Error *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

} // namespace

std::optional<QString> find_haverlit_db_path(const QString &app_data)
{
    if (app_data.isEmpty())
        return std::nullopt;
    const QString path = QDir(app_data).filePath(HAVERLIT_APP_NAME + QLatin1Char('/') + HAVERLIT_DB_FILENAME);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

std::optional<QString> find_haverlit_db_path()
{
    return find_haverlit_db_path(config::paths().app_data);
}

QString read_only_uri(const QString &path)
{
    QString absolute = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
    // A Windows path (C:/...) becomes /C:/..., the form SQLite expects after "file://".
    if (!absolute.startsWith(QLatin1Char('/')))
        absolute.prepend(QLatin1Char('/'));
    return QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/")) +
           QStringLiteral("?mode=ro");
}

SQLite::Database open_haverlit_db(const QString &path, int busy_timeout_ms)
{
    // Read-only twice over: the open flags and the URI's mode, so no setting can make it writable.
    return SQLite::Database(read_only_uri(path).toStdString(), SQLite::OPEN_READONLY | SQLite::OPEN_URI,
                            busy_timeout_ms);
}

bool whitelist_has_invoice_number(SQLite::Database &companion)
{
    SQLite::Statement st(companion,
                         "SELECT 1 FROM pragma_table_info('whitelist') WHERE name = 'invoice_number'");
    return st.executeStep();
}

HaverlitRead read_haverlit_purchases(SQLite::Database &companion)
{
    const bool with_number = whitelist_has_invoice_number(companion);
    SQLite::Statement st(companion, with_number ? READ_WITH_NUMBER_SQL : READ_WITHOUT_NUMBER_SQL);
    HaverlitRead out;
    while (st.executeStep()) {
        HaverlitPurchase h;
        PurchaseInput &p = h.purchase;
        // One row the mirror cannot take must not stop the others: it is skipped, named in the
        // log and counted, and the rest of the ledger is read. The id must be a positive whole
        // number (the sign is what tells synced rows from hand-entered ones in the mirror).
        UnreadableRow bad;
        const std::optional<std::int64_t> id = whole_number(st.getColumn(0));
        if (!id) {
            bad.id_unreadable = true;
            bad.reason =
                QStringLiteral("購入記録の id が数値ではありません: '%1'").arg(shown_value(st.getColumn(0)));
        } else if (*id <= 0) {
            bad.reason = QStringLiteral("購入記録の id が正の整数ではありません: %1").arg(*id);
        } else {
            p.source_purchase_id = *id;
            const QString what = QStringLiteral("id=%1").arg(*id);
            try {
                p.quantity = amount(st.getColumn(2), what, QStringLiteral("quantity"));
                p.unit_price = amount(st.getColumn(3), what, QStringLiteral("unit_price"));
                p.total_price = amount(st.getColumn(4), what, QStringLiteral("total_price"));
            } catch (const ValueError &e) {
                bad.source_purchase_id = *id;
                bad.reason = e.message();
            }
        }
        if (!bad.reason.isEmpty()) {
            qCWarning(lc_sync).noquote()
                << QStringLiteral("読み取れない仕入れ記録を飛ばしました (id=%1): %2")
                       .arg(id ? QString::number(*id) : shown_value(st.getColumn(0)), bad.reason);
            out.unreadable.push_back(std::move(bad));
            continue;
        }
        p.item_name = text_of(st.getColumn(1));
        p.purchase_date = text_of(st.getColumn(5));
        p.supplier_name = text_of(st.getColumn(6));
        p.supplier_address = text_of(st.getColumn(7));
        if (!st.getColumn(8).isNull())
            h.supplier_invoice_number = text_of(st.getColumn(8));
        out.purchases.push_back(std::move(h));
    }
    return out;
}

HaverlitRead read_haverlit_purchases(const QString &path, int busy_timeout_ms)
{
    SQLite::Database companion = open_haverlit_db(path, busy_timeout_ms);
    // One read transaction: the column check and the read see the same state of a companion that
    // may be writing meanwhile. It ends with the connection.
    companion.exec("BEGIN");
    return read_haverlit_purchases(companion);
}

int import_haverlit_invoice_numbers(SQLite::Database &db, const std::vector<HaverlitPurchase> &purchases)
{
    // The first usable number of each name wins, even when a later supplier row of the same name
    // carries another one.
    QSet<QString> seen;
    std::vector<std::pair<QString, QString>> first;
    for (const HaverlitPurchase &h : purchases) {
        const QString name = h.purchase.supplier_name.trimmed();
        if (name.isEmpty() || seen.contains(name))
            continue;
        const QString number = normalize_registration_number(h.supplier_invoice_number.value_or(QString()));
        if (number.isEmpty())
            continue;
        seen.insert(name);
        first.emplace_back(name, number);
    }
    int imported = 0;
    for (const auto &[name, number] : first)
        imported += import_supplier_invoice_number(db, name, number) ? 1 : 0;
    return imported;
}

SyncResult sync_purchases_from(const std::optional<QString> &companion_path, int busy_timeout_ms)
{
    SyncResult result;
    if (!companion_path) {
        qCDebug(lc_sync).noquote() << QStringLiteral("HaverlitのDBが見つからないため同期をスキップ");
        result.skipped = true;
        return result;
    }
    HaverlitRead read;
    try {
        read = read_haverlit_purchases(*companion_path, busy_timeout_ms);
    } catch (const std::exception &e) {
        result.error = error_text(e);
        qCWarning(lc_sync).noquote() << QStringLiteral("Haverlitの読み取りに失敗: %1").arg(*result.error);
        return result;
    }
    const std::vector<HaverlitPurchase> &purchases = read.purchases;
    result.synced = static_cast<int>(purchases.size());
    result.unreadable = static_cast<int>(read.unreadable.size());

    // One transaction for the whole sync: a failure while writing leaves the mirror as it was, and a
    // sync that finds nothing changed writes nothing.
    with_transaction([&](SQLite::Database &db) {
        std::vector<PurchaseInput> rows;
        rows.reserve(purchases.size());
        QSet<std::int64_t> keep;
        keep.reserve(static_cast<qsizetype>(purchases.size()));
        for (const HaverlitPurchase &h : purchases) {
            rows.push_back(h.purchase);
            keep.insert(h.purchase.source_purchase_id);
        }
        // A row skipped as unreadable is still in the companion: its mirror row, with its match
        // and allocations, stays as the last good read left it.
        // A row without a readable id could be any of them: then nothing is pruned this time.
        bool ids_known = true;
        for (const UnreadableRow &u : read.unreadable) {
            if (u.source_purchase_id)
                keep.insert(*u.source_purchase_id);
            ids_known = ids_known && !u.id_unreadable;
        }
        upsert_purchase_mirror_rows(db, rows);
        result.removed = ids_known ? prune_purchase_mirror(db, keep) : 0;

        // The numbers are a bonus: their failure must not undo the purchases written above.
        db.exec("SAVEPOINT haverlit_numbers");
        try {
            result.invoice_imported = import_haverlit_invoice_numbers(db, purchases);
            db.exec("RELEASE haverlit_numbers");
        } catch (const std::exception &e) {
            db.exec("ROLLBACK TO haverlit_numbers");
            db.exec("RELEASE haverlit_numbers");
            result.invoice_imported = 0;
            qCWarning(lc_sync).noquote()
                << QStringLiteral("取引先の登録番号の取り込みに失敗（仕入れ記録の同期は完了）")
                << error_text(e);
        }
    });

    qCInfo(lc_sync).noquote() << QStringLiteral("Haverlitと同期: %1件取得、%2件削除、登録番号%3件取り込み")
                                     .arg(result.synced)
                                     .arg(result.removed)
                                     .arg(result.invoice_imported);
    if (result.unreadable > 0)
        qCWarning(lc_sync).noquote() << unreadable_rows_text(result.unreadable);
    return result;
}

QString unreadable_rows_text(int count)
{
    return QStringLiteral("読み取れなかった仕入れ記録 %1 件").arg(count);
}

SyncResult sync_purchases()
{
    return sync_purchases_from(find_haverlit_db_path());
}

} // namespace orvane
