#include "shell/main_window.h"

#include "config/restart.h"

#include "purchases/accounting_export.h"
#include "maintenance/backup_dialog.h"
#include "browser/browser_view.h"
#include "config/config.h"
#include "masters/customer_panel.h"
#include "masters/customer_tab.h"
#include "shell/home_tab_bar.h"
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
#include "archive/archive_screen.h"
#include "screens/start_page.h"
#include "masters/setup_wizard.h"
#include "shell/start_page_tab.h"
#include "shell/window_screens.h"
#include "text/invoice_number.h"
#include "text/text_length.h"
#include "maintenance/updater.h"
#include "errors.h"
#include "purchases/haverlit_sync.h"
#include "text/url_safety.h"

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

namespace {

constexpr int PREFERRED_WIDTH = 1280;
constexpr int TAB_TITLE_MAX_CHARS = 16;
const QString NEW_TAB_TEXT = QStringLiteral("新しいタブ");
const QString HIDE_PANE_TEXT = QStringLiteral("パネルを格納 ▶");
const QString SHOW_PANE_TEXT = QStringLiteral("◀ パネルを表示");
const QString HIDE_PANE_SHORT = QStringLiteral("格納 ▶");
const QString SHOW_PANE_SHORT = QStringLiteral("◀ 表示");
// Below this the address is too short to read a shop's URL; the row then takes its short labels.
constexpr int READABLE_ADDRESS_WIDTH = 320;

// Calls back whenever the watched widget is resized.
class ResizeWatcher : public QObject
{
public:
    ResizeWatcher(QWidget *watched, std::function<void()> on_resize)
        : QObject(watched)
        , m_on_resize(std::move(on_resize))
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_on_resize();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_on_resize;
};

bool is_web_url(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QPushButton *make_icon_button(const QString &text, int width, int height, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("iconBtn"));
    button->setFixedSize(width, height);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

QUrl resolve_address_input(const QString &text)
{
    const QString input = text.trimmed();
    if (input.isEmpty())
        return {};
    if (input.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        input.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return QUrl(input);
    // \w takes letters and digits of every script, so a Japanese domain counts as a host.
    static const QRegularExpression host_port_path(
        QStringLiteral("^(?:localhost|[0-9]{1,3}(?:\\.[0-9]{1,3}){3}|[\\w-]+(?:\\.[\\w-]+)+)"
                       "(?::[0-9]+)?(?:/.*)?$"),
        QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::DotMatchesEverythingOption);
    const bool has_blank = input.contains(QLatin1Char(' ')) || input.contains(QLatin1Char('\t'));
    if (!has_blank && host_port_path.match(input).hasMatch())
        return QUrl(QStringLiteral("https://") + input);
    return QUrl(google_search_url(input));
}

QString tab_title_text(const QString &title)
{
    if (title.isEmpty())
        return NEW_TAB_TEXT;
    if (char_count(title) <= TAB_TITLE_MAX_CHARS)
        return title;
    return first_chars(title, TAB_TITLE_MAX_CHARS) + QStringLiteral("…");
}

MainWindow::MainWindow(QWidget *parent)
    : MainWindow(standard_prompts(), DocumentOutputHooks::standard(), parent)
{}

MainWindow::MainWindow(PromptsPtr prompts, DocumentOutputHooks output_hooks, QWidget *parent)
    : QMainWindow(parent)
    , m_last_right_width(config::RIGHT_PANE_DEFAULT_WIDTH)
    , m_choose_reference_file(&choose_reference_file)
    , m_close_hook([this](QWidget *parent) { run_daily_backup_on_close(parent, *m_prompts); })
    , m_prompts(prompts ? std::move(prompts) : standard_prompts())
    , m_customer_start_url(QStringLiteral("https://www.google.com/"))
{
    setWindowTitle(config::APP_NAME);
    place_window();

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->addWidget(build_browser_pane());
    m_quote_panel = new QuotePanel(m_splitter, m_prompts);
    m_right_pane = m_quote_panel;
    m_splitter->addWidget(m_right_pane);
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    m_splitter->setSizes(
        {PREFERRED_WIDTH - config::RIGHT_PANE_DEFAULT_WIDTH, config::RIGHT_PANE_DEFAULT_WIDTH});
    setCentralWidget(m_splitter);
    // Dragging the pane shut by hand reads the same as hiding it with the button.
    connect(m_splitter, &QSplitter::splitterMoved, this,
            [this] { set_pane_toggle_label(m_splitter->sizes().value(1) > 0); });

    // The screens' controllers, after the panel they work on. Each adds its screens, rendered
    // afresh from the database whenever they are opened, before the toolbar enables their entries.
    m_screens = std::make_unique<WindowScreens>(*this);
    ScreenService &screens = *m_screens;
    m_product_actions = new ProductActions(screens, m_prompts, this);
    m_billing_actions = new BillingActions(screens, m_prompts, this);
    m_settings_actions =
        new SettingsActions(screens, m_quote_panel, m_prompts, SettingsChoosers::standard(), this);
    // "↻ 更新" renews the start page's word on the sync: gone after a clean run, there after a
    // failure or skipped rows.
    const PurchaseRefresh refresh = [this]() -> RefreshOutcome {
        try {
            const RefreshOutcome outcome = sync_and_match_purchases();
            set_purchase_sync_notice(outcome.unreadable > 0
                                         ? unreadable_rows_text(outcome.unreadable) +
                                               QStringLiteral("（ほかの記録は同期しました）")
                                         : QString());
            return outcome;
        } catch (const std::exception &e) {
            set_purchase_sync_notice(QStringLiteral("同期に失敗しました: ") + error_message(e));
            throw;
        }
    };
    m_sales_actions = new SalesActions(screens, refresh, m_prompts, PurchaseDialogs::standard(), this);
    m_inventory_actions =
        new InventoryActions(screens, refresh, m_prompts, PurchaseDialogs::standard(), this);
    m_quote_actions = new QuoteActions(screens, m_quote_panel, m_prompts, this);
    m_document_output = new DocumentOutput(screens, m_prompts, std::move(output_hooks), this);
    m_payment_actions = new PaymentActions(screens, *m_document_output, m_prompts, {}, this);
    m_page_router = new PageRouter(this);
    install_page_routes();
    new ArchiveScreen(screens, m_page_router, m_prompts, ArchiveDialogs::standard(), this);
    // The preview saves through the panel and goes on with the id this returns.
    m_quote_panel->set_saver([this] { return m_quote_actions->save_draft(); });
    m_quote_panel->set_keeps_draft(true);
    connect(m_quote_panel, &QuotePanel::preview_requested, this, &MainWindow::on_preview_requested);
    connect(m_quote_panel, &QuotePanel::open_pdf_in_app_requested, this, &MainWindow::open_pdf_in_tab);

    build_toolbar();

    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this), &QShortcut::activated, this,
            [this] { new_tab(); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this), &QShortcut::activated, this,
            [this] { close_tab(m_tab_bar->currentIndex()); });

    m_home_view = new_tab({}, HOME);
    const int home_index = tab_index_of(m_home_view);
    m_tab_bar->setTabButton(home_index, QTabBar::LeftSide, nullptr);
    m_tab_bar->setTabButton(home_index, QTabBar::RightSide, nullptr);
    fit_nav_row_to_placed_width();
}

MainWindow::~MainWindow() = default;

QWidget *MainWindow::build_browser_pane()
{
    auto *pane = new QWidget;
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *tab_row = new QHBoxLayout;
    tab_row->setContentsMargins(4, 4, 4, 0);
    tab_row->setSpacing(2);
    m_tab_bar = new HomeTabBar(
        [this](int index) { return m_home_view && m_stack && m_stack->widget(index) == m_home_view.data(); },
        pane);
    m_tab_bar->setTabsClosable(true);
    m_tab_bar->setExpanding(false);
    m_tab_bar->setMovable(true);
    m_tab_bar->setUsesScrollButtons(true);
    tab_row->addWidget(m_tab_bar, 1);
    QPushButton *plus = make_icon_button(QStringLiteral("+"), 36, 34, pane);
    plus->setToolTip(QStringLiteral("新しいタブ (Ctrl+T)"));
    tab_row->addWidget(plus);
    column->addLayout(tab_row);

    auto *nav_row = new QHBoxLayout;
    nav_row->setContentsMargins(4, 4, 4, 4);
    nav_row->setSpacing(4);
    QPushButton *home = make_icon_button(QStringLiteral("⌂"), 42, 38, pane);
    QPushButton *back = make_icon_button(QStringLiteral("←"), 42, 38, pane);
    QPushButton *forward = make_icon_button(QStringLiteral("→"), 42, 38, pane);
    QPushButton *reload = make_icon_button(QStringLiteral("⟳"), 42, 38, pane);
    m_address = new QLineEdit(pane);
    m_address->setFixedHeight(38);
    m_address->setPlaceholderText(QStringLiteral("URLを入力してEnter"));
    m_address->setClearButtonEnabled(true);
    // The row shares the browser pane's width with nine buttons; the address must stay readable.
    m_address->setMinimumWidth(100);
    auto *go = new QPushButton(QStringLiteral("移動"), pane);
    auto *external = new QPushButton(QStringLiteral("外部ブラウザ"), pane);
    auto *add_shortcut = new QPushButton(QStringLiteral("ショートカットに追加"), pane);
    auto *open_file = new QPushButton(QStringLiteral("ファイルを開く"), pane);
    m_pane_toggle = new QPushButton(HIDE_PANE_TEXT, pane);
    for (QWidget *w : {static_cast<QWidget *>(home), static_cast<QWidget *>(back),
                       static_cast<QWidget *>(forward), static_cast<QWidget *>(reload)})
        nav_row->addWidget(w);
    nav_row->addWidget(m_address, 1);
    for (QPushButton *b : {go, external, add_shortcut, open_file, m_pane_toggle}) {
        b->setFixedHeight(38);
        b->setCursor(Qt::PointingHandCursor);
        // Narrower than the application's button padding, so the row fits beside the quote panel.
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 0 8px; }"));
        nav_row->addWidget(b);
    }
    column->addLayout(nav_row);
    m_nav_labels = {{external, external->text(), QStringLiteral("外部")},
                    {add_shortcut, add_shortcut->text(), QStringLiteral("☆追加")},
                    {open_file, open_file->text(), QStringLiteral("ファイル")}};
    for (const NavLabel &label : m_nav_labels)
        label.button->setToolTip(label.full);
    set_pane_toggle_label(true);
    new ResizeWatcher(m_address, [this] { fit_nav_row(); });

