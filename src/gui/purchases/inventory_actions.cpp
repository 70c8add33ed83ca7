#include "purchases/inventory_actions.h"

#include "screens/inventory_page.h"
#include "db/purchases.h"
#include "money/money.h"
#include "text/invoice_number.h"

namespace orvane {

InventoryActions::InventoryActions(ScreenService &screens, PurchaseRefresh refresh, PromptsPtr prompts,
                                   PurchaseDialogs dialogs, QObject *parent)
    : QObject(parent)
    , m_screens(screens)
    , m_refresh(std::move(refresh))
    , m_prompts(prompts ? std::move(prompts) : standard_prompts())
    , m_dialogs(std::move(dialogs))
    , m_today([] { return QDate::currentDate(); })
{
    m_screens.add_screen(
        screen_keys::INVENTORY, [] { return render_inventory_page_shell(); },
        [] { return read_inventory_set_data_script(); });
}

void InventoryActions::redraw(bool dismissed_open)
{
    // The dismissed section open is the rows of this redraw only; the screen's own keep it shut.
    m_screens.refresh_screen(screen_keys::INVENTORY,
                             dismissed_open ? read_inventory_set_data_script(true) : QString());
}

void InventoryActions::on_inventory_refresh_requested()
{
    run_purchase_refresh(m_refresh, *m_prompts, m_screens.dialog_parent(), false, [this] { redraw(); });
}

void InventoryActions::on_inventory_dismiss_requested(int purchase_id)
{
    set_purchase_mirror_dismissed(purchase_id, true);
    redraw(true);
}

void InventoryActions::on_inventory_restore_requested(int purchase_id)
{
    set_purchase_mirror_dismissed(purchase_id, false);
    redraw(true);
}

void InventoryActions::on_inventory_resolve_candidate_requested(int purchase_id, int item_id)
{
    resolve_purchase_match_candidate(purchase_id, item_id);
    redraw();
    m_screens.refresh_screen(screen_keys::SALES);
}

void InventoryActions::on_inventory_dismiss_candidates_requested(int purchase_id)
{
    dismiss_purchase_match_candidates(purchase_id);
    redraw();
}

void InventoryActions::on_inventory_manual_match_requested(int purchase_id)
{
    const std::optional<Purchase> purchase = get_purchase_mirror(purchase_id);
    if (!purchase)
        return;
    const std::optional<SalesLine> line = m_dialogs.choose_sales_line(m_screens.dialog_parent(), *purchase);
    if (!line)
        return;
    set_purchase_mirror_match(purchase->id, line->item_id, line->quote_id, line->product_name,
                              line->customer_name, line->sale_price * static_cast<double>(line->quantity),
                              line->issued_at.value_or(QString()));
    dismiss_purchase_match_candidates(purchase->id);
    redraw();
    m_screens.refresh_screen(screen_keys::SALES);
    // The pairing takes effect at once; the user is told what was paired and where it is undone.
    m_prompts->info(m_screens.dialog_parent(), QStringLiteral("突合しました"),
                    QStringLiteral("仕入れ記録「%1」を、%2 / %3 / %4（%5円・数量 %6）に紐付けました。\n"
                                   "取り消すときは、売上表でこの明細の行の「解除」を押してください。")
                        .arg(purchase->item_name, line->customer_name, line->project_name, line->product_name,
                             format_yen(line->sale_price * static_cast<double>(line->quantity)))
                        .arg(line->quantity));
}

void InventoryActions::on_inventory_manual_open_requested()
{
    show_form(new_manual_form(m_today()));
}

void InventoryActions::on_inventory_manual_edit_open_requested(int purchase_id)
{
    const std::optional<Purchase> purchase = get_purchase_mirror(purchase_id);
    if (!purchase || purchase->source != PURCHASE_SOURCE_MANUAL)
        return;
    show_form(manual_form_of(*purchase));
}

void InventoryActions::on_inventory_manual_form_close_requested()
{
    redraw();
}

std::optional<ManualPurchaseInput> InventoryActions::validated(const QString &form_json)
{
    auto result = validate_manual_purchase_form(form_json);
    if (const QString *error = std::get_if<QString>(&result)) {
        // The form is not redrawn: what the user typed stays.
        m_prompts->warning(m_screens.dialog_parent(), QStringLiteral("入力エラー"), *error);
        return std::nullopt;
    }
    return std::get<ManualPurchaseInput>(std::move(result));
}

void InventoryActions::on_inventory_manual_save_requested(const QString &form_json)
{
    const std::optional<ManualPurchaseInput> in = validated(form_json);
    if (!in)
        return;
    if (in->mirror_id)
        update_manual_purchase_mirror(*in->mirror_id, in->item_name, in->quantity, in->unit_price,
                                      in->purchase_date, in->supplier_name, in->supplier_address,
                                      in->entered_as_exclusive, in->tax_rate);
    else
        add_manual_purchase_mirror(in->item_name, in->quantity, in->unit_price, in->purchase_date,
                                   in->supplier_name, in->supplier_address, in->entered_as_exclusive,
                                   in->tax_rate);
    redraw();
}

void InventoryActions::on_inventory_manual_save_continue_requested(const QString &form_json)
{
    const std::optional<ManualPurchaseInput> in = validated(form_json);
    if (!in)
        return;
    // Always a new purchase: a stack of receipts typed one after another.
    add_manual_purchase_mirror(in->item_name, in->quantity, in->unit_price, in->purchase_date,
                               in->supplier_name, in->supplier_address, in->entered_as_exclusive,
                               in->tax_rate);
    show_form(new_manual_form(m_today()));
}

void InventoryActions::on_inventory_manual_delete_requested(int purchase_id)
{
    if (!m_prompts->ask_yes_no(m_screens.dialog_parent(), QStringLiteral("削除確認"),
                               QStringLiteral("この仕入れ記録を削除しますか？")))
        return;
    delete_manual_purchase_mirror(purchase_id);
    redraw();
    m_screens.refresh_screen(screen_keys::SALES);
}

std::optional<Purchase> InventoryActions::purchase_or_warning(int purchase_id)
{
    std::optional<Purchase> purchase = get_purchase_mirror(purchase_id);
    if (!purchase)
        m_prompts->warning(
            m_screens.dialog_parent(), QStringLiteral("仕入れ記録が見つかりません"),
            QStringLiteral("この仕入れ記録は削除された可能性があります。在庫ページを更新してください。"));
    return purchase;
}

void InventoryActions::on_inventory_shop_search_item_requested(int purchase_id)
{
    if (const auto p = purchase_or_warning(purchase_id))
        shop_search_item(m_screens, p->item_name, purchase_shop(*p));
}

void InventoryActions::on_inventory_shop_search_info_requested(int purchase_id)
{
    if (const auto p = purchase_or_warning(purchase_id))
        shop_search_info(m_screens, purchase_shop(*p), p->item_name);
}

void InventoryActions::on_inventory_shop_invoice_requested(int purchase_id)
{
    const auto p = purchase_or_warning(purchase_id);
    if (!p)
        return;
    const QString own = get_purchase_invoice_numbers().value(p->id);
    const std::int64_t id = p->id;
    if (edit_invoice_number(m_screens, m_dialogs, purchase_shop(*p), own, QStringLiteral("この仕入れだけ"),
                            [id](const QString &number) { set_purchase_invoice_number(id, number); }))
        redraw();
}

void InventoryActions::show_form(const ManualFormValues &values)
{
    m_screens.show_page(screen_keys::INVENTORY, render_inventory_form_html(values));
}

} // namespace orvane
