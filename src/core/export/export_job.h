// One accounting export from the data store to a file: which records each of the three exports reads
// (sales, stock candidates, both), the period applied to them, the proposed file names and the
// writer of each format.
#pragma once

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

// The four format keys in the order the dialog offers them.
const QStringList &export_formats();

// The proposed file name ("売上明細_弥生会計.csv", "会計CSV.csv", ...); ValueError for an unknown format.
QString export_file_name(ExportKind kind, const QString &format);

// The records of an export, filtered by the period (empty bounds: everything). The matches and the
// registration numbers are read only for the simple format, the only one that shows them.
struct ExportInputs
{
    std::vector<SalesLine> sales;
    std::vector<Purchase> purchases;
    PurchaseMatches matches;
    InvoiceNumbers numbers;
    std::vector<PaymentJournalEntry> payments; // the combined export only
};
ExportInputs read_export_inputs(ExportKind kind, const QString &format, const QString &date_from,
                                const QString &date_to);
ExportInputs read_export_inputs(SQLite::Database &db, ExportKind kind, const QString &format,
                                const QString &date_from, const QString &date_to);

// Writes the file of the export and format; returns the number of data rows.
int write_export(ExportKind kind, const QString &format, const QString &path, const ExportInputs &inputs);

} // namespace orvane
