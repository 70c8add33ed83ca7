#include "purchases/purchase_screens.h"

#include "db/purchases.h"
#include "purchases/inventory_manual_match_dialog.h"
#include "purchases/haverlit_sync.h"
#include "purchases/sales_matching.h"
#include "purchases/invoice_number_dialog.h"
#include "startup/purchase_refresh.h"
#include "text/invoice_number.h"

#include <exception>
#include <stdexcept>

namespace orvane {

PurchaseDialogs PurchaseDialogs::standard()
{
    PurchaseDialogs prompts;
    prompts.edit_invoice_number =
        [](QWidget *parent, const InvoiceNumberRequest &r) -> std::optional<std::pair<QString, QString>> {
        InvoiceNumberDialog dialog(r.shop, r.own_number, r.shop_number, r.open_url, r.item_label, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.result();
    };
    prompts.choose_sales_line = [](QWidget *parent, const Purchase &purchase) -> std::optional<SalesLine> {
        ManualMatchDialog dialog(purchase, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.selected_item();
    };
    return prompts;
}

RefreshOutcome sync_and_match_purchases()
{
    // Waits for a run already going (the one after start-up) rather than syncing beside it.
    const PurchaseRefreshRun run = sync_and_match_throwing();
    const SyncResult &sync = run.sync;
    const MatchResult &match = run.match;
    RefreshOutcome outcome;
    outcome.matched = match.matched;
    outcome.pending = match.pending;
    outcome.invoice_imported = sync.skipped || sync.error ? 0 : sync.invoice_imported;
    return outcome;
}

QString refresh_report_text(const RefreshOutcome &outcome, bool pending_hint)
{
    QString pending_note;
    if (outcome.pending > 0) {
        pending_note = QStringLiteral("、%1件は候補が複数/不確実なため要確認です").arg(outcome.pending);
        if (pending_hint)
            pending_note += QStringLiteral("（在庫ページで選択してください）");
    }
    QString text = QStringLiteral("Haverlitの仕入れ記録と同期しました。新たに%1件を突合しました%2。")
                       .arg(outcome.matched)
                       .arg(pending_note);
    if (outcome.invoice_imported > 0)
        text += QStringLiteral("取引先の登録番号を%1件取り込みました。").arg(outcome.invoice_imported);
    return text;
}

bool run_purchase_refresh(const PurchaseRefresh &refresh, Prompts &boxes, QWidget *parent, bool pending_hint,
                          const std::function<void()> &redraw)
{
    RefreshOutcome outcome;
    try {
        if (!refresh)
            throw std::runtime_error("no purchase sync in this build");
        outcome = refresh();
    } catch (const std::exception &e) {
        boxes.warning(parent, QStringLiteral("更新エラー"),
                      QStringLiteral("Haverlitとの同期に失敗しました。\n") + QString::fromUtf8(e.what()));
        return false;
    }
    redraw();
    boxes.info(parent, QStringLiteral("更新完了"), refresh_report_text(outcome, pending_hint));
    return true;
}

void shop_search_item(ScreenService &screens, const QString &item_name, const QString &shop)
{
    const QString query = item_search_query(item_name, shop);
    if (!query.isEmpty())
        screens.open_url_in_new_tab(google_search_url(query));
}

void shop_search_info(ScreenService &screens, const QString &shop, const QString &item_name)
{
    const QString query = shop_info_search_query(shop, item_name);
    if (!query.isEmpty())
        screens.open_url_in_new_tab(google_search_url(query));
}

bool edit_invoice_number(ScreenService &screens, const PurchaseDialogs &dialogs, const QString &shop,
                         const QString &own_number, const QString &item_label,
                         const std::function<void(const QString &)> &save_own)
{
    const QString name = shop.trimmed();
    const QString shop_number = name.isEmpty() ? QString() : get_supplier_invoice_numbers().value(name);
    InvoiceNumberRequest request;
    request.shop = name;
    request.own_number = own_number;
    request.shop_number = shop_number;
    request.item_label = item_label;
    request.open_url = [&screens](const QString &url) { screens.open_url_in_new_tab(url); };
    const auto answer = dialogs.edit_invoice_number(screens.dialog_parent(), request);
    if (!answer)
        return false;
    const auto &[scope, number] = *answer;
    const bool shop_scope = scope == SCOPE_SHOP;
    if (number == (shop_scope ? shop_number : own_number))
        return false;
    if (shop_scope)
        set_supplier_invoice_number(name, number);
    else
        save_own(number);
    return true;
}

} // namespace orvane
