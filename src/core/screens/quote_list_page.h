// The quote list ("見積一覧") and the invoice list ("請求書一覧"): one row per stored document with
// its kind, sent state, number, amounts and row actions, search, ticking for merge and bulk delete.
#pragma once

#include "db/records.h"
#include "screens/web_theme.h"

#include <QSet>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <vector>

namespace orvane {

// Everything the list is drawn from, read in one operation.
struct QuoteListData
{
    std::vector<Quote> quotes; // newest created_at first, each with its lines
    QSet<std::int64_t> removed_source_quote_ids;
};

// Two queries for the documents and all their lines, one for the flagged ids, on one connection.
QuoteListData read_quote_list_data(SQLite::Database &db, bool invoices_only);

// The page for the given data (a pure function: nothing is read).
QString render_quote_list_html(const QuoteListData &data, bool invoices_only, const ThemeChoice &theme);

// The page from the current database state; an empty theme or font scale is taken from the settings.
QString render_quote_list_html(bool invoices_only = false, const QString &theme = {},
                               const QString &font_scale_key = {});

} // namespace orvane
