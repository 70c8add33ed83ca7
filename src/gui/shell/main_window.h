// The application's only top-level window: the tabbed browser on the left, the quote panel on the
// right, the toolbar of the application's screens, and the table that routes every page action.
#pragma once

#include "shell/toolbar_item.h"

#include "payments/payment_actions.h"
#include "quotes/document_output.h"
#include "purchases/inventory_actions.h"
#include "billing/billing_actions.h"
#include "masters/product_actions.h"
#include "widgets/prompts.h"
#include "widgets/screen_service.h"
#include "purchases/purchase_screens.h"
#include "quotes/quote_actions.h"
#include "purchases/sales_actions.h"
#include "masters/settings_actions.h"

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QToolBar;

namespace orvane {

class BrowserView;
class CustomerTabWidget;
class PageRouter;
class QuotePanel;
class Updater;
struct QuotePreviewRequest;

// Typed text in the address field as an address: empty text gives an empty URL; http(s) addresses
// are taken as they are; a host (localhost, an IPv4 address or two or more labels of any script)
// with optional port and path gets "https://"; anything else becomes a web search.
QUrl resolve_address_input(const QString &text);

// A page title as a tab's text: "新しいタブ" when empty, cut after 16 characters with "…".
QString tab_title_text(const QString &title);

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Renders a screen's HTML from the current database state.
    using ScreenRenderer = std::function<QString()>;
    // Asks for a file to open; an empty text when cancelled.
    using FileChooser = std::function<QString(QWidget *parent)>;

    // The screen keys and the toolbar entries that open them.
    static inline const QString HOME = screen_keys::HOME;
    static inline const QString QUOTES = screen_keys::QUOTES;
    static inline const QString INVOICES = screen_keys::INVOICES;
    static inline const QString SALES = screen_keys::SALES;
    static inline const QString ARCHIVE = screen_keys::ARCHIVE;
    static inline const QString INVENTORY = screen_keys::INVENTORY;
    static inline const QString CUSTOMERS = screen_keys::CUSTOMERS;
    static inline const QString PRODUCTS = screen_keys::PRODUCTS;
    static inline const QString SETTINGS = screen_keys::SETTINGS;

