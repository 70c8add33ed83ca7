// The preview's line table: reordering, deleting, and the form that adds and edits a line.
#include "quotes/quote_preview_dialog.h"

#include "quotes/quote_preview_parts.h"

#include "db/masters.h"
#include "db/purchases.h"
#include "db/quotes.h"
#include "widgets/dialogs.h"
#include "quotes/document_output.h"
#include "documents/document_output_plan.h"
#include "documents/pdf_writer.h"
#include "documents/quote_email.h"
#include "documents/quote_render.h"
#include "money/total_adjust.h"
#include "quotes/quote_panel.h"
#include "widgets/widgets.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orvane {

using namespace quote_preview_parts;

// ---- reordering and deleting -----------------------------------------------------------------

void QuotePreviewDialog::move_selected(int delta)
{
    const std::optional<int> moved = m_state.move(m_list->currentRow(), delta);
    if (!moved)
        return;
    {
        const QSignalBlocker blocker(m_list);
        m_list->setCurrentRow(*moved);
    }
    lines_changed();
}

void QuotePreviewDialog::delete_line(int row)
{
    if (row < 0 || row >= static_cast<int>(m_state.size()))
        return;
    const QString name = m_state.line(row).product_name;
    if (!m_prompts->ask_yes_no(this, QStringLiteral("削除確認"),
                               quoted(name) + QStringLiteral(" をこの明細から削除しますか？"),
                               QMessageBox::No))
        return;
    if (m_state.remove(row)) {
        end_editing();
        clear_form();
    }
    lines_changed();
}

// ---- the line form ---------------------------------------------------------------------------

void QuotePreviewDialog::on_tax_included_changed(double value)
{
    // Whole yen without tax; no tax-inclusive amount of whole yen lies exactly between two.
    m_price_spin->setValue(round_half_even(value / (1.0 + tax_rate_percent(m_tax_class) / 100.0)));
}

void QuotePreviewDialog::on_product_picked(int index)
{
    const QVariant data = m_product_picker->itemData(index);
    if (!data.isValid())
        return;
    const std::optional<Product> product = get_product(data.toLongLong());
    if (!product) {
        rebuild_product_picker();
        m_prompts->warning(this, QStringLiteral("商品マスタ"),
                           QStringLiteral("選んだ商品は商品マスタから削除されています。"));
        return;
    }
    m_name_edit->setText(product->name);
    m_price_spin->setValue(product->price);
    m_cost_spin->setValue(product->cost);
    m_unit_edit->setText(product->unit.isEmpty() ? QStringLiteral("式") : product->unit);
    {
        const QSignalBlocker blocker(m_stock_picker);
        m_stock_picker->setCurrentIndex(0);
    }
    m_stock_id.reset();
    m_tax_class = product->tax_class;
}

void QuotePreviewDialog::on_stock_picked(int index)
{
    const QVariant data = m_stock_picker->itemData(index);
    if (!data.isValid())
        return;
    const std::int64_t id = data.toLongLong();
    const auto it =
        std::find_if(m_stock.begin(), m_stock.end(), [id](const Purchase &p) { return p.id == id; });
    if (it == m_stock.end())
        return;
    const Purchase &purchase = *it;
    m_name_edit->setText(purchase.item_name);
    const double average_cost = purchase.quantity > 0 ? purchase.total_price / purchase.quantity : 0.0;
    m_cost_spin->setValue(average_cost);
    m_price_spin->setValue(
        calc_sale_price(average_cost, QuotePanel::default_margin_rate(), 1, QStringLiteral("none")));
    const double remaining = std::trunc(purchase.remaining_quantity.value_or(0));
    m_quantity_spin->setValue(
        static_cast<int>(std::clamp(remaining, 1.0, static_cast<double>(MAX_QUANTITY))));
    m_stock_id = purchase.id;
    // A manual purchase of food at 8 % is sold at the reduced rate too.
    m_tax_class =
        tax_class_of_rate(purchase.tax_rate, QDate::fromString(purchase.purchase_date.left(10), Qt::ISODate));
    const QSignalBlocker blocker(m_product_picker);
    m_product_picker->setCurrentIndex(0);
}

