// One accounting export from the data store to a file: which records each of the three exports reads
// (sales, stock candidates, both), the period applied to them, the proposed file names and the
// writer of each format.
#pragma once

#include "accounting/accounting_mapping.h"
#include "accounting/journal_entries.h"
#include "export/csv_exporter.h"

#include <QString>
#include <vector>

namespace SQLite {
class Database;
}

namespace orvane {

enum class ExportKind {
    Sales,           // invoiced sales lines
    StockCandidates, // purchases not dismissed and not allocated
    Combined,        // sales lines and every purchase
};

// The format keys in the order the dialog offers them: the application's four layouts, then the
// services' own import layouts (accounting_services()).
const QStringList &export_formats();
bool is_service_layout(const QString &format);

// The proposed file name ("売上明細_弥生会計.csv", "会計CSV.csv", ...), with the period when it has
// bounds ("会計CSV_弥生_20260101-20261231.csv"); ValueError for an unknown format.
QString export_file_name(ExportKind kind, const QString &format, const QString &date_from = {},
                         const QString &date_to = {});

// The records of an export, filtered by the period (empty bounds: everything). The matches are read
// only for the simple format; the registration numbers for the simple format and the services'
// layouts; due dates and names for the services' layouts.
struct ExportInputs
{
    std::vector<SalesLine> sales;
    std::vector<Purchase> purchases;
    PurchaseMatches matches;
    InvoiceNumbers numbers;
    // The services' layouts only: due dates and registration numbers, and the user's names.
    JournalContext context;
    AccountingMapping mapping;
    std::vector<PaymentJournalEntry> payments; // the combined export only
};
ExportInputs read_export_inputs(ExportKind kind, const QString &format, const QString &date_from,
                                const QString &date_to);
ExportInputs read_export_inputs(SQLite::Database &db, ExportKind kind, const QString &format,
                                const QString &date_from, const QString &date_to);

// The whole file of the export and format, before it is encoded (what the preview shows).
ExportTable build_export(ExportKind kind, const QString &format, const ExportInputs &inputs);

// Writes the file of the export and format; returns the number of data rows.
int write_export(ExportKind kind, const QString &format, const QString &path, const ExportInputs &inputs);

} // namespace orvane
