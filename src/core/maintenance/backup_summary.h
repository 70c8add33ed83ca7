// What a backup archive holds, read before the user agrees to restore it: when it was made, by
// which version, and how many documents, customers and products its database has.
#pragma once

#include <QString>
#include <optional>

namespace orvane {

struct BackupSummary
{
    QString created_at;  // the manifest's "yyyy-MM-ddTHH:mm:ss", else the file's modification time
    QString app_version; // empty when the archive has no manifest
    std::optional<int> quotes, invoices, customers, products; // nothing when the database cannot be read
};

// Reads the manifest and a copy of the database in a temporary folder; never changes anything.
// Nothing when the file is no ZIP or holds no database: the restore itself then says why.
std::optional<BackupSummary> read_backup_summary(const QString &zip_path);

// The lines the restore confirmation shows: 「作成日時: 2026/12/21 08:15」, 「作成したバージョン: 1.4.0」,
// 「内容: 見積 12件、請求書 30件、顧客 8件、商品 41件」.
QString backup_summary_text(const BackupSummary &summary);

} // namespace orvane