void QuotePreviewDialog::load_line(int row)
{
    if (row < 0 || row >= static_cast<int>(m_state.size()))
        return;
    const LineItem &line = m_state.line(row);
    m_name_edit->setText(line.product_name);
    m_quantity_spin->setValue(static_cast<int>(std::clamp<std::int64_t>(line.quantity, 1, MAX_QUANTITY)));
    m_unit_edit->setText(line.unit.isEmpty() ? DEFAULT_UNIT : line.unit);
    {
        const QSignalBlocker blocker(m_tax_in_spin);
        m_tax_in_spin->setValue(0);
    }
    m_state.begin_editing(row);
    m_price_spin->setValue(line.sale_price);
    m_cost_spin->setValue(line.unit_price);
    reset_pickers();
    m_stock_id = line.inventory_mirror_id;
    m_tax_class = line.tax_class;
    m_add_btn->setText(UPDATE_TEXT);
    m_cancel_btn->show();
    m_edit_status->setText(
        quoted(line.product_name) +
        QStringLiteral(" を編集中です。金額・数量などを変更して「この項目を更新」を押してください。"));
    m_edit_status->show();
    update_total_preview();
}

void QuotePreviewDialog::end_editing()
{
    m_state.end_editing();
    m_add_btn->setText(ADD_TEXT);
    m_cancel_btn->hide();
    m_edit_status->hide();
    m_edit_status->clear();
}

void QuotePreviewDialog::clear_form()
{
    m_name_edit->clear();
    m_quantity_spin->setValue(1);
    m_unit_edit->setText(DEFAULT_UNIT);
    {
        const QSignalBlocker blocker(m_tax_in_spin);
        m_tax_in_spin->setValue(0);
    }
    m_price_spin->setValue(0);
    m_cost_spin->setValue(0);
    reset_pickers();
    m_stock_id.reset();
    m_tax_class = TaxClass::Standard;
    m_state.drop_pending_adjustment();
    // Other quotes may have taken stock since the picker was filled.
    rebuild_stock_picker();
    update_total_preview();
}

void QuotePreviewDialog::on_add_clicked()
{
    PreviewLineForm form;
    form.name = m_name_edit->text().trimmed();
    if (form.name.isEmpty()) {
        m_prompts->warning(this, NAME_MISSING_TITLE, NAME_MISSING_TEXT);
        return;
    }
    // A field showing a half-typed number still holds the previous one: nothing is stored from it.
    for (const QString &error : {typed_amount_error(m_quantity_spin, QStringLiteral("数量")),
                                 typed_amount_error(m_cost_spin, QStringLiteral("原価")),
                                 typed_amount_error(m_price_spin, QStringLiteral("金額(税抜)"))}) {
        if (!error.isEmpty()) {
            m_prompts->warning(this, QStringLiteral("入力エラー"), error);
            return;
        }
    }
    form.quantity = static_cast<std::int64_t>(m_quantity_spin->value());
    form.stock_id = m_stock_id;
    form.tax_class = m_tax_class;
    if (m_stock_id) {
        // Read now: other quotes may have taken stock since the picker was filled.
        const std::optional<int> editing = m_state.editing_index();
        const double available = stock_available_for_line(
            *m_stock_id, editing ? &m_state.line(*editing) : nullptr, m_state.records_replaced());
        if (static_cast<double>(form.quantity) > available) {
            m_prompts->warning(this, STOCK_SHORTAGE_TITLE, stock_shortage_message(available));
            return;
        }
    }
    form.cost = m_cost_spin->value();
    form.unit = m_unit_edit->text();
    form.price = m_price_spin->value();

    const int switches = m_state.rounding_switches();
    m_state.apply_form(form);
    end_editing();
    tell_rounding_switches(switches);
    lines_changed();
    clear_form();
}

void QuotePreviewDialog::on_save_product_clicked()
{
    const QString name = m_name_edit->text().trimmed();
    if (name.isEmpty()) {
        m_prompts->warning(this, NAME_MISSING_TITLE, NAME_MISSING_TEXT);
        return;
    }
    const QString unit = m_unit_edit->text().trimmed();
    create_product(name, m_price_spin->value(), m_cost_spin->value(), {},
                   unit.isEmpty() ? DEFAULT_UNIT : unit);
    rebuild_product_picker();
    m_prompts->info(this, QStringLiteral("保存完了"), QStringLiteral("商品マスタに保存しました。"));
}

} // namespace orvane