    m_stack = new QStackedWidget(pane);
    column->addWidget(m_stack, 1);

    connect(plus, &QPushButton::clicked, this, [this] { new_tab(); });
    connect(home, &QPushButton::clicked, this, &MainWindow::show_start_page);
    connect(back, &QPushButton::clicked, this, [this] {
        if (BrowserView *view = current_browser())
            view->back();
    });
    connect(forward, &QPushButton::clicked, this, [this] {
        if (BrowserView *view = current_browser())
            view->forward();
    });
    connect(reload, &QPushButton::clicked, this, [this] {
        if (BrowserView *view = current_browser())
            view->reload();
    });
    connect(m_address, &QLineEdit::returnPressed, this, &MainWindow::go_to_address);
    connect(go, &QPushButton::clicked, this, &MainWindow::go_to_address);
    connect(external, &QPushButton::clicked, this, &MainWindow::open_address_externally);
    connect(add_shortcut, &QPushButton::clicked, this, &MainWindow::add_current_page_shortcut);
    connect(open_file, &QPushButton::clicked, this, &MainWindow::open_reference_file);
    connect(m_pane_toggle, &QPushButton::clicked, this, &MainWindow::toggle_right_pane);

    connect(m_tab_bar, &QTabBar::currentChanged, this, &MainWindow::on_tab_changed);
    connect(m_tab_bar, &QTabBar::tabMoved, this, &MainWindow::on_tab_moved);
    connect(m_tab_bar, &QTabBar::tabCloseRequested, this, &MainWindow::close_tab);
    return pane;
}

