// The preview's editable state: its lines, the edited line and the total adjustment.
#include "documents/preview_state.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace orvane {

namespace {

const QString DEFAULT_UNIT = QStringLiteral("件");

QString rounding_label(const TaxRounding &mode)
{
    return mode ? tax_rounding_labels().value(*mode, *mode) : QString();
}

void append_line(QString &text, const QString &line)
{
    if (!text.isEmpty())
        text += QLatin1Char('\n');
    text += line;
}

} // namespace

PreviewState::PreviewState(QuoteDocument document, std::vector<LineItem> items,
                           QList<std::int64_t> merged_ids)
    : m_document(std::move(document))
    , m_merged_ids(std::move(merged_ids))
{
    m_document.items.clear();
    m_lines.reserve(items.size());
    for (LineItem &item : items)
        m_lines.push_back(std::make_shared<const LineItem>(std::move(item)));
}

QuoteDocument PreviewState::document() const
{
    QuoteDocument doc = m_document;
    doc.items = items();
    return doc;
}

std::vector<LineItem> PreviewState::items() const
{
    std::vector<LineItem> out;
    out.reserve(m_lines.size());
    for (const Line &line : m_lines)
        out.push_back(*line);
    return out;
}

int PreviewState::row_of(const Line &line) const
{
    if (!line)
        return -1;
    const auto it = std::find(m_lines.begin(), m_lines.end(), line);
    return it == m_lines.end() ? -1 : static_cast<int>(it - m_lines.begin());
}

QString PreviewState::date() const
{
    return is_invoice() ? m_document.issued_at : m_document.created_at;
}

QList<std::int64_t> PreviewState::records_replaced() const
{
    QList<std::int64_t> records = m_merged_ids;
    if (m_document.quote_id && !records.contains(*m_document.quote_id))
        records << *m_document.quote_id;
    return records;
}

void PreviewState::saved_as(std::int64_t quote_id, const QString &date)
{
    m_document.quote_id = quote_id;
    if (!date.isEmpty())
        (is_invoice() ? m_document.issued_at : m_document.created_at) = date;
    m_merged_ids.clear();
}

void PreviewState::set_tax_rounding(const TaxRounding &value)
{
    m_document.tax_rounding = value;
    ++m_rounding_switches;
}

std::optional<int> PreviewState::editing_index() const
{
    if (m_editing_index && *m_editing_index >= 0 && *m_editing_index < static_cast<int>(m_lines.size()))
        return m_editing_index;
    return std::nullopt;
}

void PreviewState::forget_stale_adjustment()
{
    if (m_last_adjust_item && row_of(m_last_adjust_item) < 0) {
        m_last_adjust_item.reset();
        m_last_replaced.reset();
    }
}

std::optional<int> PreviewState::move(int row, int delta)
{
    const int other = row + delta;
    if (row < 0 || row >= static_cast<int>(m_lines.size()) || other < 0 ||
        other >= static_cast<int>(m_lines.size()))
        return std::nullopt;
    std::swap(m_lines[static_cast<std::size_t>(row)], m_lines[static_cast<std::size_t>(other)]);
    if (m_editing_index == row)
        m_editing_index = other;
    else if (m_editing_index == other)
        m_editing_index = row;
    return other;
}

bool PreviewState::remove(int row)
{
    if (row < 0 || row >= static_cast<int>(m_lines.size()))
        return false;
    m_lines.erase(m_lines.begin() + row);
    forget_stale_adjustment();
    if (m_editing_index == row) {
        m_editing_index.reset();
        return true;
    }
    if (m_editing_index && *m_editing_index > row)
        m_editing_index = *m_editing_index - 1;
    return false;
}

void PreviewState::apply_form(const PreviewLineForm &form)
{
    const QString unit = form.unit.trimmed();
    const auto fill = [&](LineItem &item) {
        item.product_name = form.name.trimmed();
        item.unit_price = form.cost;
        item.quantity = form.quantity;
        item.unit = unit.isEmpty() ? DEFAULT_UNIT : unit;
        item.sale_price = form.price;
        item.inventory_mirror_id = form.stock_id;
        item.tax_class = form.tax_class;
    };
    Line replaced;
    Line applied;
    if (const std::optional<int> row = editing_index()) {
        replaced = m_lines[static_cast<std::size_t>(*row)];
        // Every field the form does not show stays: source, detail, shop, margin, rounding, the
        // tax-inclusive mark and the registration number.
        LineItem changed = *replaced;
        fill(changed);
        applied = std::make_shared<const LineItem>(std::move(changed));
        m_lines[static_cast<std::size_t>(*row)] = applied;
        m_editing_index.reset();
    } else {
        LineItem added;
        added.source_url.clear();
        added.margin_rate = 0;
        added.round_unit = 1;
        added.round_mode = QStringLiteral("none");
        fill(added);
        applied = std::make_shared<const LineItem>(std::move(added));
        m_lines.push_back(applied);
    }
    if (m_adjust_pending) {
        m_last_adjust_item = applied;
        m_last_replaced = replaced;
        if (m_pending_mode) {
            m_mode_undo = m_document.tax_rounding;
            set_tax_rounding(*m_pending_mode);
            m_pending_mode.reset();
        } else {
            m_mode_undo.reset();
        }
    }
    forget_stale_adjustment();
}

void PreviewState::drop_pending_adjustment()
{
    m_adjust_pending = false;
    m_adjust_note.clear();
    m_pending_mode.reset();
}

