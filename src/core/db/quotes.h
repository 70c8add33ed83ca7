// Record operations on quotes and their line items (tables quotes, quote_items).
// Each operation without a connection argument opens its own connection and commits once; the forms
// taking a connection run inside the caller's transaction and commit nothing themselves.
#pragma once

#include "db/records.h"

#include <QHash>
#include <QList>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

inline const QString DOCUMENT_TYPE_QUOTE = QStringLiteral("見積書");
inline const QString DOCUMENT_TYPE_INVOICE = QStringLiteral("請求書");

// Returns the new id. created_at null or empty means now.
std::int64_t create_quote(const QString &customer_name, const QString &project_name,
                          std::optional<std::int64_t> customer_id = std::nullopt, const QString &notes = {},
                          const std::optional<QString> &created_at = std::nullopt,
                          const QString &document_type = DOCUMENT_TYPE_QUOTE,
                          const std::optional<QString> &issued_at = std::nullopt,
                          const QString &honorific = QStringLiteral("御中"));
std::int64_t create_quote(SQLite::Database &db, const QString &customer_name, const QString &project_name,
                          std::optional<std::int64_t> customer_id = std::nullopt, const QString &notes = {},
                          const std::optional<QString> &created_at = std::nullopt,
                          const QString &document_type = DOCUMENT_TYPE_QUOTE,
                          const std::optional<QString> &issued_at = std::nullopt,
                          const QString &honorific = QStringLiteral("御中"));

// Sets the header fields; date_field "created_at" or "issued_at" with a non-empty date_value also
// sets that column. Any other date_field is ignored.
void update_quote_header(std::int64_t quote_id, const QString &customer_name, const QString &project_name,
                         std::optional<std::int64_t> customer_id = std::nullopt, const QString &notes = {},
                         const QString &date_field = {}, const QString &date_value = {},
                         const QString &honorific = QStringLiteral("御中"));
void update_quote_header(SQLite::Database &db, std::int64_t quote_id, const QString &customer_name,
                         const QString &project_name, std::optional<std::int64_t> customer_id = std::nullopt,
                         const QString &notes = {}, const QString &date_field = {},
                         const QString &date_value = {}, const QString &honorific = QStringLiteral("御中"));

// null/empty → null; "round", "floor", "ceil" after trimming; anything else throws ValueError.
void set_quote_tax_rounding(std::int64_t quote_id, const std::optional<QString> &value);
void set_quote_tax_rounding(SQLite::Database &db, std::int64_t quote_id, const std::optional<QString> &value);

// due_date of an invoice, validity_date otherwise; the first 10 characters as YYYY-MM-DD, empty →
// null. A value that is not a valid date throws ValueError.
void set_quote_deadline(std::int64_t quote_id, const QString &document_type,
                        const std::optional<QString> &value);
void set_quote_deadline(SQLite::Database &db, std::int64_t quote_id, const QString &document_type,
                        const std::optional<QString> &value);

// Stores one line (all fields of item except id, quote_id and fetched_at, which is now); returns its id.
// shop_name is stored trimmed.
std::int64_t add_quote_item(std::int64_t quote_id, const LineItem &item);
std::int64_t add_quote_item(SQLite::Database &db, std::int64_t quote_id, const LineItem &item);

// Deletes all lines of the quote after clearing the matches of the purchases matched to them.
void delete_quote_items(std::int64_t quote_id);
void delete_quote_items(SQLite::Database &db, std::int64_t quote_id);

// document_type 請求書, issued_at now, due_date null.
void mark_as_invoice(std::int64_t quote_id);
void mark_as_invoice(SQLite::Database &db, std::int64_t quote_id);

// Back to a quote: the invoice's matches, their allocations and its candidates go, confirmed
// allocations of its lines become reserved.
void revert_invoice_to_quote(std::int64_t quote_id);
void revert_invoice_to_quote(SQLite::Database &db, std::int64_t quote_id);

void apply_tax_included_discount(std::int64_t quote_id);
void apply_tax_included_discount(SQLite::Database &db, std::int64_t quote_id);
void clear_tax_included(std::int64_t quote_id);
void clear_tax_included(SQLite::Database &db, std::int64_t quote_id);
void set_quote_sent(std::int64_t quote_id, bool sent);
void set_quote_sent(SQLite::Database &db, std::int64_t quote_id, bool sent);

// All quotes (or those of one document type), newest created_at first; items left empty.
// The documents (all, or one type) as a list shows them, newest created_at first, in two queries.
std::vector<QuoteSummary> list_quote_summaries(SQLite::Database &db,
                                               const std::optional<QString> &document_type = std::nullopt);
// One document as the lists show it; nothing when it does not exist.
std::optional<QuoteSummary> get_quote_summary(SQLite::Database &db, std::int64_t id);
// The given documents as list_quote_summaries gives them, without their lines (amounts empty),
// newest created_at first; ids that do not exist are left out.
std::vector<QuoteSummary> list_quote_headers(SQLite::Database &db, const QList<std::int64_t> &ids);
// The lines of the given documents with what their totals are computed from (the fields of
// QuoteSummary::amounts), per document in line order, in one query whatever the count. A document
// without lines is missing from the answer.
QHash<std::int64_t, std::vector<LineItem>> read_line_amounts(SQLite::Database &db,
                                                             const QList<std::int64_t> &quote_ids);

std::vector<Quote> list_quotes(const std::optional<QString> &document_type = std::nullopt);
std::vector<Quote> list_quotes(SQLite::Database &db,
                               const std::optional<QString> &document_type = std::nullopt);

// The same with every quote's lines filled in (two queries in all).
std::vector<Quote> list_quotes_with_items(const std::optional<QString> &document_type = std::nullopt);
std::vector<Quote> list_quotes_with_items(SQLite::Database &db,
                                          const std::optional<QString> &document_type = std::nullopt);

// The quote without its lines, or nothing.
std::optional<Quote> get_quote(std::int64_t quote_id);
std::optional<Quote> get_quote(SQLite::Database &db, std::int64_t quote_id);

// Deletes the quote (its lines, their allocations, candidates and numbers by cascade) after clearing
// the matches of the purchases matched to its lines.
void delete_quote(std::int64_t quote_id);
void delete_quote(SQLite::Database &db, std::int64_t quote_id);

// The quote's lines in ascending id order.
std::vector<LineItem> list_quote_items(std::int64_t quote_id);
std::vector<LineItem> list_quote_items(SQLite::Database &db, std::int64_t quote_id);

// Every line of every invoice, newest issue first, with the per-invoice allotments.
std::vector<SalesLine> list_invoiced_sales_items();
std::vector<SalesLine> list_invoiced_sales_items(SQLite::Database &db);

} // namespace orvane
