// What the window offers at start and settles at close: the draft left unsaved last time, the
// draft kept on closing, the daily backup, and no box before the restart a restore asked for.
#include "shell/main_window.h"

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

void MainWindow::offer_kept_draft()
{
    const std::optional<KeptDraft> draft = read_kept_draft();
    if (!draft)
        return;
    // Left by a save that kept the addressee for the next document, or a record opened and not
    // changed: restoring it would only bring back what is stored.
    if (kept_draft_matches_saved(*draft)) {
        remove_kept_draft();
        return;
    }
    const QString what =
        draft->document_type == DOCUMENT_TYPE_INVOICE ? DOCUMENT_TYPE_INVOICE : DOCUMENT_TYPE_QUOTE;
    const QString customer = draft->customer_name.trimmed().isEmpty() ? QStringLiteral("宛先未入力")
                                                                      : draft->customer_name.trimmed();
    const QString text =
        QStringLiteral("前回、保存しないまま終了した%1の下書きがあります（%2、明細%3件）。\n"
                       "この下書きを復元しますか？\n「いいえ」を選ぶと下書きは破棄されます。")
            .arg(what, customer)
            .arg(draft->items.size());
    if (m_prompts->ask_yes_no(this, QStringLiteral("下書きの復元"), text)) {
        guarded(*m_prompts, this, QStringLiteral("下書きの復元"),
                [&] { m_quote_panel->restore_kept_draft(*draft); });
        m_quote_panel->keep_draft_now();
    } else {
        remove_kept_draft();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A half-typed customer is settled first; キャンセル keeps the window open. Not before the
    // restart a restore asked for: the form belongs to the data being replaced.
    if (CustomerTabWidget *customers = customer_tab();
        customers && !should_restart() && !customers->customer_panel()->settle_unsaved_changes()) {
        event->ignore();
        return;
    }
    keep_window_state();
    // What the panel holds is written at once: the pause before the next automatic write may not
    // come any more. Not before a restart for a restore: the records the draft names belong to the
    // data being replaced, and a save of it would overwrite whatever now has those ids.
    if (should_restart()) {
        m_quote_panel->set_keeps_draft(false);
        remove_kept_draft();
    } else {
        m_quote_panel->keep_draft_now();
    }
    // The daily backup must never keep the window from closing. A window closed because a restore
    // asked for a restart holds the data just restored, and a box before the restart would only
    // stand in its way: the pre-restore backup already keeps what was there.
    try {
        if (m_close_hook && !should_restart())
            m_close_hook(this);
    } catch (const std::exception &e) {
        qWarning("daily backup on close: %s", e.what());
    } catch (...) {
        qWarning("daily backup on close failed");
    }
    QMainWindow::closeEvent(event);
}

} // namespace orvane
