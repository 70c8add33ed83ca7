// The accounting services' own import layouts, written from the journal entries with the user's
// names: 弥生インポート形式 (弥生会計), 取引インポート (freee会計) and 仕訳帳インポート (マネーフォワード
// クラウド会計). Sales are booked per invoice, one line per tax rate, tax-inclusive with the invoice's
// own allocation; purchases one entry each.
#pragma once

#include "accounting/accounting_mapping.h"
#include "accounting/journal_entries.h"
#include "export/csv_exporter.h"

namespace orvane {

// No header row, code page 932, 25 columns.
ExportTable yayoi_import_table(const std::vector<JournalEntry> &entries, const AccountingMapping &mapping);
// Header row, UTF-8 with byte-order mark, 17 columns.
ExportTable freee_import_table(const std::vector<JournalEntry> &entries, const AccountingMapping &mapping);
// Header row, UTF-8 with byte-order mark, 27 columns (A–AA).
ExportTable mf_import_table(const std::vector<JournalEntry> &entries, const AccountingMapping &mapping);

// The table of the service's layout (a key of accounting_services()).
ExportTable official_table(const QString &service, const std::vector<JournalEntry> &entries,
                           const AccountingMapping &mapping);

} // namespace orvane
