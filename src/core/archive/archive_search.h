// Finding archived documents by the items the law names (date, amount, counterparty), with ranges
// and any combination, and by kind and number.
#pragma once

#include "archive/archive_store.h"

#include <QDate>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <optional>
#include <vector>

namespace orvane {

// Every field is optional; the ones given must all hold.
struct ArchiveQuery
{
    std::optional<QDate> date_from;
    std::optional<QDate> date_to;
    std::optional<std::int64_t> amount_min;
    std::optional<std::int64_t> amount_max;
    QString counterparty;  // part of the name, compared after archive_search_key
    QString document_type; // exact kind; empty: all
    QString number;        // part of the number
};

// One found file with what the list shows of its history.
struct ArchiveHit
{
    ArchivedFile file;
    QString methods;    // the send events' labels, "メール・FAX"
    QString first_sent; // the earliest send (or receipt) time
    bool cancelled = false;
    bool replaced = false;
};

struct ArchiveSearchResult
{
    std::vector<ArchiveHit> hits; // by date, newest first
    std::int64_t total_sum = 0;
};

ArchiveSearchResult search_archive(SQLite::Database &db, const ArchiveQuery &query);

// The date range from two texts "YYYY-MM-DD" (empty: open) and the amounts from texts with or
// without separators; throws ValueError with a Japanese message on a text that is no date or amount,
// or on a range whose end lies before its start.
ArchiveQuery parse_archive_query(const QString &date_from, const QString &date_to, const QString &amount_min,
                                 const QString &amount_max, const QString &counterparty,
                                 const QString &document_type, const QString &number);

} // namespace orvane