BrowserView *MainWindow::create_browser_view()
{
    auto *view = new BrowserView(nullptr, m_stack);
    view->set_field_menu(quote_panel_field_menu());
    connect_view(view);
    return view;
}

void MainWindow::connect_view(BrowserView *view)
{
    connect(view, &BrowserView::new_tab_requested, this, [this](const QUrl &url) {
        if (!url.isEmpty())
            new_tab(url);
    });
    connect(view, &QWebEngineView::urlChanged, this,
            [this, view](const QUrl &url) { on_view_url_changed(view, url); });
    connect(view, &QWebEngineView::titleChanged, this,
            [this, view](const QString &title) { on_view_title_changed(view, title); });
    connect(
        view, &BrowserView::risky_navigation_requested, this,
        [view](const QString &url, const QString &reason) { confirm_risky_navigation(view, url, reason); });
    connect(view, &BrowserView::send_selection_to_field, this, &MainWindow::on_send_selection_to_field);

    // The router queues every action: it arrives from inside the engine's console callback.
    connect(view, &BrowserView::page_action, m_page_router, &PageRouter::dispatch);
}

BrowserView *MainWindow::create_tab(const QString &screen_key)
{
    BrowserView *view = create_browser_view();
    m_stack->addWidget(view);
    // Registered before the tab becomes current, so the toolbar underline already follows it.
    if (!screen_key.isEmpty())
        m_screen_tabs.insert(screen_key, view);
    const int index = m_tab_bar->addTab(NEW_TAB_TEXT);
    if (m_tab_bar->currentIndex() == index)
        on_tab_changed(index);
    else
        m_tab_bar->setCurrentIndex(index);
    return view;
}

