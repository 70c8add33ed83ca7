// The window's toolbar: the entries of the screens, the backup and the update check.
#include "shell/main_window.h"

#include "payments/payments_page.h"

#include "config/restart.h"

#include "purchases/accounting_export.h"
#include "maintenance/backup_dialog.h"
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

namespace {

QLabel *make_section_label(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("toolbarSectionLabel"));
    return label;
}

} // namespace

void MainWindow::build_toolbar()
{
    m_toolbar = addToolBar(QStringLiteral("操作"));
    m_toolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_toolbar->setMovable(false);

    // Entries of screens whose code is not part of this build stay disabled until a renderer
    // is installed for them.
    const auto add_item = [this](const QString &text, const QString &badge, const QString &key,
                                 std::function<void()> action) {
        auto *item = new ToolbarItem(text, badge);
        m_toolbar->addWidget(item);
        if (!key.isEmpty())
            m_toolbar_items.insert(key, item);
        if (action)
            connect(item, &ToolbarItem::clicked, this, std::move(action));
        else
            item->setEnabled(false);
        return item;
    };
    const auto screen_action = [this](const QString &key) { return [this, key] { open_screen(key); }; };
    const QString plus_badge = QStringLiteral("プラス");

    m_toolbar->addWidget(make_section_label(QStringLiteral("書類")));
    add_item(QStringLiteral("見積一覧"), {}, QUOTES, screen_action(QUOTES));
    add_item(QStringLiteral("請求書一覧"), {}, INVOICES, screen_action(INVOICES));
    add_item(QStringLiteral("入金管理"), {}, PAYMENTS_SCREEN_KEY, screen_action(PAYMENTS_SCREEN_KEY));
    add_item(QStringLiteral("売上表"), plus_badge, SALES, screen_action(SALES));
    add_item(QStringLiteral("在庫"), plus_badge, INVENTORY, screen_action(INVENTORY));
    add_item(QStringLiteral("電子取引の保存"), {}, ARCHIVE, screen_action(ARCHIVE));
    add_item(QStringLiteral("会計CSV一括出力"), plus_badge, {},
             [this] { AccountingExport(this).on_accounting_export_requested(); });
    m_toolbar->addSeparator();
    m_toolbar->addWidget(make_section_label(QStringLiteral("マスタ")));
    // The customer tab is native widgets, not a rendered screen.
    add_item(QStringLiteral("顧客管理"), {}, CUSTOMERS, screen_action(CUSTOMERS));
    add_item(QStringLiteral("商品マスタ"), {}, PRODUCTS, screen_action(PRODUCTS));
    auto *spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The application style sheet paints every plain widget in the window colour; the gap must
    // show the toolbar's own background.
    spacer->setStyleSheet(QStringLiteral("background: transparent;"));
    m_toolbar->addWidget(spacer);
    add_item(QStringLiteral("基本設定"), {}, SETTINGS, screen_action(SETTINGS));

    auto *more = new QMenu(QStringLiteral("その他"), this);
    connect(more->addAction(QStringLiteral("初期設定ウィザード")), &QAction::triggered, this, [this] {
        SetupWizard wizard(this, m_prompts);
        wizard.exec();
    });
    m_update_action = more->addAction(QStringLiteral("アップデートを確認"));
    m_update_action->setEnabled(false);
    connect(m_update_action, &QAction::triggered, this, &MainWindow::on_update_check_requested);
    more->addSeparator();
    connect(more->addAction(QStringLiteral("バックアップ")), &QAction::triggered, this,
            &MainWindow::on_backup_requested);
    m_toolbar->addAction(more->menuAction());
    if (auto *button = qobject_cast<QToolButton *>(m_toolbar->widgetForAction(more->menuAction())))
        button->setPopupMode(QToolButton::InstantPopup);

    for (const QString &key :
         {QUOTES, INVOICES, PAYMENTS_SCREEN_KEY, SALES, INVENTORY, ARCHIVE, PRODUCTS, SETTINGS})
        m_toolbar_items.value(key)->setEnabled(has_screen(key));
}

void MainWindow::update_toolbar_active()
{
    const QWidget *current = m_stack->currentWidget();
    QString current_key;
    for (auto it = m_screen_tabs.cbegin(); it != m_screen_tabs.cend(); ++it) {
        if (current && it.value() == current)
            current_key = it.key();
    }
    for (auto it = m_toolbar_items.cbegin(); it != m_toolbar_items.cend(); ++it)
        it.value()->set_active(it.key() == current_key);
}

void MainWindow::on_backup_requested()
{
    BackupDialog dialog(this, m_prompts);
    dialog.exec();
}

void MainWindow::set_updater(Updater *updater)
{
    m_updater = updater;
    m_update_action->setEnabled(updater != nullptr);
}

void MainWindow::on_update_check_requested()
{
    if (m_updater)
        m_updater->check_for_update_async(this, false);
}

} // namespace orvane
