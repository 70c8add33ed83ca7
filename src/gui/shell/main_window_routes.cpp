// The main window's table of page actions: which controller handles each action of the screens,
// and the shell's own handlers (the start page's shortcut tiles, screens, files and addresses).
#include "shell/main_window.h"

#include "billing/billing_actions.h"
#include "db/database.h"
#include "db/masters.h"
#include "maintenance/backup_dialog.h"
#include "purchases/accounting_export.h"
#include "purchases/inventory_actions.h"
#include "purchases/sales_actions.h"
#include "quotes/document_output.h"
#include "quotes/quote_actions.h"
#include "masters/product_actions.h"
#include "masters/settings_actions.h"
#include "payments/payments_page.h"
#include "shell/page_router.h"
#include "shell/start_page_tab.h"
#include "widgets/dialogs.h"
#include "widgets/prompts.h"
#include "browser/external_browser.h"

#include <QMessageBox>

namespace orvane {

void MainWindow::install_page_routes()
{
    PageRouter &r = *m_page_router;
    // The start page: its shortcut tiles and the screens, files and addresses it opens.
    r.add(QStringLiteral("edit"), this, &MainWindow::on_edit_shortcut_requested);
    r.add(QStringLiteral("delete"), this, &MainWindow::on_delete_shortcut_requested);
    r.add(QStringLiteral("open"), this, &MainWindow::on_open_screen_requested);
    r.add(QStringLiteral("open-url"), this, &MainWindow::on_open_url_in_new_tab_requested);
    r.add(QStringLiteral("open-external"), this, &MainWindow::on_open_external_requested);
    // The quote and invoice lists: the record actions and the document output.
    QuoteActions *q = m_quote_actions;
    r.add(QStringLiteral("quote-edit"), q, &QuoteActions::on_quote_edit_requested);
    r.add(QStringLiteral("quote-duplicate"), q, &QuoteActions::on_quote_duplicate_requested);
    r.add(QStringLiteral("quote-invoice"), q, &QuoteActions::on_quote_invoice_requested);
    r.add(QStringLiteral("quote-invoice-discount"), q, &QuoteActions::on_quote_invoice_discount_requested);
    r.add(QStringLiteral("quote-revert-to-quote"), q, &QuoteActions::on_quote_revert_to_quote_requested);
    r.add(QStringLiteral("quote-clear-tax-included"), q,
          &QuoteActions::on_quote_clear_tax_included_requested);
    r.add(QStringLiteral("quote-mark-sent"), q, &QuoteActions::on_quote_mark_sent_requested);
    r.add(QStringLiteral("quote-mark-unsent"), q, &QuoteActions::on_quote_mark_unsent_requested);
    r.add(QStringLiteral("quote-open-urls"), q, &QuoteActions::on_quote_open_urls_requested);
    r.add(QStringLiteral("quote-delete"), q, &QuoteActions::on_quote_delete_requested);
    r.add(QStringLiteral("quote-delete-bulk"), q, &QuoteActions::on_quote_delete_bulk_requested);
    r.add(QStringLiteral("quote-merge"), q, &QuoteActions::on_quote_merge_requested);
    r.add(QStringLiteral("quote-new"), q, &QuoteActions::on_quote_new_requested);
    r.add(QStringLiteral("quote-new-invoice"), q, &QuoteActions::on_quote_new_invoice_requested);
    DocumentOutput *out = m_document_output;
    r.add(QStringLiteral("quote-pdf-save"), out, &DocumentOutput::on_quote_pdf_requested);
    r.add(QStringLiteral("quote-pdf-open"), out, &DocumentOutput::on_quote_pdf_open_requested);
    r.add(QStringLiteral("quote-pdf-fax"), out, &DocumentOutput::on_quote_pdf_fax_requested);
    r.add(QStringLiteral("quote-pdf-email"), out, &DocumentOutput::on_quote_pdf_email_requested);
    r.add(QStringLiteral("quote-dn-save"), out, &DocumentOutput::on_quote_dn_requested);
    r.add(QStringLiteral("quote-dn-open"), out, &DocumentOutput::on_quote_dn_open_requested);
    r.add(QStringLiteral("quote-dn-fax"), out, &DocumentOutput::on_quote_dn_fax_requested);
    r.add(QStringLiteral("quote-dn-email"), out, &DocumentOutput::on_quote_dn_email_requested);
    // One invoice for a period's delivery notes.
    r.add(QStringLiteral("combined-invoice-open"), m_billing_actions,
          &BillingActions::on_combined_invoice_requested);
    // Payments: the invoice list's badge menu and 「入金管理」.
    PaymentActions *pay = m_payment_actions;
    r.add(QStringLiteral("payment-record"), pay, &PaymentActions::on_payment_record_requested);
    r.add(QStringLiteral("payment-history"), pay, &PaymentActions::on_payment_history_requested);
    r.add(QStringLiteral("payment-remind"), pay, &PaymentActions::on_payment_remind_requested);
    r.add(QStringLiteral("payments-mark-paid"), pay, &PaymentActions::on_payments_mark_paid_requested);
    r.add(QStringLiteral("payments-open"), pay, &PaymentActions::on_payments_open_requested);
    r.add(QStringLiteral("quote-list-reload"), pay, &PaymentActions::on_quote_list_reload_requested);
    // The product master.
    ProductActions *products = m_product_actions;
    r.add(QStringLiteral("product-save"), products, &ProductActions::on_product_save_requested);
    r.add(QStringLiteral("product-delete"), products, &ProductActions::on_product_delete_requested);
    // The settings screen.
    SettingsActions *settings = m_settings_actions;
    r.add(QStringLiteral("settings-save"), settings, &SettingsActions::on_settings_save_requested);
    r.add(QStringLiteral("settings-pick-seal"), settings, &SettingsActions::on_settings_pick_seal_requested);
    r.add(QStringLiteral("settings-clear-seal"), settings,
          &SettingsActions::on_settings_clear_seal_requested);
    r.add(QStringLiteral("settings-pick-backup-dir"), settings,
          &SettingsActions::on_settings_pick_backup_dir_requested);
    r.add(QStringLiteral("settings-reset-backup-dir"), settings,
          &SettingsActions::on_settings_reset_backup_dir_requested);
    r.add(QStringLiteral("settings-detect-dropbox"), settings,
          &SettingsActions::on_settings_detect_dropbox_requested);
    r.add(QStringLiteral("settings-accounting-names"), settings,
          &SettingsActions::on_settings_accounting_names_requested);
    // The sales screen; its CSV export, like the inventory's, asks through the window's prompts.
    const auto export_prompts = [this] {
        AccountingExportPrompts prompts = AccountingExportPrompts::standard();
        prompts.prompts = m_prompts;
        return prompts;
    };
    SalesActions *sales = m_sales_actions;
    r.add(QStringLiteral("sales-refresh"), sales, &SalesActions::on_sales_refresh_requested);
    r.add(QStringLiteral("sales-unmatch"), sales, &SalesActions::on_sales_unmatch_requested);
    r.add(QStringLiteral("sales-shop-open-source"), sales,
          &SalesActions::on_sales_shop_open_source_requested);
    r.add(QStringLiteral("sales-shop-search-item"), sales,
          &SalesActions::on_sales_shop_search_item_requested);
    r.add(QStringLiteral("sales-shop-search-info"), sales,
          &SalesActions::on_sales_shop_search_info_requested);
    r.add(QStringLiteral("sales-shop-invoice"), sales, &SalesActions::on_sales_shop_invoice_requested);
    r.add(QStringLiteral("sales-export-csv"), this, std::function<void()>([this, export_prompts] {
              AccountingExport(this, export_prompts()).on_sales_export_csv_requested();
          }));
    // The inventory screen and the purchases entered by hand.
    InventoryActions *inv = m_inventory_actions;
    r.add(QStringLiteral("inventory-refresh"), inv, &InventoryActions::on_inventory_refresh_requested);
    r.add(QStringLiteral("inventory-dismiss"), inv, &InventoryActions::on_inventory_dismiss_requested);
    r.add(QStringLiteral("inventory-restore"), inv, &InventoryActions::on_inventory_restore_requested);
    r.add(QStringLiteral("inventory-resolve-candidate"), inv,
          &InventoryActions::on_inventory_resolve_candidate_requested);
    r.add(QStringLiteral("inventory-dismiss-candidates"), inv,
          &InventoryActions::on_inventory_dismiss_candidates_requested);
    r.add(QStringLiteral("inventory-manual-match"), inv,
          &InventoryActions::on_inventory_manual_match_requested);
    r.add(QStringLiteral("inventory-manual-open"), inv,
          &InventoryActions::on_inventory_manual_open_requested);
    r.add(QStringLiteral("inventory-manual-edit-open"), inv,
          &InventoryActions::on_inventory_manual_edit_open_requested);
    r.add(QStringLiteral("inventory-manual-form-close"), inv,
          &InventoryActions::on_inventory_manual_form_close_requested);
    r.add(QStringLiteral("inventory-manual-save"), inv,
          &InventoryActions::on_inventory_manual_save_requested);
    r.add(QStringLiteral("inventory-manual-save-continue"), inv,
          &InventoryActions::on_inventory_manual_save_continue_requested);
    r.add(QStringLiteral("inventory-manual-delete"), inv,
          &InventoryActions::on_inventory_manual_delete_requested);
    r.add(QStringLiteral("inventory-shop-search-item"), inv,
          &InventoryActions::on_inventory_shop_search_item_requested);
    r.add(QStringLiteral("inventory-shop-search-info"), inv,
          &InventoryActions::on_inventory_shop_search_info_requested);
    r.add(QStringLiteral("inventory-shop-invoice"), inv,
          &InventoryActions::on_inventory_shop_invoice_requested);
    r.add(QStringLiteral("inventory-export-csv"), this, std::function<void()>([this, export_prompts] {
              AccountingExport(this, export_prompts()).on_inventory_export_csv_requested();
          }));
}

void MainWindow::on_edit_shortcut_requested(int slot)
{
    if (slot < 0 || slot >= SHORTCUT_SLOT_COUNT)
        return;
    const Shortcut stored = list_shortcuts().value(slot);
    ShortcutEditDialog dialog(stored.label, stored.url, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto [label, url] = dialog.get_values();
    // An emptied address keeps the slot as it was rather than deleting it unasked.
    if (!url.isEmpty())
        save_shortcut(slot, label, url);
    show_start_page();
}

void MainWindow::on_delete_shortcut_requested(int slot)
{
    if (slot < 0 || slot >= SHORTCUT_SLOT_COUNT)
        return;
    if (!m_prompts->ask_yes_no(this, QStringLiteral("削除確認"),
                               QStringLiteral("このショートカットを削除しますか？"), QMessageBox::No))
        return;
    delete_shortcut(slot);
    show_start_page();
}

void MainWindow::on_open_screen_requested(const QString &name)
{
    static const QStringList screens = {QUOTES,    INVOICES, CUSTOMERS,           PRODUCTS,
                                        INVENTORY, SETTINGS, PAYMENTS_SCREEN_KEY, ARCHIVE};
    if (screens.contains(name))
        open_screen(name);
    else if (name == QLatin1String("open-file"))
        open_reference_file();
    else if (name == QLatin1String("backup"))
        on_backup_requested();
}

void MainWindow::on_open_url_in_new_tab_requested(const QString &url)
{
    const QUrl target(url.trimmed());
    if (target.isValid() && !target.isEmpty())
        new_tab(target);
}

void MainWindow::on_open_external_requested(const QString &url)
{
    orvane::open_in_default_browser(url);
}

} // namespace orvane