void PreviewState::set_pending_adjustment(const std::optional<TaxRounding> &mode, const QString &note)
{
    m_adjust_pending = true;
    m_pending_mode = mode;
    m_adjust_note = note;
}

PreviewFitOutcome PreviewState::fit_total(std::int64_t target, std::optional<int> selected)
{
    PreviewFitOutcome outcome;
    if (target <= 0) {
        outcome.kind = PreviewFitOutcome::Kind::NotPositive;
        return outcome;
    }
    const std::vector<LineItem> lines = items();
    const TaxRounding &rounding = m_document.tax_rounding;
    const std::optional<AdjustPlan> plan = plan_target(lines, target, rounding, selected);
    if (!plan) {
        outcome.current_total = orvane::current_total(lines, rounding);
        outcome.kind = std::llround(outcome.current_total) == target ? PreviewFitOutcome::Kind::AlreadyThere
                                                                     : PreviewFitOutcome::Kind::NotFound;
        return outcome;
    }
    if (plan->kind == AdjustKind::Mode) {
        m_last_adjust_item.reset();
        m_last_replaced.reset();
        m_mode_undo = rounding;
        set_tax_rounding(plan->mode);
        outcome.kind = PreviewFitOutcome::Kind::ModeSwitched;
        return outcome;
    }

    outcome.price = plan->price;
    if (plan->kind == AdjustKind::Discount) {
        outcome.kind = PreviewFitOutcome::Kind::Discount;
    } else {
        const int row = plan->index.value_or(-1);
        if (row < 0 || row >= static_cast<int>(m_lines.size())) {
            outcome.kind = PreviewFitOutcome::Kind::Nothing;
            return outcome;
        }
        outcome.kind = PreviewFitOutcome::Kind::Raise;
        outcome.row = row;
        const LineItem &raised = *m_lines[static_cast<std::size_t>(row)];
        outcome.note = QStringLiteral("「%1」の単価を %2円 → %3円 に上げます。")
                           .arg(raised.product_name, format_yen(raised.sale_price), format_yen(plan->price));
    }
    const bool mode_differs = plan->mode != rounding;
    if (mode_differs)
        outcome.pending_mode = plan->mode;
    if (mode_differs && plan->mode)
        append_line(
            outcome.note,
            QStringLiteral("消費税の端数処理を「%1」に切り替えます。").arg(rounding_label(plan->mode)));
    if (std::llround(plan->achieved) != target)
        append_line(
            outcome.note,
            QStringLiteral("※%1円ちょうどにはできません（税込み合計は1円刻みでは作れない金額があります）。"
                           "%2円になります。")
                .arg(format_yen(static_cast<double>(target)), format_yen(plan->achieved)));
    return outcome;
}

bool PreviewState::undo_adjustment()
{
    bool cancel_form = false;
    const int row = row_of(m_last_adjust_item);
    if (row >= 0) {
        if (m_last_replaced) {
            m_lines[static_cast<std::size_t>(row)] = m_last_replaced;
            cancel_form = m_editing_index == row;
        } else {
            m_lines.erase(m_lines.begin() + row);
            if (m_editing_index == row)
                cancel_form = true;
            else if (m_editing_index && *m_editing_index > row)
                m_editing_index = *m_editing_index - 1;
        }
        if (cancel_form)
            m_editing_index.reset();
    }
    m_last_adjust_item.reset();
    m_last_replaced.reset();
    if (m_mode_undo) {
        set_tax_rounding(*m_mode_undo);
        m_mode_undo.reset();
    }
    return cancel_form;
}

bool PreviewState::can_undo() const
{
    return row_of(m_last_adjust_item) >= 0 || m_mode_undo.has_value();
}

std::optional<double> PreviewState::current_total() const
{
    try {
        return orvane::current_total(items(), m_document.tax_rounding);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString PreviewState::current_total_text() const
{
    const std::optional<double> total = current_total();
    if (!total)
        return QStringLiteral("今の税込み合計：―");
    QString text = QStringLiteral("今の税込み合計：") + format_yen(*total) + QStringLiteral("円");
    if (m_document.tax_rounding)
        text += QStringLiteral("　（消費税の端数処理：") + rounding_label(m_document.tax_rounding) +
                QStringLiteral("）");
    return text;
}

std::optional<QString> PreviewState::total_preview_text(double price, std::int64_t quantity) const
{
    if (price == 0)
        return std::nullopt;
    const std::optional<int> editing = editing_index();
    std::vector<LineItem> hypothetical = items();
    if (editing) {
        // The edited line keeps its other fields, its tax-inclusive mark included, as the update will.
        LineItem &line = hypothetical[static_cast<std::size_t>(*editing)];
        line.sale_price = price;
        line.quantity = quantity;
    } else {
        LineItem added;
        added.sale_price = price;
        added.quantity = quantity;
        added.tax_included = false;
        hypothetical.push_back(added);
    }
    const TaxRounding mode_after = m_pending_mode ? *m_pending_mode : m_document.tax_rounding;
    double after = 0;
    double now = 0;
    try {
        after = orvane::current_total(hypothetical, mode_after);
        now = orvane::current_total(items(), m_document.tax_rounding);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    QString text = QStringLiteral("この項目を%1すると、税込み合計は %2円（今は %3円）")
                       .arg(editing ? QStringLiteral("更新") : QStringLiteral("追加"), format_yen(after),
                            format_yen(now));
    if (!m_adjust_note.isEmpty())
        text += QLatin1Char('\n') + m_adjust_note;
    return text;
}

} // namespace orvane
