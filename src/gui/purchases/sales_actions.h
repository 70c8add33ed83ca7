// The sales screen's actions: "↻ 更新", undoing a match, and the shop lookups of a line with its
// registration number. Owned by the main window, which routes the page's actions here.
#pragma once

#include "purchases/purchase_screens.h"

#include <QObject>

namespace orvane {

class SalesActions : public QObject
{
    Q_OBJECT
public:
    SalesActions(ScreenService &screens, PurchaseRefresh refresh, PromptsPtr prompts = standard_prompts(),
                 PurchaseDialogs dialogs = PurchaseDialogs::standard(), QObject *parent = nullptr);

public Q_SLOTS:
    void on_sales_refresh_requested();
    void on_sales_unmatch_requested(int purchase_id);
    void on_sales_shop_open_source_requested(int item_id);
    void on_sales_shop_search_item_requested(int item_id);
    void on_sales_shop_search_info_requested(int item_id);
    void on_sales_shop_invoice_requested(int item_id);

private:
    ScreenService &m_screens;
    PurchaseRefresh m_refresh;
    PromptsPtr m_prompts;
    PurchaseDialogs m_dialogs;
};

} // namespace orvane
