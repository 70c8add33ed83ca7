// The screen 「電子取引の保存」: the search form (date and amount ranges, counterparty, kind,
// number, all combinable), the found files with their counts and sums, and the entries of the audit
// export, the check, received documents, the internal rule and the older documents without a file.
//
// The page is a small shell; the search runs in the archive's own search (one rule for the screen
// and the export) and its rows go to the page as JSON, which draws only the rows in view.
#pragma once

#include "archive/archive_search.h"
#include "screens/web_theme.h"

#include <QString>
#include <SQLiteCpp/Database.h>

namespace orvane {

inline const QStringList ARCHIVE_KINDS = {QStringLiteral("見積書"), QStringLiteral("請求書"),
                                          QStringLiteral("納品書"), QStringLiteral("領収書"),
                                          QStringLiteral("受領")};

// What the page shows beside the rows.
struct ArchivePageMeta
{
    int unarchived = 0;            // older documents without an archived file
    bool notice_dismissed = false; // the user has read the note about them
    QString error;                 // a search that could not be read, in Japanese
};

QString render_archive_page_shell(const ThemeChoice &theme);
QString render_archive_page_shell();

// The rows as the page script takes them: arrays
// [id, date, total, counterparty, kind, number, version, late, methods, first_sent, cancelled, replaced,
// file]
QString archive_rows_json(const std::vector<ArchiveHit> &hits);

// The body of a script function that hands rows and meta to the page (false until it has loaded).
QString archive_set_data_script(const ArchiveSearchResult &result, const ArchivePageMeta &meta);

// The query of the page's search form: its JSON {from, to, min, max, party, kind, number}. Throws
// ValueError on a field that does not read.
ArchiveQuery archive_query_from_json(const QString &json);

} // namespace orvane
