// The life of a quote or invoice as the user drives it: a draft loaded from a record, copied or
// merged from several, saved as a new or an existing record with its stock; a quote issued as an
// invoice (with the tax waived or not) and an invoice taken back; and the stock a line may take.
// Every write is one transaction: it is stored whole or not at all.
#pragma once

#include "db/records.h"
#include "errors.h"
#include "money/money.h"

#include <QList>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace orvane {

// One draft as the quote panel holds it.
struct DocumentDraft
{
    QString customer_name;
    QString project_name;
    std::optional<std::int64_t> customer_id; // null for a freely typed name
    QString notes;
    QString date; // ISO date-time; empty: today
    QString honorific = QStringLiteral("御中");
    QString document_type = QStringLiteral("見積書");
    std::optional<QString> deadline; // "YYYY-MM-DD"; null: automatic
    TaxRounding tax_rounding;
    std::vector<LineItem> items;
    // The stored record this draft overwrites; null for a new record (also a copy or a merge).
    std::optional<std::int64_t> quote_id;
    // The records merged into this draft, deleted when it is saved.
    QList<std::int64_t> merged_ids;
};

// A record named in messages: customer and project joined by " / ", each "(未入力)" when empty.
QString record_display_name(const QString &customer_name, const QString &project_name);

// The records a save of the draft replaces: their lines' reservations are freed by the save.
QList<std::int64_t> records_replaced_by(const std::optional<std::int64_t> &quote_id,
                                        const QList<std::int64_t> &merged_ids);

// A stock line asks for more of its purchase than is left; nothing was stored.
class StockShortage : public Error
{
public:
    StockShortage(const QString &message, double remaining)
        : Error(message)
        , m_remaining(remaining)
    {}
    double remaining() const { return m_remaining; }

private:
    double m_remaining;
};

inline const QString STOCK_SHORTAGE_TITLE = QStringLiteral("在庫不足");
// "この仕入れ記録の残数は現在{remaining}個です。数量を{remaining}個以下にしてください…"
QString stock_shortage_message(double remaining);

// The quantity of the purchase that a line may take: what is left of it, plus what the line it
// replaces already holds of it when that line belongs to a record the save replaces (its
// reservation is freed by that very save). A copied line's reservation stays with its original.
double stock_available_for_line(SQLite::Database &db, std::int64_t mirror_id, const LineItem *replaced_line,
                                const QList<std::int64_t> &replaced_records);
double stock_available_for_line(std::int64_t mirror_id, const LineItem *replaced_line,
                                const QList<std::int64_t> &replaced_records);

// The draft of a stored record: for editing (it keeps the record's id, date, deadline and tax
// rounding) or as a copy (a new record of the same type, dated today, automatic deadline, default
// rounding). Nothing when the record does not exist.
std::optional<DocumentDraft> load_draft(std::int64_t quote_id, bool as_copy);

enum class MergeRefusal {
    TooFew,
    Missing,
    MixedTypes,
    DifferentCustomers,
};
// The message shown for a refused merge (title "統合エラー").
QString merge_refusal_message(MergeRefusal refusal);

// One draft of several records of one type and one customer name: the first record's type,
// customer and honorific; the distinct project names joined by "、" and notes by line breaks; all
// lines record by record in the order of the ids. Dated today; the originals go when it is saved.
// An invoice among them with payments refuses the merge (PaymentsRecorded).
std::variant<DocumentDraft, MergeRefusal> merge_drafts(const QList<std::int64_t> &ids);

struct SavedDraft
{
    std::int64_t quote_id = 0;
    QString document_type;
    QString date;                 // the date stored: issued_at of an invoice, created_at of a quote
    qsizetype merged_deleted = 0; // originals of a merge deleted with the save
};

// Stores the draft: the header (a record overwritten keeps its id; one deleted meanwhile is stored
// anew), deadline and tax rounding, every line with a stock allocation for each line from stock
// ("confirmed" for an invoice, "reserved" for a quote), and deletes the merged originals. A line
// that asks for more stock than is left throws StockShortage; without lines ValueError. Either
// way nothing is stored.
SavedDraft save_draft(const DocumentDraft &draft);

// A quote issued as an invoice, optionally with the consumption tax waived (every line priced
// tax-inclusive); its stock reservations become confirmed. False, with nothing changed, when the
// record is missing or already an invoice.
bool issue_invoice(std::int64_t quote_id, bool waive_tax);

// An invoice taken back to a quote (its matches go, confirmed stock becomes reserved again).
// False, with nothing changed, when the record is missing or not an invoice. Refused
// (PaymentsRecorded) while the invoice has payments.
bool revert_to_quote(std::int64_t quote_id);

// A change refused because an invoice has payments recorded; the message names them. Money
// received must keep the invoice it was received for: turning it back into a quote, merging it
// away or deleting it would leave the payments (and the books) without their invoice.
class PaymentsRecorded : public Error
{
public:
    using Error::Error;
};
inline const QString PAYMENTS_RECORDED_TITLE = QStringLiteral("入金記録あり");

// Deletes the records (their lines, allocations and numbers with them) in one transaction and
// returns how many were deleted; the missing are skipped. Refused whole (PaymentsRecorded) when one
// of them is an invoice with payments.
int delete_documents(const QList<std::int64_t> &ids);

} // namespace orvane
