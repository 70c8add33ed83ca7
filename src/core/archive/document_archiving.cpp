// Issued documents in the archive.
#include "archive/document_archiving.h"

#include "db/database.h"
#include "db/sql_util.h"
#include "documents/document_output_plan.h"
#include "documents/pdf_writer.h"
#include "money/money.h"
#include "tax/tax_rates.h"

#include <SQLiteCpp/Statement.h>
#include <cmath>

namespace orvane {

ArchiveItem archive_item_for(const QuoteDocument &doc, const QString &number)
{
    ArchiveItem item;
    item.source = ARCHIVE_SOURCE_ISSUED;
    item.document_id = doc.quote_id;
    item.document_type = doc.document_type;
    item.number = number;
    const QString basis = number_basis(doc.document_type, doc.created_at, doc.issued_at);
    item.issue_date = QDate::fromString(basis.left(10), Qt::ISODate);
    if (doc.document_type == DOCUMENT_TYPE_DELIVERY_NOTE && !doc.delivery_date.isEmpty()) {
        const QDate delivered = QDate::fromString(doc.delivery_date, Qt::ISODate);
        if (delivered.isValid())
            item.issue_date = delivered;
    }
    // The standard rate (10 %) and the reduced rate (8 %) in their own columns, whatever the rates
    // in force on that day.
    const TaxBreakdown breakdown = compute_tax_breakdown(doc.items, doc.tax_rounding, item.issue_date);
    item.total = std::llround(breakdown.total);
    for (const RateAmount &r : breakdown.rates) {
        if (r.tax_class == TaxClass::Reduced) {
            item.rates.net_8 = std::llround(r.net);
            item.rates.tax_8 = r.tax;
        } else {
            item.rates.net_10 = std::llround(r.net);
            item.rates.tax_10 = r.tax;
        }
    }
    item.counterparty = doc.customer_name;
    return item;
}

ArchiveItem archive_item_for(const Receipt &receipt)
{
    ArchiveItem item;
    item.source = ARCHIVE_SOURCE_RECEIPT;
    item.document_id = receipt.id;
    item.document_type = QStringLiteral("領収書");
    item.number = receipt.number;
    item.issue_date = QDate::fromString(receipt.received_on.left(10), Qt::ISODate);
    if (!item.issue_date.isValid())
        item.issue_date = QDate::fromString(receipt.issued_at.left(10), Qt::ISODate);
    item.total = receipt.amount;
    for (const ReceiptRateAmounts &r : receipt.breakdown) {
        if (r.rate_label.startsWith(u'8')) {
            item.rates.net_8 += r.net;
            item.rates.tax_8 += r.tax;
        } else {
            item.rates.net_10 += r.net;
            item.rates.tax_10 += r.tax;
        }
    }
    item.counterparty = receipt.addressee;
    return item;
}

ArchiveOutcome archive_output(const ArchiveItem &item, const QByteArray &pdf, ArchiveEvent event,
                              const QString &recipient)
{
    try {
        SQLite::Database db = get_connection();
        return archive_document(db, archive_root(), item, pdf, event, recipient);
    } catch (const ArchiveError &) {
        throw;
    } catch (const std::exception &e) {
        throw ArchiveError(
            QStringLiteral("電子取引の保管庫を開けませんでした（%1）。").arg(QString::fromUtf8(e.what())));
    }
}

std::vector<UnarchivedDocument> unarchived_documents(SQLite::Database &db)
{
    SQLite::Statement st(db,
                         "SELECT q.id, q.document_type, q.customer_name, COALESCE(q.issued_at, q.created_at) "
                         "FROM quotes q WHERE (q.sent = 1 OR q.issued_at IS NOT NULL) "
                         "AND NOT EXISTS (SELECT 1 FROM archive_files f WHERE f.source = 'issued' "
                         "AND f.document_id = q.id AND f.document_type = q.document_type) "
                         "ORDER BY q.id");
    std::vector<UnarchivedDocument> out;
    while (st.executeStep())
        out.push_back({st.getColumn(0).getInt64(), sql::text(st.getColumn(1)), sql::text(st.getColumn(2)),
                       sql::text(st.getColumn(3)).left(10)});
    return out;
}

int archive_late(const QString &root, const std::vector<UnarchivedDocument> &documents,
                 const std::function<bool(int, int)> &progress)
{
    int done = 0;
    const int total = static_cast<int>(documents.size());
    for (const UnarchivedDocument &d : documents) {
        if (progress && !progress(done, total))
            break;
        SQLite::Database db = get_connection();
        std::optional<Quote> quote = get_quote(db, d.quote_id);
        if (!quote)
            continue;
        quote->items = list_quote_items(db, d.quote_id);
        const QuoteDocument doc = quote_document(*quote);
        const DocumentOutputPlan plan = plan_document_output(doc, {});
        archive_document(db, root, archive_item_for(doc, plan.number), render_pdf(plan.html),
                         ArchiveEvent::Late);
        ++done;
    }
    if (progress)
        progress(done, total);
    return done;
}

} // namespace orvane
