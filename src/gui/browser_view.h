// The embedded browser that every tab shows: a thin QWebEngineView over WebPage, with the
// application's context menu and the typed signals of the page bridge.
#pragma once

#include "web_page.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWebEngineView>

class QMenu;
class QMessageBox;
class QWebEngineProfile;

namespace orvane {

// One field item of the context menu: the end of the menu text and the field it fills.
struct FieldMenuEntry
{
    QString suffix;
    QString field;
};

// The fields of the quote panel (ordinary tabs; also the default) and of the customer form.
const QList<FieldMenuEntry> &quote_panel_field_menu();
const QList<FieldMenuEntry> &customer_field_menu();

// What the context menu was opened on.
struct ContextTarget
{
    QString selected_text;
    bool editable = false;
    QString link_url;
};

// The selection as the menu shows it: up to 20 characters, else the first 20 and "…".
QString selection_preview(const QString &text);

class BrowserView : public QWebEngineView
{
    Q_OBJECT
public:
    // Without a profile the view uses the process's shared browser profile.
    explicit BrowserView(QWebEngineProfile *profile = nullptr, QWidget *parent = nullptr);

    // Shows one of the application's generated screens, with the bridge token put in. Every
    // application screen is shown this way, and only application screens are.
    void setHtml(const QString &html);

    // Remembers the address's host as allowed in this view for its lifetime.
    void allow_risky_host(const QString &url);

    // The field items of the context menu; an empty list means the quote panel's fields.
    void set_field_menu(const QList<FieldMenuEntry> &entries);
    const QList<FieldMenuEntry> &field_menu() const;

    // Fills a menu with the items for a target; used by the context menu.
    void populate_context_menu(QMenu *menu, const ContextTarget &target);

    WebPage *web_page() const { return m_page; }

Q_SIGNALS:
    // An address to open in a new tab of the window: pages asking for a new window and
    // "リンクを新しいタブで開く". The link item is disabled while nothing is connected.
    void new_tab_requested(const QUrl &url);
    void send_selection_to_field(const QString &field, const QString &text, const QString &source_url);
    void risky_navigation_requested(const QString &url, const QString &reason);

    // The page bridge. Arguments: id an integer, ids a comma-separated text, json a form's JSON
    // text, url an address, name a screen name.
    void edit_shortcut_requested(int slot);
    void delete_shortcut_requested(int slot);
    void open_screen_requested(const QString &name);
    void open_url_in_new_tab_requested(const QString &url);
    void open_external_requested(const QString &url);
    void quote_edit_requested(int quote_id);
    void quote_duplicate_requested(int quote_id);
    void quote_pdf_requested(int quote_id);
    void quote_pdf_open_requested(int quote_id);
    void quote_pdf_fax_requested(int quote_id);
    void quote_pdf_email_requested(int quote_id);
    void quote_dn_requested(int quote_id);
    void quote_dn_open_requested(int quote_id);
    void quote_dn_fax_requested(int quote_id);
    void quote_dn_email_requested(int quote_id);
    void quote_invoice_requested(int quote_id);
    void quote_invoice_discount_requested(int quote_id);
    void quote_revert_to_quote_requested(int quote_id);
    void quote_clear_tax_included_requested(int quote_id);
    void quote_mark_sent_requested(int quote_id);
    void quote_mark_unsent_requested(int quote_id);
    void quote_open_urls_requested(int quote_id);
    void quote_delete_requested(int quote_id);
    void quote_delete_bulk_requested(const QString &ids);
    void quote_merge_requested(const QString &ids);
    void quote_new_requested();
    void quote_new_invoice_requested();
    void product_save_requested(const QString &json);
    void product_delete_requested(int product_id);
    void settings_save_requested(const QString &json);
    void settings_pick_seal_requested();
    void settings_clear_seal_requested();
    void settings_pick_backup_dir_requested();
    void settings_reset_backup_dir_requested();
    void settings_detect_dropbox_requested();
    void sales_refresh_requested();
    void sales_unmatch_requested(int purchase_id);
    void sales_export_csv_requested();
    void sales_shop_search_item_requested(int sales_line_id);
    void sales_shop_search_info_requested(int sales_line_id);
    void sales_shop_open_source_requested(int sales_line_id);
    void sales_shop_invoice_requested(int sales_line_id);
    void inventory_refresh_requested();
    void inventory_dismiss_requested(int purchase_id);
    void inventory_restore_requested(int purchase_id);
    void inventory_resolve_candidate_requested(int purchase_id, int sales_line_id);
    void inventory_dismiss_candidates_requested(int purchase_id);
    void inventory_manual_match_requested(int purchase_id);
    void inventory_manual_open_requested();
    void inventory_manual_edit_open_requested(int purchase_id);
    void inventory_manual_form_close_requested();
    void inventory_manual_save_requested(const QString &json);
    void inventory_manual_save_continue_requested(const QString &json);
    void inventory_manual_delete_requested(int purchase_id);
    void inventory_export_csv_requested();
    void inventory_shop_search_item_requested(int purchase_id);
    void inventory_shop_search_info_requested(int purchase_id);
    void inventory_shop_invoice_requested(int purchase_id);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void on_bridge_message_received(const QString &action, const QString &argument);
    void add_navigation_items(QMenu *menu);
    ContextTarget read_context_target() const;

    WebPage *m_page = nullptr;
    QList<FieldMenuEntry> m_field_menu;
};

// The question shown when the address check stopped a navigation ("開かない" is the default).
// The caller owns the box.
QMessageBox *make_risky_address_box(QWidget *parent, const QString &url, const QString &reason);

// Asks that question; true only for "それでも開く".
bool ask_open_risky_address(QWidget *parent, const QString &url, const QString &reason);

// The answer to a view's risky_navigation_requested: on "それでも開く" the host is allowed in
// that view and the view goes to the address; otherwise it stays where it was.
void confirm_risky_navigation(BrowserView *view, const QString &url, const QString &reason);

} // namespace orvane
