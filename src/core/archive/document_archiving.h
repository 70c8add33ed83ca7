// The archive seen from the documents: what an issued document is indexed by, and the documents of
// earlier versions that have no archived file yet (archived later from their current rendering,
// marked 後日保存).
#pragma once

#include "archive/archive_store.h"
#include "documents/quote_render.h"
#include "receipts/receipts.h"

#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvane {

// The index entry of a rendered document with that number: its total and, per rate, the amount
// without tax and the tax (standard rate in the 10 % columns, reduced rate in the 8 % ones).
ArchiveItem archive_item_for(const QuoteDocument &doc, const QString &number);

// The index entry of an issued receipt (領収書): received date, amount, addressee, its per-rate breakdown.
ArchiveItem archive_item_for(const Receipt &receipt);

// Keeps the PDF of a document that leaves (saved, mailed, faxed) in the archive of the data folder;
// the outcome's bytes are what is to be sent. Throws ArchiveError when it cannot be kept.
ArchiveOutcome archive_output(const ArchiveItem &item, const QByteArray &pdf, ArchiveEvent event,
                              const QString &recipient = {});

// Stored documents that were sent or issued and have no archived file of their own kind.
struct UnarchivedDocument
{
    std::int64_t quote_id = 0;
    QString document_type;
    QString customer_name;
    QString date;
};
std::vector<UnarchivedDocument> unarchived_documents(SQLite::Database &db);

// Renders each of them as it is now and archives it marked 後日保存; returns how many were archived.
// progress(done, total) false stops. Throws ArchiveError on the first that cannot be archived.
int archive_late(const QString &root, const std::vector<UnarchivedDocument> &documents,
                 const std::function<bool(int, int)> &progress = {});

} // namespace orvane