    explicit MainWindow(QWidget *parent = nullptr);
    // The boxes and dialogs of the record actions and of the document output given instead of
    // the standard ones (the tests answer them).
    MainWindow(PromptsPtr prompts, DocumentOutputHooks output_hooks = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Tabs. new_tab navigates to the address, or shows the start page without one.
    BrowserView *new_tab(const QUrl &url = {}, const QString &screen_key = {});
    // The registered tab of the screen brought to front, or a new tab registered under the key.
    // The caller sets the freshly rendered HTML into it.
    BrowserView *open_screen_tab(const QString &screen_key);
    // Does nothing for the start-page tab and for the last tab.
    void close_tab(int index);
    // The browser the navigation row acts on.
    // The browser the navigation row acts on: the lookup browser while the customer tab is current.
    BrowserView *current_browser() const;
    // The page that shows a screen, or nullptr while the screen has no tab.
    QWidget *screen_page(const QString &screen_key) const;

    // Screens. A screen whose renderer is installed opens from its toolbar entry and the start
    // page; the others' entries stay disabled.
    void set_screen_renderer(const QString &screen_key, ScreenRenderer renderer);
    // A list screen: its renderer gives the page without rows, this the script that hands the
    // rows to it. The rows follow the page once it has loaded, and a refresh replaces them in place.
    void set_list_screen_data(const QString &screen_key, ScreenRenderer set_data_script);
    // New rows for an open list screen (nothing while it has no tab); rows_script: other rows than
    // the screen's own.
    void refresh_list_screen(const QString &screen_key, const QString &rows_script = {});
    // Only the changed rows for an open list screen (patch_script: the body of a function that hands
    // the page its change and returns true, false while the page cannot take it yet); a tab that
    // went elsewhere gets its list anew with all its rows; nothing while the screen has no tab.
    void patch_list_screen(const QString &screen_key, const QString &patch_script);
    // New rows only while the screen's tab shows its list.
    void update_list_rows(const QString &screen_key);
    // The screen's tab brought to front (a new one when it has none) showing html.
    void show_screen_page(const QString &screen_key, const QString &html);
    bool has_screen(const QString &screen_key) const;
    void open_screen(const QString &screen_key);
    // The theme for the native widgets and, in place, for every open screen of the application
    // (what the user typed or scrolled there stays).
    void apply_theme(const QString &theme, const QString &font_scale_key);
    // The customer tab brought to front with its list refreshed, or built with an empty form.
    void open_customer_tab();
    CustomerTabWidget *customer_tab() const;
    // Where the customer tab's lookup browser starts (the Google home page); an empty address
    // leaves it blank.
    void set_customer_browser_start_url(const QUrl &url) { m_customer_start_url = url; }
    // After a change to quotes or invoices: the open lists are rendered afresh in place.
    void refresh_quote_lists();
    void show_start_page();
    // After the purchase sync that follows start-up: the start page's banner shows the count, and
    // an open sales or inventory screen shows the new rows.
    // sync_notice: the run's word for the start page's banner (empty: none).
    void on_purchases_synced(const QString &sync_notice);

    // Reference files: a PDF in the engine's viewer, a workbook as a page of sheet tabs.
    void open_reference_file();
    void open_reference_file_path(const QString &path);
    void open_pdf_in_tab(const QString &path);
    void set_reference_file_chooser(FileChooser chooser) { m_choose_reference_file = std::move(chooser); }

    // An address in a new tab; nothing for an invalid one.
    void open_url_in_new_tab(const QString &url) { on_open_url_in_new_tab_requested(url); }

    // The address row.
    void go_to_address();
    void open_address_externally();
    void add_current_page_shortcut();

    // A draft left unsaved when the application last closed: offered back with a question; taken
    // into the panel, or removed when declined. Nothing happens when none was kept.
    void offer_kept_draft();

    // The right pane.
    void toggle_right_pane();
    void show_right_pane();
    void hide_right_pane();
    int remembered_right_pane_width() const { return m_last_right_width; }

    // What the start page's banner says about the companion sync (empty: no banner); the start page
    // is drawn again when it changes. Set from the sync at start, renewed by every "↻ 更新".
    void set_purchase_sync_notice(const QString &notice);
    const QString &purchase_sync_notice() const { return m_purchase_sync_notice; }

    // The updater behind "アップデートを確認"; the entry stays disabled while there is none.
    void set_updater(Updater *updater);

    // What runs when the window closes; normally the daily backup with its box.
    void set_close_hook(std::function<void(QWidget *)> hook) { m_close_hook = std::move(hook); }

    // The parts the tests and the screens' handlers work with.
    QTabBar *tab_bar() const { return m_tab_bar; }
    QStackedWidget *page_stack() const { return m_stack; }
    QSplitter *splitter() const { return m_splitter; }
    QLineEdit *address_field() const { return m_address; }
    QPushButton *pane_toggle_button() const { return m_pane_toggle; }
    // Whether the navigation row shows its short labels (the full ones are the tooltips).
    bool nav_row_is_compact() const { return m_nav_compact; }
    QWidget *right_pane() const { return m_right_pane; }
    QuotePanel *quote_panel() const { return m_quote_panel; }
    // What the controllers are given to act on the screens.
    ScreenService &screens() const { return *m_screens; }
    QuoteActions *quote_actions() const { return m_quote_actions; }
    ProductActions *product_actions() const { return m_product_actions; }
    SettingsActions *settings_actions() const { return m_settings_actions; }
    SalesActions *sales_actions() const { return m_sales_actions; }
    InventoryActions *inventory_actions() const { return m_inventory_actions; }
    DocumentOutput *document_output() const { return m_document_output; }
    PaymentActions *payment_actions() const { return m_payment_actions; }
    BillingActions *billing_actions() const { return m_billing_actions; }
    PageRouter *page_router() const { return m_page_router; }
    BrowserView *start_page_view() const;
    ToolbarItem *toolbar_item(const QString &screen_key) const { return m_toolbar_items.value(screen_key); }
    QToolBar *toolbar() const { return m_toolbar; }

    // The window's outer rectangle moved and shrunk as needed to lie inside its screen's available
    // area (title bar included); called once the window manager has framed it.
    void fit_to_screen();
    // Where the window's place is kept between runs.
    static QString window_state_path();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void build_toolbar();
    QWidget *build_browser_pane();
    BrowserView *create_tab(const QString &screen_key);
    BrowserView *create_browser_view();
    void connect_view(BrowserView *view);
    void update_toolbar_active();
    void set_address_from(const QUrl &url);
    int tab_index_of(const QWidget *page) const;

    void on_tab_changed(int index);
    void on_tab_moved(int from, int to);
    void on_view_url_changed(BrowserView *view, const QUrl &url);
    void on_view_title_changed(BrowserView *view, const QString &title);
    void on_open_screen_requested(const QString &name);
    void on_open_url_in_new_tab_requested(const QString &url);
    void on_open_external_requested(const QString &url);
    void on_send_selection_to_field(const QString &field, const QString &text, const QString &source_url);
    void on_edit_shortcut_requested(int slot);
    void on_delete_shortcut_requested(int slot);
    void on_backup_requested();
    void on_update_check_requested();
    void on_preview_requested(const QuotePreviewRequest &request);
    // The table from page action to handler: the shell's own and each screen's controller's.
    void install_page_routes();

    QSplitter *m_splitter = nullptr;
    QTabBar *m_tab_bar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QLineEdit *m_address = nullptr;
    QPushButton *m_pane_toggle = nullptr;
    // The text buttons of the navigation row with their full and short labels. Beside the quote
    // panel the short ones are shown, so that the address keeps a readable width.
    struct NavLabel
    {
        QPushButton *button = nullptr;
        QString full;
        QString compact;
    };
    std::vector<NavLabel> m_nav_labels;
    bool m_nav_compact = false;
    int m_nav_compact_saving = 0; // how much wider the row is with the full labels
    bool m_pane_shown_label = true;
    void set_pane_toggle_label(bool pane_shown);
    void fit_nav_row();
    void set_nav_compact(bool compact);
    void fit_nav_row_to_placed_width();
    QWidget *m_right_pane = nullptr;
    QuotePanel *m_quote_panel = nullptr;
    QToolBar *m_toolbar = nullptr;
    QPointer<BrowserView> m_home_view;
    QString m_purchase_sync_notice;
    QHash<QString, QPointer<QWidget>> m_screen_tabs;
    QHash<QString, ToolbarItem *> m_toolbar_items;
    std::map<QString, ScreenRenderer> m_renderers;
    std::map<QString, ScreenRenderer> m_list_data;
    int m_last_right_width;
    // The window's place: set before it is shown, checked once it is framed, kept when it closes.
    void place_window();
    void keep_window_state() const;
    bool m_fitted_once = false;
    // The window's own area as place_window set it; the layout may widen it when it is first
    // shown (its minimum before then is not the one it has once shown).
    QRect m_placed_rect;
    void restore_placed_size();
    FileChooser m_choose_reference_file;
    QuoteActions *m_quote_actions = nullptr;
    ProductActions *m_product_actions = nullptr;
    BillingActions *m_billing_actions = nullptr;
    SettingsActions *m_settings_actions = nullptr;
    SalesActions *m_sales_actions = nullptr;
    InventoryActions *m_inventory_actions = nullptr;
    DocumentOutput *m_document_output = nullptr;
    PaymentActions *m_payment_actions = nullptr;
    PageRouter *m_page_router = nullptr;
    std::unique_ptr<ScreenService> m_screens;
    QPointer<Updater> m_updater;
    QAction *m_update_action = nullptr;
    std::function<void(QWidget *)> m_close_hook;
    // Kept for the panels built later than the window (the customer form).
    PromptsPtr m_prompts;
    QUrl m_customer_start_url;
};

} // namespace orvane