BrowserView *MainWindow::new_tab(const QUrl &url, const QString &screen_key)
{
    BrowserView *view = create_tab(screen_key);
    if (!url.isEmpty())
        view->setUrl(url);
    else
        view->show_screen(build_start_page_html(m_purchase_sync_notice));
    return view;
}

BrowserView *MainWindow::open_screen_tab(const QString &screen_key)
{
    if (QWidget *page = screen_page(screen_key)) {
        m_tab_bar->setCurrentIndex(tab_index_of(page));
        return qobject_cast<BrowserView *>(page);
    }
    return create_tab(screen_key);
}

void MainWindow::close_tab(int index)
{
    if (index < 0 || index >= m_tab_bar->count() || m_tab_bar->count() <= 1)
        return;
    QWidget *page = m_stack->widget(index);
    if (!page || page == m_home_view)
        return;
    if (const auto *customers = qobject_cast<CustomerTabWidget *>(page);
        customers && !customers->customer_panel()->settle_unsaved_changes())
        return;
    for (auto it = m_screen_tabs.begin(); it != m_screen_tabs.end();) {
        if (it.value() == page || it.value().isNull())
            it = m_screen_tabs.erase(it);
        else
            ++it;
    }
    // The page leaves the stack first, so the tab bar's change of current tab finds the stack
    // already in step with it.
    m_stack->removeWidget(page);
    m_tab_bar->removeTab(index);
    m_stack->setCurrentIndex(m_tab_bar->currentIndex());
    // Its signals may still be on their way; it goes once control is back in the event loop.
    page->deleteLater();
}

