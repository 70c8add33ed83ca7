// What the sales and inventory screens' controllers share: the window side they act on, the
// dialogs and boxes they open (replaceable for tests), "↻ 更新" with its report, and the shop
// lookups with the registration-number dialog.
#pragma once

#include "db/records.h"
#include "widgets/prompts.h"
#include "widgets/screen_service.h"
#include "screens/inventory_page.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace orvane {

// What the registration-number dialog is opened with.
struct InvoiceNumberRequest
{
    QString shop;
    QString own_number;
    QString shop_number;
    QString item_label;
    std::function<void(const QString &)> open_url;
};

// What "↻ 更新" found: lines matched in this run, lines left pending, numbers imported.
struct RefreshOutcome
{
    int matched = 0;
    int pending = 0;
    int invoice_imported = 0;
};

// The two screens' own dialogs, replaceable for tests (the boxes go through Prompts).
struct PurchaseDialogs
{
    // InvoiceNumberDialog: (scope, number) when accepted.
    std::function<std::optional<std::pair<QString, QString>>(QWidget *parent, const InvoiceNumberRequest &)>
        edit_invoice_number;
    // ManualMatchDialog: the chosen line when accepted.
    std::function<std::optional<SalesLine>(QWidget *parent, const Purchase &purchase)> choose_sales_line;

    static PurchaseDialogs standard();
};

// The purchase sync followed by the matching; throws when either fails.
using PurchaseRefresh = std::function<RefreshOutcome()>;
// The application's: the companion ledger's sync, then the matching run. A companion that is
// missing or unreadable is no error here: the sync says so in its result, and the matching runs.
RefreshOutcome sync_and_match_purchases();

// The report box's text after "↻ 更新"; pending_hint: the sales screen's pointer to the inventory page.
QString refresh_report_text(const RefreshOutcome &outcome, bool pending_hint);

// The sync, the matching and their report, shared by both screens' "↻ 更新": true when they ran
// (the caller has redrawn its page before the report), false after the error box.
bool run_purchase_refresh(const PurchaseRefresh &refresh, Prompts &prompts, QWidget *parent,
                          bool pending_hint, const std::function<void()> &redraw);

// The web searches of a row's shop menu, opened in a new tab when the query is not empty.
void shop_search_item(ScreenService &screens, const QString &item_name, const QString &shop);
void shop_search_info(ScreenService &screens, const QString &shop, const QString &item_name);

// Runs the registration-number dialog and saves its answer: the shop's number here, the row's own
// through save_own. True when something was saved or deleted (the caller redraws).
bool edit_invoice_number(ScreenService &screens, const PurchaseDialogs &dialogs, const QString &shop,
                         const QString &own_number, const QString &item_label,
                         const std::function<void(const QString &)> &save_own);

} // namespace orvane
