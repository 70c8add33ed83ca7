// Searches of the archive.
#include "archive/archive_search.h"

#include "archive/archive_rows.h"
#include "db/sql_util.h"

#include <SQLiteCpp/Statement.h>

namespace orvane {

namespace {

// Every condition is written once with "? IS NULL OR": the SQL text stays constant whatever is given.
const char SEARCH_SQL[] =
    "SELECT f.id, f.source, f.document_id, f.document_type, f.document_number, f.issue_date, f.total, "
    "f.net_10, f.tax_10, f.net_8, f.tax_8, f.counterparty, f.version, f.late, f.file_name, f.size, f.sha256, "
    "f.created_at, "
    "(SELECT group_concat(event, ',') FROM (SELECT event FROM archive_events e WHERE e.file_id = f.id "
    "GROUP BY event ORDER BY MIN(e.id))), "
    "(SELECT MIN(occurred_at) FROM archive_events e WHERE e.file_id = f.id "
    "AND e.event IN ('saved', 'mailed', 'faxed', 'printed', 'received', 'late')) "
    "FROM archive_files f "
    "WHERE (?1 IS NULL OR f.issue_date >= ?1) AND (?2 IS NULL OR f.issue_date <= ?2) "
    "AND (?3 IS NULL OR f.total >= ?3) AND (?4 IS NULL OR f.total <= ?4) "
    "AND (?5 = '' OR instr(f.counterparty_key, ?5) > 0) "
    "AND (?6 = '' OR f.document_type = ?6) "
    "AND (?7 = '' OR instr(f.document_number, ?7) > 0) "
    "ORDER BY f.issue_date DESC, f.id DESC";

std::optional<QString> date_text(const std::optional<QDate> &d)
{
    if (!d)
        return std::nullopt;
    return d->toString(Qt::ISODate);
}

std::optional<QDate> parse_date(const QString &text, const QString &what)
{
    const QString t = text.normalized(QString::NormalizationForm_KC).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(t, QStringLiteral("yyyy/M/d"));
    if (!d.isValid())
        throw ValueError(
            QStringLiteral("%1「%2」は日付として読めません（例: 2026-04-01）。").arg(what, text));
    return d;
}

std::optional<std::int64_t> parse_amount(const QString &text, const QString &what)
{
    QString t = text.normalized(QString::NormalizationForm_KC).trimmed();
    t.remove(u',');
    t.remove(u'円');
    t.remove(u'¥');
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    if (!ok)
        throw ValueError(QStringLiteral("%1「%2」は金額として読めません（例: 110,000）。").arg(what, text));
    return v;
}

} // namespace

ArchiveSearchResult search_archive(SQLite::Database &db, const ArchiveQuery &query)
{
    SQLite::Statement st(db, SEARCH_SQL);
    sql::bind(st, 1, date_text(query.date_from));
    sql::bind(st, 2, date_text(query.date_to));
    sql::bind(st, 3, query.amount_min);
    sql::bind(st, 4, query.amount_max);
    sql::bind(st, 5, archive_search_key(query.counterparty));
    sql::bind(st, 6, query.document_type.trimmed());
    sql::bind(st, 7, query.number.normalized(QString::NormalizationForm_KC).trimmed());
    ArchiveSearchResult result;
    while (st.executeStep()) {
        ArchiveHit hit;
        hit.file = read_archived_file(st);
        QStringList methods;
        const QString events = sql::text(st.getColumn(18));
        for (const QString &code : events.split(u',', Qt::SkipEmptyParts)) {
            if (code == QLatin1String("cancelled"))
                hit.cancelled = true;
            else if (code == QLatin1String("replaced"))
                hit.replaced = true;
            else
                methods.append(archive_event_label(code));
        }
        hit.methods = methods.join(u'・');
        hit.first_sent = sql::text(st.getColumn(19));
        result.total_sum += hit.file.total;
        result.hits.push_back(std::move(hit));
    }
    return result;
}

ArchiveQuery parse_archive_query(const QString &date_from, const QString &date_to, const QString &amount_min,
                                 const QString &amount_max, const QString &counterparty,
                                 const QString &document_type, const QString &number)
{
    ArchiveQuery q;
    q.date_from = parse_date(date_from, QStringLiteral("開始日"));
    q.date_to = parse_date(date_to, QStringLiteral("終了日"));
    q.amount_min = parse_amount(amount_min, QStringLiteral("下限金額"));
    q.amount_max = parse_amount(amount_max, QStringLiteral("上限金額"));
    if (q.date_from && q.date_to && *q.date_to < *q.date_from)
        throw ValueError(QStringLiteral("終了日が開始日より前になっています。"));
    if (q.amount_min && q.amount_max && *q.amount_max < *q.amount_min)
        throw ValueError(QStringLiteral("上限金額が下限金額より小さくなっています。"));
    q.counterparty = counterparty;
    q.document_type = document_type;
    q.number = number;
    return q;
}

} // namespace orvane