BrowserView *MainWindow::current_browser() const
{
    if (const auto *customers = qobject_cast<CustomerTabWidget *>(m_stack->currentWidget()))
        return customers->browser();
    return qobject_cast<BrowserView *>(m_stack->currentWidget());
}

BrowserView *MainWindow::start_page_view() const
{
    return m_home_view.data();
}

QWidget *MainWindow::screen_page(const QString &screen_key) const
{
    QWidget *page = m_screen_tabs.value(screen_key).data();
    return page && m_stack->indexOf(page) >= 0 ? page : nullptr;
}

int MainWindow::tab_index_of(const QWidget *page) const
{
    return page ? m_stack->indexOf(const_cast<QWidget *>(page)) : -1;
}

void MainWindow::on_tab_changed(int index)
{
    if (index < 0)
        return;
    if (QWidget *page = m_stack->widget(index))
        m_stack->setCurrentWidget(page);
    const BrowserView *view = current_browser();
    set_address_from(view ? view->url() : QUrl());
    update_toolbar_active();
    // The customer tab has a form of its own where the quote panel would be.
    if (qobject_cast<CustomerTabWidget *>(m_stack->currentWidget()))
        hide_right_pane();
    else
        show_right_pane();
}

void MainWindow::on_tab_moved(int from, int to)
{
    QWidget *page = m_stack->widget(from);
    if (!page)
        return;
    m_stack->removeWidget(page);
    m_stack->insertWidget(to, page);
    m_stack->setCurrentIndex(m_tab_bar->currentIndex());
}

void MainWindow::set_address_from(const QUrl &url)
{
    // Application screens and local files have nothing the user could type or share.
    if (is_web_url(url))
        m_address->setText(url.toString());
    else
        m_address->clear();
}

void MainWindow::on_view_url_changed(BrowserView *view, const QUrl &url)
{
    if (view == current_browser())
        set_address_from(url);
}

void MainWindow::on_view_title_changed(BrowserView *view, const QString &title)
{
    const int index = tab_index_of(view);
    if (index >= 0)
        m_tab_bar->setTabText(index, tab_title_text(title));
}

void MainWindow::go_to_address()
{
    const QString text = m_address->text().trimmed();
    if (text.isEmpty())
        return;
    const QUrl url = resolve_address_input(text);
    // The address check reads the address as typed besides QUrl's form of it (a search is no
    // address the user wrote).
    const bool has_scheme = text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                            text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    const QString typed = has_scheme ? text : QStringLiteral("https://") + text;
    const bool is_search = !has_scheme && host_of(typed) != host_of(url);
    BrowserView *view = current_browser();
    // The start page stays where it is; what the user typed opens beside it.
    if (!view || view == m_home_view)
        view = create_tab(QString());
    if (is_search)
        view->setUrl(url);
    else
        view->open_typed(typed, url);
}

void MainWindow::open_address_externally()
{
    const QString text = m_address->text().trimmed();
    const BrowserView *view = current_browser();
    const QUrl url = !text.isEmpty() ? resolve_address_input(text) : (view ? view->url() : QUrl());
    if (!is_web_url(url)) {
        m_prompts->info(this, QStringLiteral("外部ブラウザで開く"),
                        QStringLiteral("開けるURLがありません。"));
        return;
    }
    orvane::open_in_default_browser(url.toString());
}

