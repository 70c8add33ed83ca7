// What the preview dialog edits, without a widget: the draft's document fields, its own line list
// (lines compared by identity, so the undo finds the very line it added), the line loaded into the
// form, and the total adjustment with its pending change and its undo.
#pragma once

#include "db/records.h"
#include "documents/quote_render.h"
#include "money/money.h"
#include "money/total_adjust.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orvane {

// The fields of the preview's line form.
struct PreviewLineForm
{
    QString name;
    double cost = 0;
    std::int64_t quantity = 1;
    QString unit; // empty: "件"
    double price = 0;
    std::optional<std::int64_t> stock_id;
    TaxClass tax_class = TaxClass::Standard; // the product's, the stock purchase's, or the edited line's
};

// What the form is to show after "この合計に合わせる".
struct PreviewFitOutcome
{
    enum class Kind {
        NotPositive,  // target 0 or less
        AlreadyThere, // no plan: the total is the target already
        NotFound,     // no plan
        ModeSwitched, // the rounding alone reaches it; applied at once
        Discount,     // the form gets a discount line of price
        Raise,        // the form gets line row with price
        Nothing,      // a plan that names no line of this list: nothing to do
    };
    Kind kind = Kind::NotFound;
    double price = 0;
    int row = -1;
    double current_total = 0;
    // For Discount and Raise: the rounding to switch to when the line is applied (nothing: leave
    // it) and the note that explains the change.
    std::optional<TaxRounding> pending_mode;
    QString note;
};

class PreviewState
{
public:
    using Line = std::shared_ptr<const LineItem>;

    PreviewState() = default;
    PreviewState(QuoteDocument document, std::vector<LineItem> items, QList<std::int64_t> merged_ids = {});

    // The document as it prints now (lines and rounding included).
    QuoteDocument document() const;
    std::vector<LineItem> items() const;
    const std::vector<Line> &lines() const { return m_lines; }
    std::size_t size() const { return m_lines.size(); }
    const LineItem &line(int row) const { return *m_lines.at(static_cast<std::size_t>(row)); }
    int row_of(const Line &line) const;

    std::optional<std::int64_t> quote_id() const { return m_document.quote_id; }
    QString date() const;
    QString document_type() const { return m_document.document_type; }
    bool is_invoice() const { return m_document.document_type == DOCUMENT_TYPE_INVOICE; }
    // The records whose lines' stock a save frees: the record overwritten and the merged ones.
    QList<std::int64_t> records_replaced() const;
    // After a save: the stored record's id and date; the merged originals are gone.
    void saved_as(std::int64_t quote_id, const QString &date);

    const TaxRounding &tax_rounding() const { return m_document.tax_rounding; }
    // Switches the rounding; every switch counts, so the dialog knows to tell the panel.
    void set_tax_rounding(const TaxRounding &value);
    int rounding_switches() const { return m_rounding_switches; }

    // The line loaded into the form, when it still exists.
    std::optional<int> editing_index() const;
    void begin_editing(int row) { m_editing_index = row; }
    void end_editing() { m_editing_index.reset(); }

    // Swaps the row with its neighbour (delta -1 or 1); the edited line's index follows it. The new
    // row, or nothing when there is nothing to swap with.
    std::optional<int> move(int row, int delta);
    // Removes the row; true when it was the line being edited (editing has then ended).
    bool remove(int row);

    // The form's line added, or replacing the edited line (every other field of it kept), the
    // editing ended. A pending adjustment becomes the one to undo and its rounding is switched.
    void apply_form(const PreviewLineForm &form);

    // The form was cleared: no adjustment waits any more.
    void drop_pending_adjustment();
    bool is_adjust_pending() const { return m_adjust_pending; }
    QString adjust_note() const { return m_adjust_note; }

    // "この合計に合わせる": plans the target total on the current lines (selected: the row chosen in
    // the list). A switch of the rounding alone is applied here; a discount or a raise is returned
    // for the form, and waits there (set_pending_adjustment) until the line is applied.
    PreviewFitOutcome fit_total(std::int64_t target, std::optional<int> selected);
    void set_pending_adjustment(const std::optional<TaxRounding> &mode, const QString &note);
    // Undoes the last adjustment; true when the line being edited was put back or removed (the
    // form is then to be cleared).
    bool undo_adjustment();
    bool can_undo() const;

    // "今の税込み合計：…" with the rounding's name when one is set; nothing when it cannot be computed.
    std::optional<double> current_total() const;
    QString current_total_text() const;
    // "この項目を{更新|追加}すると、税込み合計は …円（今は …円）" and the note; nothing to show when the
    // price is 0 or the totals cannot be computed.
    std::optional<QString> total_preview_text(double price, std::int64_t quantity) const;

private:
    void forget_stale_adjustment();

    QuoteDocument m_document;
    std::vector<Line> m_lines;
    QList<std::int64_t> m_merged_ids;
    std::optional<int> m_editing_index;
    int m_rounding_switches = 0;

    // A pending or undo mode of nothing means "leave the rounding".
    bool m_adjust_pending = false;
    Line m_last_adjust_item;
    Line m_last_replaced;
    std::optional<TaxRounding> m_pending_mode;
    std::optional<TaxRounding> m_mode_undo;
    QString m_adjust_note;
};

} // namespace orvane
