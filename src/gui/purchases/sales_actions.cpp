#include "purchases/sales_actions.h"

#include "screens/sales_page.h"
#include "db/purchases.h"
#include "text/invoice_number.h"

namespace orvane {

namespace {

// The line's shop context, or the warning when the line is gone.
std::optional<SalesItemShopContext> line_context(int item_id, Prompts &boxes, QWidget *parent)
{
    std::optional<SalesItemShopContext> context = get_sales_item_shop_context(item_id);
    if (!context)
        boxes.warning(
            parent, QStringLiteral("明細が見つかりません"),
            QStringLiteral("この明細は削除された可能性があります。売上明細ページを更新してください。"));
    return context;
}

QString context_shop(const SalesItemShopContext &c)
{
    return shop_label(c.supplier_name, c.source_url, c.shop_name);
}

} // namespace

SalesActions::SalesActions(ScreenService &screens, PurchaseRefresh refresh, PromptsPtr prompts,
                           PurchaseDialogs dialogs, QObject *parent)
    : QObject(parent)
    , m_screens(screens)
    , m_refresh(std::move(refresh))
    , m_prompts(prompts ? std::move(prompts) : standard_prompts())
    , m_dialogs(std::move(dialogs))
{
    m_screens.add_screen(
        screen_keys::SALES, [] { return render_sales_page_shell(); },
        [] { return read_sales_set_data_script(); });
}

void SalesActions::on_sales_refresh_requested()
{
    run_purchase_refresh(m_refresh, *m_prompts, m_screens.dialog_parent(), true,
                         [this] { m_screens.refresh_screen(screen_keys::SALES); });
}

void SalesActions::on_sales_unmatch_requested(int purchase_id)
{
    QWidget *parent = m_screens.dialog_parent();
    if (!m_prompts->ask_yes_no(parent, QStringLiteral("確認"),
                               QStringLiteral("この突合を解除しますか？\n実仕入額の紐づけが外れ、"
                                              "該当の仕入れ記録は在庫候補一覧に戻ります。")))
        return;
    clear_purchase_mirror_match(purchase_id);
    m_screens.refresh_screen(screen_keys::SALES);
    m_screens.update_rows(screen_keys::INVENTORY);
    m_prompts->info(parent, QStringLiteral("解除完了"),
                    QStringLiteral("突合を解除しました。仕入れ記録は在庫候補一覧に戻りました。"));
}

void SalesActions::on_sales_shop_open_source_requested(int item_id)
{
    const auto c = line_context(item_id, *m_prompts, m_screens.dialog_parent());
    if (c && !shop_host(c->source_url).isEmpty())
        m_screens.open_url_in_new_tab(c->source_url.trimmed());
}

void SalesActions::on_sales_shop_search_item_requested(int item_id)
{
    if (const auto c = line_context(item_id, *m_prompts, m_screens.dialog_parent()))
        shop_search_item(m_screens, c->product_name, context_shop(*c));
}

void SalesActions::on_sales_shop_search_info_requested(int item_id)
{
    if (const auto c = line_context(item_id, *m_prompts, m_screens.dialog_parent()))
        shop_search_info(m_screens, context_shop(*c), c->product_name);
}

void SalesActions::on_sales_shop_invoice_requested(int item_id)
{
    const auto c = line_context(item_id, *m_prompts, m_screens.dialog_parent());
    if (!c)
        return;
    QString own = get_item_invoice_numbers().value(item_id);
    if (own.isEmpty() && c->mirror_id)
        own = get_purchase_invoice_numbers().value(*c->mirror_id);
    const bool saved =
        edit_invoice_number(m_screens, m_dialogs, context_shop(*c), own, QStringLiteral("この商品だけ"),
                            [item_id](const QString &number) { set_item_invoice_number(item_id, number); });
    if (saved)
        m_screens.refresh_screen(screen_keys::SALES);
}

} // namespace orvane
