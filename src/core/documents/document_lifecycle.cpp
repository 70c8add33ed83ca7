// The life of a quote or invoice, from draft to stored record and between the two types.
#include "documents/document_lifecycle.h"

#include "db/database.h"
#include "payments/payments.h"

#include <QStringList>

namespace orvane {

namespace {

bool is_invoice(const QString &document_type)
{
    return document_type == DOCUMENT_TYPE_INVOICE;
}

// The distinct non-empty trimmed texts, first occurrence first.
QStringList distinct_texts(const QStringList &texts)
{
    QStringList out;
    for (const QString &text : texts) {
        const QString t = text.trimmed();
        if (!t.isEmpty() && !out.contains(t))
            out << t;
    }
    return out;
}

// Throws PaymentsRecorded when the record has payments; change says what was refused ("見積に戻す").
void refuse_if_paid(SQLite::Database &db, const Quote &quote, const QString &change)
{
    const std::vector<Payment> payments = list_payments(db, quote.id);
    if (!payments.empty())
        throw PaymentsRecorded(payments_block_message(
            record_display_name(quote.customer_name, quote.project_name), payments, change));
}

} // namespace

QString record_display_name(const QString &customer_name, const QString &project_name)
{
    const QString none = QStringLiteral("(未入力)");
    return (customer_name.isEmpty() ? none : customer_name) + QStringLiteral(" / ") +
           (project_name.isEmpty() ? none : project_name);
}

QList<std::int64_t> records_replaced_by(const std::optional<std::int64_t> &quote_id,
                                        const QList<std::int64_t> &merged_ids)
{
    QList<std::int64_t> records = merged_ids;
    if (quote_id && !records.contains(*quote_id))
        records << *quote_id;
    return records;
}

QString stock_shortage_message(double remaining)
{
    return QStringLiteral("この仕入れ記録の残数は現在%1個です。数量を%1個以下にしてください"
                          "（他の見積で先に使われた可能性があります）。")
        .arg(format_yen(remaining));
}

double stock_available_for_line(SQLite::Database &db, std::int64_t mirror_id, const LineItem *replaced_line,
                                const QList<std::int64_t> &replaced_records)
{
    double available = get_purchase_mirror_remaining_quantity(db, mirror_id);
    if (replaced_line && replaced_line->id != 0 && replaced_line->inventory_mirror_id == mirror_id &&
        replaced_records.contains(replaced_line->quote_id))
        available += get_line_allocated_quantity(db, mirror_id, replaced_line->id);
    return available;
}

double stock_available_for_line(std::int64_t mirror_id, const LineItem *replaced_line,
                                const QList<std::int64_t> &replaced_records)
{
    SQLite::Database db = get_connection();
    return stock_available_for_line(db, mirror_id, replaced_line, replaced_records);
}

std::optional<DocumentDraft> load_draft(std::int64_t quote_id, bool as_copy)
{
    SQLite::Database db = get_connection();
    const std::optional<Quote> quote = get_quote(db, quote_id);
    if (!quote)
        return std::nullopt;
    const bool invoice = is_invoice(quote->document_type);
    DocumentDraft draft;
    draft.customer_name = quote->customer_name;
    draft.project_name = quote->project_name;
    draft.customer_id = quote->customer_id;
    draft.notes = quote->notes;
    draft.honorific = quote->honorific;
    draft.document_type = quote->document_type;
    draft.items = list_quote_items(db, quote_id);
    if (!as_copy) {
        // A copy is a new record of today: the original's date, deadline and rounding stay with it.
        draft.quote_id = quote_id;
        draft.date = invoice ? quote->issued_at.value_or(QString()) : quote->created_at;
        const std::optional<QString> deadline = invoice ? quote->due_date : quote->validity_date;
        if (deadline && !deadline->isEmpty())
            draft.deadline = deadline;
        draft.tax_rounding = quote->tax_rounding;
    }
    return draft;
}

QString merge_refusal_message(MergeRefusal refusal)
{
    switch (refusal) {
    case MergeRefusal::TooFew:
        return QStringLiteral("統合するには2件以上選択してください。");
    case MergeRefusal::Missing:
        return QStringLiteral("選択した見積・請求書の一部が見つかりませんでした。");
    case MergeRefusal::MixedTypes:
        return QStringLiteral("見積と請求書が混在しています。同じ種別のみ統合できます。");
    case MergeRefusal::DifferentCustomers:
        return QStringLiteral("顧客が異なる見積・請求書は統合できません。");
    }
    return {};
}

std::variant<DocumentDraft, MergeRefusal> merge_drafts(const QList<std::int64_t> &ids)
{
    if (ids.size() < 2)
        return MergeRefusal::TooFew;
    std::vector<Quote> quotes;
    {
        SQLite::Database db = get_connection();
        for (std::int64_t id : ids) {
            std::optional<Quote> q = get_quote(db, id);
            if (!q)
                return MergeRefusal::Missing;
            refuse_if_paid(db, *q, QStringLiteral("統合"));
            q->items = list_quote_items(db, id);
            quotes.push_back(std::move(*q));
        }
    }
    const Quote &first = quotes.front();
    for (const Quote &q : quotes) {
        if (q.document_type != first.document_type)
            return MergeRefusal::MixedTypes;
    }
    // Compared as texts: one customer registered twice under the same name still merges.
    for (const Quote &q : quotes) {
        if (q.customer_name != first.customer_name)
            return MergeRefusal::DifferentCustomers;
    }

    DocumentDraft draft;
    QStringList projects, notes;
    for (const Quote &q : quotes) {
        projects << q.project_name;
        notes << q.notes;
        draft.items.insert(draft.items.end(), q.items.begin(), q.items.end());
    }
    draft.customer_name = first.customer_name;
    draft.project_name = distinct_texts(projects).join(QStringLiteral("、"));
    draft.notes = distinct_texts(notes).join(QLatin1Char('\n'));
    draft.document_type = first.document_type;
    draft.honorific = first.honorific;
    draft.merged_ids = ids;
    return draft;
}

SavedDraft save_draft(const DocumentDraft &draft)
{
    if (draft.items.empty())
        throw ValueError(QStringLiteral("見積明細が1件もありません。"));
    const bool invoice = is_invoice(draft.document_type);
    const QString date_field = invoice ? QStringLiteral("issued_at") : QStringLiteral("created_at");

    SavedDraft saved;
    saved.document_type = draft.document_type;
    saved.date = draft.date;
    saved.quote_id = with_transaction([&](SQLite::Database &db) {
        std::int64_t id = 0;
        // A record deleted from a list while it was loaded here is stored anew rather than lost.
        if (draft.quote_id && get_quote(db, *draft.quote_id)) {
            id = *draft.quote_id;
            update_quote_header(db, id, draft.customer_name, draft.project_name, draft.customer_id,
                                draft.notes, date_field, draft.date, draft.honorific);
            // Their allocations go with them, which frees the stock the new lines take again.
            delete_quote_items(db, id);
        } else {
            const std::optional<QString> date =
                draft.date.isEmpty() ? std::nullopt : std::optional<QString>(draft.date);
            id = create_quote(db, draft.customer_name, draft.project_name, draft.customer_id, draft.notes,
                              invoice ? std::nullopt : date, draft.document_type,
                              invoice ? date : std::nullopt, draft.honorific);
        }
        // The merged originals go first: the stock they hold is what their merged lines take.
        for (std::int64_t original : draft.merged_ids) {
            if (original == id)
                continue;
            if (const std::optional<Quote> q = get_quote(db, original)) {
                // Paid meanwhile: the merge would delete an invoice that money was received for.
                refuse_if_paid(db, *q, QStringLiteral("統合"));
                delete_quote(db, original);
                ++saved.merged_deleted;
            }
        }
        set_quote_deadline(db, id, draft.document_type, draft.deadline);
        set_quote_tax_rounding(db, id, draft.tax_rounding);
        const QString status = invoice ? ALLOCATION_CONFIRMED : ALLOCATION_RESERVED;
        for (const LineItem &item : draft.items) {
            const std::int64_t item_id = add_quote_item(db, id, item);
            if (!item.inventory_mirror_id)
                continue;
            // Read inside the transaction: what earlier lines of this draft took is no longer left,
            // and a copy's lines find the original still holding its own reservation.
            const double remaining = get_purchase_mirror_remaining_quantity(db, *item.inventory_mirror_id);
            const auto quantity = static_cast<double>(item.quantity);
            if (quantity > remaining)
                throw StockShortage(QStringLiteral("「%1」の在庫が足りないため保存できませんでした。\n")
                                            .arg(item.product_name) +
                                        stock_shortage_message(remaining),
                                    remaining);
            create_inventory_allocation(db, *item.inventory_mirror_id, item_id, quantity, status);
        }
        return id;
    });
    return saved;
}

bool issue_invoice(std::int64_t quote_id, bool waive_tax)
{
    return with_transaction([&](SQLite::Database &db) {
        const std::optional<Quote> quote = get_quote(db, quote_id);
        if (!quote || is_invoice(quote->document_type))
            return false;
        if (waive_tax)
            apply_tax_included_discount(db, quote_id);
        mark_as_invoice(db, quote_id);
        confirm_inventory_allocations_for_quote(db, quote_id);
        return true;
    });
}

bool revert_to_quote(std::int64_t quote_id)
{
    return with_transaction([&](SQLite::Database &db) {
        const std::optional<Quote> quote = get_quote(db, quote_id);
        if (!quote || !is_invoice(quote->document_type))
            return false;
        refuse_if_paid(db, *quote, QStringLiteral("見積に戻すことは"));
        revert_invoice_to_quote(db, quote_id);
        return true;
    });
}

int delete_documents(const QList<std::int64_t> &ids)
{
    return with_transaction([&](SQLite::Database &db) {
        int deleted = 0;
        QList<std::int64_t> done;
        for (std::int64_t id : ids) {
            if (done.contains(id))
                continue;
            done << id;
            const std::optional<Quote> quote = get_quote(db, id);
            if (!quote)
                continue;
            refuse_if_paid(db, *quote, QStringLiteral("削除"));
            delete_quote(db, id);
            ++deleted;
        }
        return deleted;
    });
}

} // namespace orvane
