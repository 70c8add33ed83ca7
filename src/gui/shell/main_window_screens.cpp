// The screens the window opens: rendered pages, list screens with their rows, the customer tab,
// the quote preview and the reference files.
#include "shell/main_window.h"

#include "config/restart.h"

#include "purchases/accounting_export.h"
#include "maintenance/backup_dialog.h"
#include "browser/app_scheme.h"
#include "browser/browser_view.h"
#include "config/config.h"
#include "masters/customer_panel.h"
#include "masters/customer_tab.h"
#include "db/masters.h"
#include "widgets/dialogs.h"
#include "shell/excel_viewer_tab.h"
#include "browser/list_screen.h"
#include "browser/external_browser.h"
#include "shell/page_router.h"
#include "quotes/quote_panel.h"
#include "quotes/quote_preview_dialog.h"
#include "screens/product_page.h"
#include "screens/settings_page.h"
#include "screens/inventory_page.h"
#include "screens/quote_list_page.h"
#include "screens/sales_page.h"
#include "screens/start_page.h"
#include "screens/web_theme.h"
#include "masters/setup_wizard.h"
#include "shell/start_page_tab.h"
#include "text/invoice_number.h"
#include "text/text_length.h"
#include "maintenance/updater.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

namespace orvane {

CustomerTabWidget *MainWindow::customer_tab() const
{
    return qobject_cast<CustomerTabWidget *>(screen_page(CUSTOMERS));
}

void MainWindow::open_customer_tab()
{
    if (CustomerTabWidget *existing = customer_tab()) {
        m_tab_bar->setCurrentIndex(tab_index_of(existing));
        existing->list_panel()->refresh();
        return;
    }
    auto *list = new CustomerListPanel(m_prompts);
    auto *form = new CustomerPanel(m_prompts);
    connect(list, &CustomerListPanel::customers_changed, m_quote_panel, &QuotePanel::refresh_customers);
    connect(form, &CustomerPanel::customers_changed, m_quote_panel, &QuotePanel::refresh_customers);
    connect(form, &CustomerPanel::combined_invoice_requested, m_billing_actions,
            &BillingActions::on_combined_invoice_for_customer_requested);
    // The lookup browser fills the customer form, not the quote panel.
    BrowserView *browser = create_browser_view();
    browser->set_field_menu(customer_field_menu());
    disconnect(browser, &BrowserView::send_selection_to_field, this, nullptr);
    connect(browser, &BrowserView::send_selection_to_field, form, &CustomerPanel::set_field);
    if (!m_customer_start_url.isEmpty())
        browser->setUrl(m_customer_start_url);
    // The tab wires the list to the form, the form's saves to the list and its searches to the browser.
    auto *tab = new CustomerTabWidget(browser, list, form, m_stack);
    m_stack->addWidget(tab);
    m_screen_tabs.insert(CUSTOMERS, tab);
    const int index = m_tab_bar->addTab(QStringLiteral("顧客管理"));
    if (m_tab_bar->currentIndex() == index)
        on_tab_changed(index);
    else
        m_tab_bar->setCurrentIndex(index);
}

void MainWindow::set_screen_renderer(const QString &screen_key, ScreenRenderer renderer)
{
    const bool present = bool(renderer);
    if (present)
        m_renderers[screen_key] = std::move(renderer);
    else
        m_renderers.erase(screen_key);
    if (ToolbarItem *item = m_toolbar_items.value(screen_key); item && screen_key != CUSTOMERS)
        item->setEnabled(present);
}

bool MainWindow::has_screen(const QString &screen_key) const
{
    return m_renderers.count(screen_key) > 0;
}

void MainWindow::open_screen(const QString &screen_key)
{
    if (screen_key == HOME) {
        show_start_page();
        return;
    }
    if (screen_key == CUSTOMERS) {
        open_customer_tab();
        return;
    }
    const auto it = m_renderers.find(screen_key);
    if (it == m_renderers.end())
        return;
    // Rendered before the tab is chosen: a failing screen leaves no empty tab behind.
    const QString html = it->second();
    const auto data = m_list_data.find(screen_key);
    if (data != m_list_data.end()) {
        const QString script = data->second();
        if (BrowserView *view = open_screen_tab(screen_key))
            show_list_screen(view, html, script);
        return;
    }
    if (BrowserView *view = open_screen_tab(screen_key))
        view->show_screen(html);
}

void MainWindow::apply_theme(const QString &theme, const QString &font_scale_key)
{
    apply_app_theme(theme, font_scale_key);
    const QString script = theme_update_script(theme, font_scale_key);
    for (int i = 0; i < m_stack->count(); ++i) {
        auto *view = qobject_cast<BrowserView *>(m_stack->widget(i));
        // Web pages keep their own look; only the application's screens take the theme.
        if (view && is_app_url(view->url()))
            view->page()->runJavaScript(script);
    }
}

void MainWindow::set_list_screen_data(const QString &screen_key, ScreenRenderer set_data_script)
{
    if (set_data_script)
        m_list_data[screen_key] = std::move(set_data_script);
    else
        m_list_data.erase(screen_key);
}

void MainWindow::refresh_list_screen(const QString &screen_key, const QString &rows_script)
{
    const auto data = m_list_data.find(screen_key);
    const auto page = m_renderers.find(screen_key);
    auto *view = qobject_cast<BrowserView *>(screen_page(screen_key));
    if (data == m_list_data.end() || page == m_renderers.end() || !view)
        return;
    const QString rows = rows_script.isEmpty() ? data->second() : rows_script;
    if (shows_list_screen(view))
        update_list_screen(view, rows);
    else // the tab went elsewhere (a link, the history): the list anew, in place
        show_list_screen(view, page->second(), rows);
}

void MainWindow::patch_list_screen(const QString &screen_key, const QString &patch_script)
{
    auto *view = qobject_cast<BrowserView *>(screen_page(screen_key));
    if (!view)
        return;
    if (shows_list_screen(view))
        orvane::patch_list_screen(view, patch_script);
    else
        refresh_list_screen(screen_key);
}

void MainWindow::update_list_rows(const QString &screen_key)
{
    const auto data = m_list_data.find(screen_key);
    auto *view = qobject_cast<BrowserView *>(screen_page(screen_key));
    if (data != m_list_data.end() && view && shows_list_screen(view))
        update_list_screen(view, data->second());
}

void MainWindow::refresh_quote_lists()
{
    refresh_list_screen(QUOTES);
    refresh_list_screen(INVOICES);
}

void MainWindow::show_screen_page(const QString &screen_key, const QString &html)
{
    if (BrowserView *view = open_screen_tab(screen_key))
        view->show_screen(html);
}

void MainWindow::show_start_page()
{
    const QString html = build_start_page_html(m_purchase_sync_notice);
    if (m_home_view) {
        m_tab_bar->setCurrentIndex(tab_index_of(m_home_view));
        m_home_view->show_screen(html);
    } else if (BrowserView *view = current_browser()) {
        view->show_screen(html);
    }
}

void MainWindow::on_purchases_synced(const QString &sync_notice)
{
    m_purchase_sync_notice = sync_notice;
    // Only while the home tab shows the start page: a shop page opened there stays.
    if (m_home_view && m_home_view->url().scheme() == APP_SCHEME)
        m_home_view->show_screen(build_start_page_html(m_purchase_sync_notice));
    refresh_list_screen(SALES);
    refresh_list_screen(INVENTORY);
}

void MainWindow::on_preview_requested(const QuotePreviewRequest &request)
{
    open_quote_preview(m_quote_panel, request);
}

void MainWindow::open_reference_file()
{
    const QString path = m_choose_reference_file ? m_choose_reference_file(this) : QString();
    if (!path.isEmpty())
        open_reference_file_path(path);
}

void MainWindow::open_reference_file_path(const QString &path)
{
    const ReferenceFile file = load_reference_file(path);
    if (const auto *pdf = std::get_if<PdfFile>(&file)) {
        open_pdf_in_tab(pdf->path);
    } else if (const auto *page = std::get_if<WorkbookPage>(&file)) {
        BrowserView *view = create_tab({});
        view->show_screen(page->html);
        m_tab_bar->setTabText(tab_index_of(view), page->tab_text);
    } else if (const auto *error = std::get_if<ReferenceFileError>(&file)) {
        m_prompts->warning(this, error->title, error->text);
    }
}

void MainWindow::open_pdf_in_tab(const QString &path)
{
    new_tab(QUrl::fromLocalFile(path));
}

} // namespace orvane