void MainWindow::add_current_page_shortcut()
{
    const BrowserView *view = current_browser();
    const std::optional<ShortcutProposal> proposal =
        propose_shortcut(m_address->text(), view ? view->url() : QUrl(), view ? view->title() : QString());
    if (!proposal) {
        m_prompts->info(this, QStringLiteral("ショートカットに追加"),
                        QStringLiteral("追加できるURLがありません。"));
        return;
    }
    const std::optional<int> slot = first_free_shortcut_slot(list_shortcuts());
    if (!slot) {
        m_prompts->info(this, QStringLiteral("追加できません"),
                        QStringLiteral("ショートカットは最大%1個までです。").arg(SHORTCUT_SLOT_COUNT));
        return;
    }
    ShortcutEditDialog dialog(proposal->label, proposal->url, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto [label, url] = dialog.get_values();
    if (url.isEmpty())
        return;
    save_shortcut(*slot, label, url);
    m_prompts->info(this, QStringLiteral("追加完了"), QStringLiteral("ショートカットに追加しました。"));
}

void MainWindow::on_send_selection_to_field(const QString &field, const QString &text,
                                            const QString &source_url)
{
    m_quote_panel->set_field(field, text, source_url);
}

void MainWindow::toggle_right_pane()
{
    if (m_splitter->count() < 2)
        return;
    if (m_splitter->sizes().value(1) > 0)
        hide_right_pane();
    else
        show_right_pane();
}

void MainWindow::set_pane_toggle_label(bool pane_shown)
{
    m_pane_shown_label = pane_shown;
    m_pane_toggle->setToolTip(pane_shown ? HIDE_PANE_TEXT : SHOW_PANE_TEXT);
    if (m_nav_compact)
        m_pane_toggle->setText(pane_shown ? HIDE_PANE_SHORT : SHOW_PANE_SHORT);
    else
        m_pane_toggle->setText(pane_shown ? HIDE_PANE_TEXT : SHOW_PANE_TEXT);
}

void MainWindow::fit_nav_row()
{
    const int address = m_address->width();
    // With the full labels the address would be this wide; the saving is measured at the switch, so
    // the row does not flip back and forth at the border.
    const bool compact = m_nav_compact ? address - m_nav_compact_saving < READABLE_ADDRESS_WIDTH
                                       : address < READABLE_ADDRESS_WIDTH;
    set_nav_compact(compact);
}

void MainWindow::set_nav_compact(bool compact)
{
    if (compact == m_nav_compact)
        return;
    const auto row_width = [this] {
        int width = m_pane_toggle->sizeHint().width();
        for (const NavLabel &label : m_nav_labels)
            width += label.button->sizeHint().width();
        return width;
    };
    const int before = row_width();
    m_nav_compact = compact;
    for (const NavLabel &label : m_nav_labels)
        label.button->setText(compact ? label.compact : label.full);
    set_pane_toggle_label(m_pane_shown_label);
    if (compact)
        m_nav_compact_saving = before - row_width();
}

void MainWindow::hide_right_pane()
{
    if (m_splitter->count() < 2)
        return;
    const QList<int> sizes = m_splitter->sizes();
    if (sizes.value(1) > 0) {
        m_last_right_width = sizes.value(1);
        m_splitter->setSizes({sizes.value(0) + sizes.value(1), 0});
    }
    set_pane_toggle_label(false);
}

void MainWindow::show_right_pane()
{
    if (m_splitter->count() < 2)
        return;
    const QList<int> sizes = m_splitter->sizes();
    if (sizes.value(1) <= 0) {
        const int total = sizes.value(0) + sizes.value(1);
        // Not laid out yet: the sizes given at construction still stand.
        if (total <= 0) {
            set_pane_toggle_label(true);
            return;
        }
        const int remembered = m_last_right_width > 0 ? m_last_right_width : config::RIGHT_PANE_DEFAULT_WIDTH;
        const int right = std::min(remembered, total);
        m_splitter->setSizes({total - right, right});
    }
    set_pane_toggle_label(true);
}

void MainWindow::set_purchase_sync_notice(const QString &notice)
{
    if (notice == m_purchase_sync_notice)
        return;
    m_purchase_sync_notice = notice;
    if (m_home_view)
        m_home_view->show_screen(build_start_page_html(m_purchase_sync_notice));
}

} // namespace orvane
