// The quote list ("見積一覧") and the invoice list ("請求書一覧"): one row per stored document with
// its kind, sent state, number, amounts and row actions, search, ticking for merge and bulk delete.
//
// The page is a small shell; its rows go to it as JSON once it has loaded (and again after every
// change), and it draws only the rows in view.
#pragma once

#include "db/records.h"
#include "payments/payment_status.h"
#include "screens/web_theme.h"

#include <QDate>
#include <QList>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <vector>

namespace orvane {

// One row as the list shows it.
struct QuoteListRow
{
    std::int64_t id = 0;
    bool invoice = false;
    bool sent = false;
    QString number; // document number, or "-" and the id when the stored date cannot be read
    QString date;   // first 10 characters of created_at
    QString customer_name;
    QString project_name;
    double total = 0;  // tax-inclusive
    double profit = 0; // estimated gross profit
    bool has_source_url = false;
    bool has_tax_included = false;
    bool removed_source = false;
    QString billed_mark; // 「請求済（番号）」 for a delivery note a combined invoice bills
    // Invoices only: the payment state and the time the last reminder was prepared.
    std::optional<PaymentStatus> payment;
    QString last_reminder;
};

// A row's amounts take the tax rates of the document's own date, as it prints.
QuoteListRow quote_list_row(const QuoteSummary &quote, bool removed_source);

// The rows from the data store: the narrow document read, the flagged ids and the invoices'
// payments and reminders, one connection. today decides what is overdue.
std::vector<QuoteListRow> read_quote_list_rows(SQLite::Database &db, bool invoices_only,
                                               const QDate &today = QDate::currentDate());

// The rows as the page script takes them: an array of arrays
// [id, invoice, sent, number, date, customer, project, total, profit, urls, taxinc, removed,
//  pay_state, pay_label, left, overpaid, reminded, billed]
// with total and profit already formatted (thousands separators, no decimals); left and overpaid
// are whole yen as numbers (the page sums them), pay_state the filter key ("" for a quote),
// reminded the date of the last reminder or "", billed 「請求済（番号）」 or "".
QString quote_list_rows_json(const std::vector<QuoteListRow> &rows);

// The rows' JSON from the current database state.
QString read_quote_list_json(bool invoices_only);

// The script body that replaces the rows of these documents in an open list, the others staying as
// they are: what a payment or a reminder changes, without reading the whole list again.
QString read_quote_list_update_script(const QList<std::int64_t> &ids,
                                      const QDate &today = QDate::currentDate());

// The page without rows (a pure function: nothing is read).
QString render_quote_list_shell(bool invoices_only, const ThemeChoice &theme);

// The page; an empty theme or font scale is taken from the settings.
QString render_quote_list_shell(bool invoices_only = false, const QString &theme = {},
                                const QString &font_scale_key = {});

// The body of a script function that hands the rows to the list page: true when it took them,
// false while the page's script has not run yet.
QString quote_list_set_data_script(const QString &rows_json);

// The change for an open list after the given documents changed (saved, deleted, sent, issued…):
// each one that belongs to the list comes as its new row with the row it follows, the others are
// taken out. One connection; the list's own order.
QString quote_list_patch_json(SQLite::Database &db, bool invoices_only,
                              const QList<std::int64_t> &changed_ids,
                              const QDate &today = QDate::currentDate());
// The script body that hands that change to the page (like quote_list_set_data_script).
QString quote_list_patch_script(bool invoices_only, const QList<std::int64_t> &changed_ids);

} // namespace orvane
