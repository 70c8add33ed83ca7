// The sales and inventory screens in the window: the start page's banner of pending matches
// opens the inventory screen, the toolbar opens the sales screen, and an action on the inventory
// page reaches its controller and comes back as new data in place; the manual-purchase form takes
// the tab and gives it back to the list.
#include "browser/app_scheme.h"
#include "browser/browser_view.h"
#include "browser/list_screen.h"
#include "shell/main_window.h"
#include "purchase_fixtures.h"
#include "recording_prompts.h"
#include "testutil.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QtTest/QtTest>

using namespace orvane;
using namespace orvane::test;

namespace {

// The limit in milliseconds for each wait on the engine. The waits end as soon as their condition
// holds, so a generous value costs time only when something fails.
constexpr int ENGINE_TIMEOUT_MS = 30000;

// Runs a script in the page and hands back its value as if the call were synchronous.
// runJavaScript() answers later through a callback, so a local event loop runs until the answer
// comes or 10 seconds pass. Without an answer the result is an invalid QVariant, which reads as
// false, 0 or an empty string.
QVariant js(QWebEngineView *view, const QString &code)
{
    QVariant result;
    bool done = false;
    QEventLoop loop;
    view->page()->runJavaScript(code, [&](const QVariant &v) {
        result = v;
        done = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // An answer that is already here must skip the loop: a quit() sent before exec() has no
    // effect, and the wait would last until the timer.
    if (!done)
        loop.exec();
    return result;
}

} // namespace

class TestPurchaseWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One scenario on one window and one database. Each step starts from the state the previous
    // one left, so the steps can't be reordered.
    void banner_toolbar_and_actions()
    {
        // Two purchases but one candidate: the list must show two rows, and the banner must count
        // one.
        const std::int64_t line = invoice_line();
        const std::int64_t purchase = synced_purchase(1, QStringLiteral("SSD 1TB"), 9800);
        synced_purchase(2, QStringLiteral("HDD"), 5000);
        add_purchase_match_candidate(purchase, line, quote_of(line), QStringLiteral("SSD 1TB"),
                                     QStringLiteral("客"), 12000, QStringLiteral("2026-01-10"));

        auto prompts = std::make_shared<RecordingPrompts>();
        MainWindow window(prompts);
        window.set_close_hook({});
        window.resize(1280, 800);
        window.show();
        QVERIFY(window.toolbar_item(MainWindow::SALES)->isEnabled());
        QVERIFY(window.toolbar_item(MainWindow::INVENTORY)->isEnabled());

        BrowserView *home = window.start_page_view();
        // The spy exists before the load is requested, and the wait runs the event loop until the
        // page has a DOM to query.
        QSignalSpy loaded(home, &QWebEngineView::loadFinished);
        window.show_start_page();
        QVERIFY(loaded.wait(ENGINE_TIMEOUT_MS));
        QCOMPARE(js(home, QStringLiteral("document.querySelector('.banner-title').textContent")).toString(),
                 QStringLiteral("確認待ちの突合が 1 件あります"));
        js(home, QStringLiteral("document.querySelector('.banner button').click()"));
        QTRY_VERIFY_WITH_TIMEOUT(window.screen_page(MainWindow::INVENTORY), ENGINE_TIMEOUT_MS);
        auto *inventory = qobject_cast<BrowserView *>(window.screen_page(MainWindow::INVENTORY));
        // The guard on inventoryPage and the double negation give a plain false while the page's
        // object doesn't exist yet, so the check is simply retried.
        QTRY_VERIFY_WITH_TIMEOUT(
            js(inventory, QStringLiteral("!!(window.inventoryPage && window.inventoryPage.loaded)")).toBool(),
            ENGINE_TIMEOUT_MS);
        QCOMPARE(js(inventory,
                    QStringLiteral("document.querySelectorAll('#inventoryTable tbody tr[data-id]').length"))
                     .toInt(),
                 2);
        QCOMPARE(
            js(inventory, QStringLiteral("document.querySelector('.badge.pending').textContent")).toString(),
            QStringLiteral("要確認 (1件候補)"));

        // Choosing the candidate: the handler runs and the list takes new data in place.
        const QUrl list_url = inventory->url();
        // The stamp is read before the click, so any different value afterwards means new data has
        // arrived.
        const double before = js(inventory, QStringLiteral("window.inventoryPage.lastDataAt")).toDouble();
        js(inventory, QStringLiteral("document.querySelector('.badge.pending').click();"
                                     "document.querySelector('#candidateMenu [data-line]').click()"));
        QTRY_VERIFY_WITH_TIMEOUT(
            js(inventory, QStringLiteral("window.inventoryPage.lastDataAt")).toDouble() != before,
            ENGINE_TIMEOUT_MS);
        // An unchanged address shows the list was updated without navigating. The matched purchase
        // then leaves it, taking two rows to one.
        QCOMPARE(inventory->url(), list_url);
        QCOMPARE(get_purchase_mirror(purchase)->matched_item_id, std::optional<std::int64_t>(line));
        QCOMPARE(js(inventory,
                    QStringLiteral("document.querySelectorAll('#inventoryTable tbody tr[data-id]').length"))
                     .toInt(),
                 1);

        // The form takes the tab; "キャンセル" brings the list back.
        js(inventory, QStringLiteral("document.getElementById('manualBtn').click()"));
        QTRY_VERIFY_WITH_TIMEOUT(
            js(inventory, QStringLiteral("!!document.getElementById('manualForm')")).toBool(),
            ENGINE_TIMEOUT_MS);
        QVERIFY(!shows_list_screen(inventory));
        // Saving the form is what returns the tab to the list here. The remaining HDD row and the
        // new purchase make two.
        js(inventory, QStringLiteral("document.getElementById('itemName').value='現金の品';"
                                     "document.getElementById('unitPrice').value='500';"
                                     "document.getElementById('saveBtn').click()"));
        QTRY_VERIFY_WITH_TIMEOUT(
            js(inventory, QStringLiteral("!!(window.inventoryPage && window.inventoryPage.loaded)")).toBool(),
            ENGINE_TIMEOUT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(
            js(inventory,
               QStringLiteral("document.querySelectorAll('#inventoryTable tbody tr[data-id]').length"))
                .toInt(),
            2, ENGINE_TIMEOUT_MS);
        QVERIFY(prompts->all.isEmpty());

        // The toolbar opens the sales screen with the line and its real cost.
        Q_EMIT window.toolbar_item(MainWindow::SALES)->clicked();
        // The page must exist as soon as the signal returns; its content is waited for separately.
        auto *sales = qobject_cast<BrowserView *>(window.screen_page(MainWindow::SALES));
        QVERIFY(sales);
        QTRY_VERIFY_WITH_TIMEOUT(
            js(sales, QStringLiteral("!!(window.salesPage && window.salesPage.loaded)")).toBool(),
            ENGINE_TIMEOUT_MS);
        // The cost is the chosen purchase's 9800, not the 12000 given with the candidate.
        QCOMPARE(js(sales, QStringLiteral("document.querySelector('#salesTable .real-cost').textContent"))
                     .toString(),
                 QStringLiteral("✓ 9,800円"));
    }
};

// The order matters: Qt WebEngine needs custom URL schemes registered before the application
// object exists, and the database must be ready before the test writes to it. The sandbox is
// created first and so destroyed last.
int main(int argc, char **argv)
{
    Sandbox sandbox;
    prepare_web_engine();
    QApplication app(argc, argv);
    init_db();
    TestPurchaseWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_purchase_window.moc"
