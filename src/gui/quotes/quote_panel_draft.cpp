// The quote panel's unsaved draft: its whole state kept in the data folder after every pause in
// typing and at close, and put back when the user takes it at the next start.
#include "quotes/quote_panel.h"

#include "db/quotes.h"
#include "documents/draft_store.h"
#include "quotes/quote_panel_parts.h"
#include "widgets/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QTimer>

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(lc_draft, "quote_panel")

} // namespace

KeptDraft QuotePanel::kept_draft() const
{
    KeptDraft draft;
    const QuoteHeader header = get_header();
    draft.document_type = m_document_type;
    draft.customer_name = m_customer_combo->currentText();
    draft.honorific = header.honorific;
    draft.register_customer = m_register_check->isChecked();
    draft.project_name = m_project_edit->text();
    draft.notes = m_notes_edit->toPlainText();
    draft.date = m_date_edit->date().toString(Qt::ISODate);
    draft.deadline = get_deadline().value_or(QString());
    draft.tax_rounding = m_tax_rounding;
    draft.current_quote_id = m_current_quote_id;
    draft.merged_ids = m_merged_quote_ids;
    draft.last_saved_quote_id = m_last_saved_quote_id;
    KeptProductForm &form = draft.form;
    form.name = m_name_edit->text();
    form.shop_name = m_shop_edit->text();
    form.detail = m_detail_edit->toPlainText();
    form.source_url = m_current_source_url;
    form.cost = m_cost_spin->value();
    form.quantity = m_quantity_spin->value();
    form.unit = m_unit_edit->text();
    form.margin_rate = m_margin_spin->value();
    form.round_unit = m_round_unit_spin->value();
    form.round_mode = m_round_mode_combo->currentData().toString();
    form.tax_included = m_tax_included_check->isChecked();
    form.tax_class = selected_tax_class();
    form.sale_price = m_sale_spin->value();
    form.inventory_mirror_id = m_current_inventory_mirror_id;
    form.invoice_number = m_current_item_invoice_number;
    draft.items = m_items;
    return draft;
}

void QuotePanel::restore_kept_draft(const KeptDraft &draft)
{
    if (m_editing_item_index)
        end_edit();
    set_header(draft.customer_name, draft.project_name, draft.notes, draft.document_type, draft.date,
               draft.honorific.isEmpty() ? QStringLiteral("御中") : draft.honorific);
    if (!draft.deadline.isEmpty())
        set_deadline(draft.deadline);
    set_tax_rounding(draft.tax_rounding.value_or(QString()));
    if (m_register_check->isEnabled())
        m_register_check->setChecked(draft.register_customer);

    // A record deleted since would be saved as an update of nothing.
    m_current_quote_id.reset();
    if (draft.current_quote_id && get_quote(*draft.current_quote_id))
        m_current_quote_id = draft.current_quote_id;
    m_merged_quote_ids.clear();
    for (std::int64_t id : draft.merged_ids)
        if (get_quote(id))
            m_merged_quote_ids.append(id);

    set_items(draft.items);

    const KeptProductForm &form = draft.form;
    m_name_edit->setText(form.name);
    m_shop_edit->setText(form.shop_name);
    m_detail_edit->setPlainText(form.detail);
    set_source_url(form.source_url);
    m_unit_edit->setText(form.unit.isEmpty() ? quote_panel_parts::DEFAULT_UNIT : form.unit);
    m_tax_included_check->setChecked(form.tax_included);
    select_tax_class(form.tax_class);
    m_current_inventory_mirror_id = form.inventory_mirror_id;
    m_current_item_invoice_number = form.invoice_number;
    {
        // The price fields are set as they were left, not recalculated one by one on the way.
        const QSignalBlocker cost_blocker(m_cost_spin);
        const QSignalBlocker margin_blocker(m_margin_spin);
        const QSignalBlocker unit_blocker(m_round_unit_spin);
        const QSignalBlocker mode_blocker(m_round_mode_combo);
        const QSignalBlocker sale_blocker(m_sale_spin);
        m_cost_spin->setValue(form.cost);
        m_quantity_spin->setValue(static_cast<int>(form.quantity));
        m_margin_spin->setValue(form.margin_rate);
        m_round_unit_spin->setValue(static_cast<int>(form.round_unit));
        const int mode_index = m_round_mode_combo->findData(form.round_mode);
        if (mode_index >= 0)
            m_round_mode_combo->setCurrentIndex(mode_index);
        m_sale_spin->setValue(form.sale_price);
    }
    m_choice_before_line.reset();
    m_sale_price_typed = false;
    update_subtotal();
    update_formula(m_sale_spin->value());
}

void QuotePanel::set_keeps_draft(bool keeps)
{
    m_keeps_draft = keeps;
    if (!keeps)
        m_keep_timer->stop();
}

void QuotePanel::schedule_keep()
{
    if (m_keeps_draft && m_keep_timer)
        m_keep_timer->start();
}

void QuotePanel::keep_draft_now()
{
    if (!m_keeps_draft)
        return;
    m_keep_timer->stop();
    try {
        keep_draft(kept_draft());
    } catch (const std::exception &e) {
        qCWarning(lc_draft, "draft not kept: %s", e.what());
    }
}

} // namespace orvane
