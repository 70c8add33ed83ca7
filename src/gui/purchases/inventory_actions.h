// The inventory screen's actions: "↻ 更新", dismissing and restoring purchases, settling match
// candidates, the manual match, the purchases entered by hand with their form, and the shop
// lookups with the registration number. Owned by the main window, which routes the page's actions here.
#pragma once

#include "purchases/purchase_screens.h"

#include <QDate>
#include <QObject>

namespace orvane {

class InventoryActions : public QObject
{
    Q_OBJECT
public:
    InventoryActions(ScreenService &screens, PurchaseRefresh refresh, PromptsPtr prompts = standard_prompts(),
                     PurchaseDialogs dialogs = PurchaseDialogs::standard(), QObject *parent = nullptr);

    // The day an empty form starts with (today unless set).
    void set_today(std::function<QDate()> today) { m_today = std::move(today); }

public Q_SLOTS:
    void on_inventory_refresh_requested();
    void on_inventory_dismiss_requested(int purchase_id);
    void on_inventory_restore_requested(int purchase_id);
    void on_inventory_resolve_candidate_requested(int purchase_id, int item_id);
    void on_inventory_dismiss_candidates_requested(int purchase_id);
    void on_inventory_manual_match_requested(int purchase_id);
    void on_inventory_manual_open_requested();
    void on_inventory_manual_edit_open_requested(int purchase_id);
    void on_inventory_manual_form_close_requested();
    void on_inventory_manual_save_requested(const QString &form_json);
    void on_inventory_manual_save_continue_requested(const QString &form_json);
    void on_inventory_manual_delete_requested(int purchase_id);
    void on_inventory_shop_search_item_requested(int purchase_id);
    void on_inventory_shop_search_info_requested(int purchase_id);
    void on_inventory_shop_invoice_requested(int purchase_id);

private:
    std::optional<ManualPurchaseInput> validated(const QString &form_json);
    std::optional<Purchase> purchase_or_warning(int purchase_id);
    void redraw(bool dismissed_open = false);
    // The manual-purchase form in the inventory tab instead of the list.
    void show_form(const ManualFormValues &values);

    ScreenService &m_screens;
    PurchaseRefresh m_refresh;
    PromptsPtr m_prompts;
    PurchaseDialogs m_dialogs;
    std::function<QDate()> m_today;
};

} // namespace orvane
