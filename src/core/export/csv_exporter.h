// The accounting CSV files: invoiced sales lines and purchases as journal lines for 弥生会計オンライン,
// freee and マネーフォワード クラウド会計, or as the application's own simple tables; the period filter
// and the cell rules they share.
#pragma once

#include "accounting/sales_allocation.h"
#include "db/records.h"
#include "payments/payment_journal.h"
#include "text/csv.h"
#include "text/invoice_number.h"

#include <QMap>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

// The format keys as the dialog returns them.
inline const QString EXPORT_FORMAT_YAYOI = QStringLiteral("yayoi");
inline const QString EXPORT_FORMAT_FREEE = QStringLiteral("freee");
inline const QString EXPORT_FORMAT_MFCLOUD = QStringLiteral("mfcloud");
inline const QString EXPORT_FORMAT_SIMPLE = QStringLiteral("simple");

using PurchaseMatches = QMap<std::int64_t, Purchase>; // sales line id → matched purchase

// --- Cells ---------------------------------------------------------------------------------------

// Whole yen, a half going to the even neighbour (2.5 → "2", 99.5 → "100").
QString whole_yen_cell(double value);
// A whole value without decimals ("1500"), any other in its shortest plain decimal form ("2.5");
// nothing gives an empty cell.
QString simple_number_cell(std::optional<double> value);
// The first ten characters of the stored date.
QString iso_date_cell(const QString &date_text);
// The first ten characters as year/month/day with two-digit month and day; as they are when not a
// valid date.
QString yayoi_date_cell(const QString &date_text);
// Text from shop pages and mails as a cell that no spreadsheet evaluates: a leading apostrophe
// when it could be read as a formula.
QString safe_text_cell(const QString &text);
// The two names, the empty ones left out, joined by a space, cut to 100 characters, guarded.
QString description_cell(const QString &first, const QString &second);

// sale_price × quantity, and the purchase's total (0 when missing).
double sales_amount(const SalesLine &line);
double purchase_amount(const Purchase &purchase);

// The tax-inclusive amount and the tax of each sales line (sales_line_amounts): what every layout
// writes for a sales line, so that the lines of an invoice add up to its printed total.
inline std::vector<GrossAndTax> mfcloud_sales_amounts(const std::vector<SalesLine> &lines)
{
    return sales_line_amounts(lines);
}

// --- Period --------------------------------------------------------------------------------------

// Whether the first ten characters of the date lie within the bounds (compared as text; an empty
// bound is open). With both bounds empty everything passes; an empty date fails any lower bound.
bool date_in_period(const QString &date_text, const QString &date_from, const QString &date_to);
// Sales lines by issued_at, purchases by purchase_date, in their order.
std::vector<SalesLine> filter_by_date(const std::vector<SalesLine> &items, const QString &date_from,
                                      const QString &date_to);
std::vector<Purchase> filter_by_date(const std::vector<Purchase> &items, const QString &date_from,
                                     const QString &date_to);

// --- Tables --------------------------------------------------------------------------------------

// A whole file before it is encoded: what the preview shows and the writer writes.
struct ExportTable
{
    CsvEncoding encoding = CsvEncoding::Utf8Bom;
    QStringList columns;           // the names of the columns, also for a layout written without a header
    std::vector<CsvRow> rows;      // every row as written, header and section rows included
    int data_rows = 0;             // journal or table rows, header and section rows not counted
    std::int64_t sales_sum = 0;    // whole yen of the sales amounts written
    std::int64_t purchase_sum = 0; // whole yen of the purchase amounts written
    std::int64_t payment_sum = 0;  // whole yen of the receivables settled by payments
};

// The file's bytes: the rows as CSV in the table's encoding.
QByteArray export_table_bytes(const ExportTable &table);
// Encodes and writes the table; returns its data rows. CsvFileError when it cannot be written.
int write_export_table(const QString &path, const ExportTable &table);

ExportTable sales_table(const QString &format, const std::vector<SalesLine> &items,
                        const PurchaseMatches &matches, const InvoiceNumbers &numbers);
ExportTable inventory_table(const QString &format, const std::vector<Purchase> &items,
                            const InvoiceNumbers &numbers);
ExportTable combined_table(const QString &format, const std::vector<SalesLine> &sales_items,
                           const std::vector<Purchase> &purchase_items, const PurchaseMatches &matches,
                           const InvoiceNumbers &numbers,
                           const std::vector<PaymentJournalEntry> &payments = {});

// --- Files ---------------------------------------------------------------------------------------
// Each writes the whole file at path (replacing a file there only once complete) and returns the
// number of data rows; a file that cannot be written throws CsvFileError.

int export_sales_simple(const QString &path, const std::vector<SalesLine> &items,
                        const PurchaseMatches &matches, const InvoiceNumbers &numbers);
int export_sales_yayoi(const QString &path, const std::vector<SalesLine> &items);
int export_sales_freee(const QString &path, const std::vector<SalesLine> &items);
int export_sales_mfcloud(const QString &path, const std::vector<SalesLine> &items);

int export_inventory_simple(const QString &path, const std::vector<Purchase> &items,
                            const InvoiceNumbers &numbers);
int export_inventory_yayoi(const QString &path, const std::vector<Purchase> &items);
int export_inventory_freee(const QString &path, const std::vector<Purchase> &items);
int export_inventory_mfcloud(const QString &path, const std::vector<Purchase> &items);

// One journal of sales, purchases and payments received, sorted by date (stable: on one day sales,
// then purchases, then payments, each in its order). A payment is one row per debit line against
// the receivable (the money received; a deducted fee as 支払手数料).
int export_combined_yayoi(const QString &path, const std::vector<SalesLine> &sales_items,
                          const std::vector<Purchase> &purchase_items,
                          const std::vector<PaymentJournalEntry> &payments = {});
int export_combined_freee(const QString &path, const std::vector<SalesLine> &sales_items,
                          const std::vector<Purchase> &purchase_items,
                          const std::vector<PaymentJournalEntry> &payments = {});
int export_combined_mfcloud(const QString &path, const std::vector<SalesLine> &sales_items,
                            const std::vector<Purchase> &purchase_items,
                            const std::vector<PaymentJournalEntry> &payments = {});
// The tables in sections (the payments' only when there are any); the count is all their rows.
int export_combined_simple(const QString &path, const std::vector<SalesLine> &sales_items,
                           const std::vector<Purchase> &purchase_items, const PurchaseMatches &matches,
                           const InvoiceNumbers &numbers,
                           const std::vector<PaymentJournalEntry> &payments = {});

// The writer of a format key; ValueError for an unknown key.
int export_sales(const QString &format, const QString &path, const std::vector<SalesLine> &items,
                 const PurchaseMatches &matches, const InvoiceNumbers &numbers);
int export_inventory(const QString &format, const QString &path, const std::vector<Purchase> &items,
                     const InvoiceNumbers &numbers);
int export_combined(const QString &format, const QString &path, const std::vector<SalesLine> &sales_items,
                    const std::vector<Purchase> &purchase_items, const PurchaseMatches &matches,
                    const InvoiceNumbers &numbers, const std::vector<PaymentJournalEntry> &payments = {});

} // namespace orvane
