// The purchase side end to end in the real browser engine: a companion ledger and two invoiced
// quotes, the start-up sync and matching as the application runs them, then the sales and inventory
// screens and the user's steps on them (choosing a candidate, dismissing a purchase, a purchase
// entered through the form), each checked on the pages and in the database.
#include "browser/browser_view.h"
#include "shell/main_window.h"
#include "purchase_fixtures.h"
#include "purchases/haverlit_sync.h"
#include "purchases/sales_matching.h"
#include "recording_prompts.h"
#include "run_script.h"
#include "testutil.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QtTest/QtTest>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace orvane;
using namespace orvane::test;

namespace {

// The limit for each retried check on a page; a check that succeeds earlier moves on at once.
constexpr int ENGINE_TIMEOUT_MS = 30000;

// The companion's own tables, as far as the sync reads them.
void write_companion(const QString &path)
{
    // SQLite creates a missing database file but not its folders, so the path has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE whitelist (id INTEGER PRIMARY KEY, display_name TEXT, address TEXT, "
            "invoice_number TEXT, created_at TEXT)");
    // The rows inserted below leave out is_cancelled and mail_id, so each purchase counts as not
    // cancelled and has no mail id. whitelist_id refers to whitelist.id, which supplies the shop.
    db.exec("CREATE TABLE purchases (id INTEGER PRIMARY KEY, whitelist_id INTEGER, item_name TEXT, "
            "quantity REAL, unit_price REAL, total_price REAL, purchase_date TEXT, "
            "is_cancelled INTEGER NOT NULL DEFAULT 0, mail_id TEXT)");
    // The first two display names are spelled exactly like the shop names on the two quotes in the
    // test; the third belongs to no quote. Two shops have a NULL invoice number, so the sync also
    // meets that case.
    db.exec("INSERT INTO whitelist (id, display_name, address, invoice_number) VALUES "
            "(1, 'ヨドバシ.com', 'order@yodobashi.com', 'T1234567890123'), "
            "(2, 'Amazon.co.jp', 'auto-confirm@amazon.co.jp', NULL), "
            "(3, 'モノタロウ', 'info@monotaro.com', NULL)");
    // 1: the SSD line's own purchase (same shop, a day earlier, same name, 20 yen apart).
    // 2 and 3: both near the router line at the same shop, so neither is certain.
    // 4: a shop no line was bought at.
    db.exec("INSERT INTO purchases (id, whitelist_id, item_name, quantity, unit_price, total_price, "
            "purchase_date) VALUES "
            "(1, 1, 'SSD 1TB', 1, 11980, 11980, '2026-01-09 10:00:00'), "
            "(2, 2, '無線LANルーター', 1, 8980, 8980, '2026-01-18 12:00:00'), "
            "(3, 2, '無線LANルーター 中継機セット', 1, 9200, 9200, '2026-01-17 08:30:00'), "
            "(4, 3, '結束バンド', 1, 700, 700, '2026-01-12 15:00:00')");
}

// Translates a purchase id of the companion ledger into the id of its row in the application's own
// database. The source is part of the condition because a source id identifies a purchase only
// within its source. A missing row gives 0, which the caller's truth check turns into a failure.
std::int64_t mirror_of(std::int64_t source_id)
{
    SQLite::Database db = get_connection();
    SQLite::Statement st(
        db, "SELECT id FROM purchase_mirror WHERE source = 'haverlit' AND source_purchase_id = ?");
    st.bind(1, static_cast<int64_t>(source_id));
    return st.executeStep() ? st.getColumn(0).getInt64() : 0;
}

// Candidate rows as "purchase:line", in id order.
QStringList candidate_pairs()
{
    // Sorting in the query makes the result independent of the order in which the matching wrote
    // its rows, so a plain list comparison is enough.
    SQLite::Database db = get_connection();
    SQLite::Statement st(
        db, "SELECT mirror_id, item_id FROM purchase_match_candidates ORDER BY mirror_id, item_id");
    QStringList pairs;
    while (st.executeStep())
        pairs << QStringLiteral("%1:%2").arg(st.getColumn(0).getInt64()).arg(st.getColumn(1).getInt64());
    return pairs;
}

// Row ids are compared as text, because the page scripts join them into strings.
QString id_text(std::int64_t id)
{
    return QString::number(id);
}

// What the sales page shows per row: "line id|product|real cost cell", in id order.
const char SALES_ROWS[] =
    "Array.from(document.querySelectorAll('#salesTable tbody tr[data-id]'))"
    ".sort(function (a, b) { return a.dataset.id - b.dataset.id; })"
    ".map(function (tr) {"
    "  var real = tr.cells[6].querySelector('.real-cost');"
    "  return tr.dataset.id + '|' + tr.cells[3].querySelector('.main-line').textContent + '|' +"
    "    (real ? real.textContent : tr.cells[6].textContent);"
    "})";

// What the inventory list shows per row: "purchase id|item|manual tag|candidate badge|amount", in id order.
QString inventory_rows_script(const QString &table)
{
    // The table id is a parameter because the open list and the dismissed list are read with the
    // same script, so both tables must keep the same cell layout. Subtracting the ids compares
    // them as numbers, so 10 sorts after 9. A missing tag or badge leaves its field empty instead
    // of dropping it, as in "4|結束バンド|||700円".
    return QStringLiteral(
               "Array.from(document.querySelectorAll('#%1 tbody tr[data-id]'))"
               ".sort(function (a, b) { return a.dataset.id - b.dataset.id; })"
               ".map(function (tr) {"
               "  var item = tr.cells[1], badge = item.querySelector('.badge.pending'),"
               "      manual = item.querySelector('.tag.manual');"
               "  return tr.dataset.id + '|' + item.querySelector('.main-line span').textContent + '|' +"
               "    (manual ? manual.textContent : '') + '|' + (badge ? badge.textContent : '') + '|' +"
               "    tr.cells[4].querySelector('.main-line').textContent;"
               "})")
        .arg(table);
}

// The script's array arrives as a list of variants and is converted to strings. If the script
// fails, the list is empty and a comparison with expected rows fails.
QStringList inventory_rows(BrowserView *view)
{
    return run_script(view, inventory_rows_script(QStringLiteral("inventoryTable"))).toStringList();
}

// Builds the expected text of one row in the field order of inventory_rows_script(). Empty parts
// still get their separators, so a row without tag and badge has three bars in a row before the
// amount. Change the two together.
QString inventory_row(std::int64_t id, const QString &item, const QString &badge, const QString &amount,
                      bool manual = false)
{
    return QStringList{id_text(id), item, manual ? QStringLiteral("手動") : QString(), badge, amount}.join(
        QLatin1Char('|'));
}

// Reads the page's stamp for its latest data, or 0 when the page object or the stamp is absent.
// Callers read it before an action and then wait for a different value; it tells that data
// arrived, not what the data is.
double last_data_at(BrowserView *view, const char *page)
{
    return run_script(view,
                      QStringLiteral("window.%1 ? window.%1.lastDataAt || 0 : 0").arg(QLatin1String(page)))
        .toDouble();
}

// True once the named page object exists and reports itself loaded. It is false while another
// page, such as the form, occupies the view, so it also serves to detect the list's return.
bool page_loaded(BrowserView *view, const char *page)
{
    return run_script(view, QStringLiteral("!!(window.%1 && window.%1.loaded)").arg(QLatin1String(page)))
        .toBool();
}

// The candidate menu of one purchase's badge, opened as the user does: "line id|label" per entry.
QStringList open_candidate_menu(BrowserView *view, std::int64_t purchase)
{
    // The click and the reading share one script, so the menu has to be filled by the time the
    // click handler returns. The last expression is the script's result. The menu stays open
    // afterwards, and the test relies on that when it picks an entry.
    return run_script(view,
                      QStringLiteral("document.querySelector('#inventoryTable tr[data-id=\"%1\"] "
                                     ".badge.pending').click();"
                                     "Array.from(document.querySelectorAll('#candidateMenu [data-line]'))"
                                     ".map(function (b) { return b.dataset.line + '|' + b.textContent; })")
                          .arg(purchase))
        .toStringList();
}

} // namespace

class TestPurchasesEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The phases share one database and one window, and each expects what the previous one left
    // behind: the match changes the lists, the dismissal shortens them, and the form adds to them.
    // A new step in the middle changes the rows expected after it.
    void sync_match_and_settle_on_the_screens()
    {
        // --- The data: two invoiced quotes and the companion ledger ---------------------------------
        LineFields ssd;
        ssd.customer = QStringLiteral("山田商店");
        ssd.project = QStringLiteral("事務所PC増設");
        ssd.issued_at = QStringLiteral("2026-01-10T09:00:00");
        ssd.product = QStringLiteral("SSD 1TB");
        ssd.unit_price = 12000;
        ssd.sale_price = 15000;
        ssd.source_url = QStringLiteral("https://www.yodobashi.com/product/100000001234/");
        ssd.shop_name = QStringLiteral("ヨドバシ.com");
        const std::int64_t ssd_line = invoice_line(ssd);

        // The router line costs 9000 and is dated 20 January. The ledger has one purchase for 8980
        // two days earlier and one for 9200 three days earlier, which leaves the matching with two
        // contenders for one line.
        LineFields router;
        router.customer = QStringLiteral("佐藤工務店");
        router.project = QStringLiteral("無線LAN工事");
        router.issued_at = QStringLiteral("2026-01-20T09:00:00");
        router.product = QStringLiteral("無線LANルーター");
        router.unit_price = 9000;
        router.sale_price = 11000;
        router.source_url = QStringLiteral("https://www.amazon.co.jp/dp/B0TESTROUTER");
        router.shop_name = QStringLiteral("Amazon.co.jp");
        const std::int64_t router_line = invoice_line(router);

        // With an empty variable the path below would be relative, and the ledger would be written
        // under the working directory. The ledger must be in place before the sync runs.
        const QString app_data = qEnvironmentVariable("APPDATA");
        QVERIFY(!app_data.isEmpty());
        write_companion(QDir(app_data).filePath(HAVERLIT_APP_NAME + QLatin1Char('/') + HAVERLIT_DB_FILENAME));

        // --- Start-up: the sync, then the matching, before the window (as the application does) ----
        const SyncResult synced = sync_purchases();
        // A skipped run and a failed run are reported separately, so both are ruled out before the
        // count, which is one for each of the four ledger rows.
        QVERIFY(!synced.skipped);
        QVERIFY2(!synced.error, qPrintable(synced.error.value_or(QString())));
        QCOMPARE(synced.synced, 4);
        const MatchResult matched = match_sales();
        // The SSD line is matched outright. The pending figure counts lines, not candidates: the
        // router line has two candidate rows but adds just 1.
        QCOMPARE(matched.matched, 1);
        QCOMPARE(matched.pending, 1);

        const std::int64_t ssd_buy = mirror_of(1), router_buy = mirror_of(2), kit_buy = mirror_of(3),
                           ties_buy = mirror_of(4);
        // mirror_of() gives 0 for a missing row, so this one check covers all four purchases
        // before their ids are used.
        QVERIFY(ssd_buy && router_buy && kit_buy && ties_buy);
        QCOMPARE(get_purchase_mirror(ssd_buy)->matched_item_id, std::optional<std::int64_t>(ssd_line));
        QCOMPARE(get_purchase_mirror(router_buy)->matched_item_id, std::nullopt);
        QCOMPARE(candidate_pairs(), (QStringList{QStringLiteral("%1:%2").arg(router_buy).arg(router_line),
                                                 QStringLiteral("%1:%2").arg(kit_buy).arg(router_line)}));

        // The test keeps its own share of the prompts object, so it can look at what the window
        // recorded there.
        auto prompts = std::make_shared<RecordingPrompts>();
        MainWindow window(prompts);
        window.set_close_hook({});
        window.resize(1280, 800);
        window.show();

        // --- The sales screen: ✓ and the real cost on the certain line, nothing yet on the other ---
        window.open_screen(MainWindow::SALES);
        auto *sales = qobject_cast<BrowserView *>(window.screen_page(MainWindow::SALES));
        QVERIFY(sales);
        QTRY_VERIFY_WITH_TIMEOUT(page_loaded(sales, "salesPage"), ENGINE_TIMEOUT_MS);
        // Candidates alone give a line no real cost, so the router row still shows a dash.
        QCOMPARE(run_script(sales, QLatin1String(SALES_ROWS)).toStringList(),
                 (QStringList{id_text(ssd_line) + QStringLiteral("|SSD 1TB|✓ 11,980円"),
                              id_text(router_line) + QStringLiteral("|無線LANルーター|—")}));

        // --- The inventory screen: the doubtful line's two candidates, the unrelated purchase ---------
        window.open_screen(MainWindow::INVENTORY);
        auto *inventory = qobject_cast<BrowserView *>(window.screen_page(MainWindow::INVENTORY));
        QVERIFY(inventory);
        QTRY_VERIFY_WITH_TIMEOUT(page_loaded(inventory, "inventoryPage"), ENGINE_TIMEOUT_MS);
        const QString one_candidate = QStringLiteral("要確認 (1件候補)");
        // The SSD purchase is absent because it already belongs to a line. The router and the kit
        // each have one candidate, the same line, and the cable ties have none and so no badge.
        QCOMPARE(inventory_rows(inventory),
                 (QStringList{
                     inventory_row(router_buy, QStringLiteral("無線LANルーター"), one_candidate,
                                   QStringLiteral("8,980円")),
                     inventory_row(kit_buy, QStringLiteral("無線LANルーター 中継機セット"), one_candidate,
                                   QStringLiteral("9,200円")),
                     inventory_row(ties_buy, QStringLiteral("結束バンド"), {}, QStringLiteral("700円"))}));
        QCOMPARE(
            run_script(inventory, QStringLiteral("document.getElementById('pendingBanner').hidden")).toBool(),
            false);
        // The banner counts purchases waiting for a decision, so it says 2 where the matching
        // reported 1 pending line.
        QCOMPARE(run_script(inventory, QStringLiteral("document.getElementById('pendingTitle').textContent"))
                     .toString(),
                 QStringLiteral("⚠ 確認待ちの突合が 2 件あります"));
        // The entry names the customer, the product and the line's sale price of 11,000, not its
        // unit price of 9,000.
        const QString router_label =
            id_text(router_line) + QStringLiteral("|佐藤工務店 / 無線LANルーター / 11,000円");
        QCOMPARE(open_candidate_menu(inventory, kit_buy), QStringList{router_label});
        // The router's menu is opened last on purpose: it is the one left open, and the click
        // below picks from it. With these two checks swapped, the kit would be matched instead.
        QCOMPARE(open_candidate_menu(inventory, router_buy), QStringList{router_label});

        // --- Choosing the candidate in the open menu: the router purchase is the line's ---------------
        double inventory_at = last_data_at(inventory, "inventoryPage");
        // Both stamps are taken before the click, because the choice is expected to refresh both
        // screens.
        const double sales_at = last_data_at(sales, "salesPage");
        run_script(inventory,
                   QStringLiteral("document.querySelector('#candidateMenu [data-line=\"%1\"]').click()")
                       .arg(router_line));
        QTRY_VERIFY_WITH_TIMEOUT(last_data_at(inventory, "inventoryPage") != inventory_at, ENGINE_TIMEOUT_MS);
        // The database is read after the page has received new data, by which time the choice has
        // been carried out.
        const std::optional<Purchase> resolved = get_purchase_mirror(router_buy);
        QCOMPARE(resolved->matched_item_id, std::optional<std::int64_t>(router_line));
        QCOMPARE(resolved->matched_customer_name, std::optional<QString>(QStringLiteral("佐藤工務店")));
        // The other purchase keeps its candidate until the user settles it; the line is now matched.
        QCOMPARE(candidate_pairs(), QStringList{QStringLiteral("%1:%2").arg(kit_buy).arg(router_line)});
        // The router purchase has left the list. The kit still shows its badge although the line
        // it points to is now taken.
        QCOMPARE(inventory_rows(inventory),
                 (QStringList{
                     inventory_row(kit_buy, QStringLiteral("無線LANルーター 中継機セット"), one_candidate,
                                   QStringLiteral("9,200円")),
                     inventory_row(ties_buy, QStringLiteral("結束バンド"), {}, QStringLiteral("700円"))}));
        // The sales tab, not shown, took its new data in place.
        QTRY_VERIFY_WITH_TIMEOUT(last_data_at(sales, "salesPage") != sales_at, ENGINE_TIMEOUT_MS);
        // The router line now shows the 8,980 of the chosen purchase; the SSD line is unchanged.
        QCOMPARE(run_script(sales, QLatin1String(SALES_ROWS)).toStringList(),
                 (QStringList{id_text(ssd_line) + QStringLiteral("|SSD 1TB|✓ 11,980円"),
                              id_text(router_line) + QStringLiteral("|無線LANルーター|✓ 8,980円")}));

        // --- Dismissing the unrelated purchase: it moves to the dismissed section, opened -------------
        inventory_at = last_data_at(inventory, "inventoryPage");
        // The button is looked up inside the row of this purchase, since other rows can have the
        // same action.
        run_script(inventory, QStringLiteral("document.querySelector('#inventoryTable tr[data-id=\"%1\"] "
                                             "[data-action=\"inventory-dismiss\"]').click()")
                                  .arg(ties_buy));
        QTRY_VERIFY_WITH_TIMEOUT(last_data_at(inventory, "inventoryPage") != inventory_at, ENGINE_TIMEOUT_MS);
        QVERIFY(get_purchase_mirror(ties_buy)->inventory_dismissed);
        // The neighbouring purchase is checked too, so a dismissal that reached more than its own
        // row would be noticed.
        QVERIFY(!get_purchase_mirror(kit_buy)->inventory_dismissed);
        QCOMPARE(inventory_rows(inventory),
                 QStringList{inventory_row(kit_buy, QStringLiteral("無線LANルーター 中継機セット"),
                                           one_candidate, QStringLiteral("9,200円"))});
        // The dismissed purchase keeps its text and amount in the other table; it is moved, not
        // deleted.
        QCOMPARE(
            run_script(inventory, inventory_rows_script(QStringLiteral("dismissedTable"))).toStringList(),
            QStringList{inventory_row(ties_buy, QStringLiteral("結束バンド"), {}, QStringLiteral("700円"))});
        QCOMPARE(
            run_script(inventory, QStringLiteral("document.getElementById('dismissedTitle').textContent"))
                .toString(),
            QStringLiteral("対象外にした項目（1件）"));
        // The section has to be open after the dismissal, so the user sees where the purchase
        // went.
        QCOMPARE(run_script(inventory, QStringLiteral("document.getElementById('dismissedSection').open"))
                     .toBool(),
                 true);

        // --- A purchase entered through the form: the tab shows the form, then the list with it -------
        run_script(inventory, QStringLiteral("document.getElementById('manualBtn').click()"));
        QTRY_VERIFY_WITH_TIMEOUT(
            run_script(inventory, QStringLiteral("!!document.getElementById('manualForm')")).toBool(),
            ENGINE_TIMEOUT_MS);
        // The list's page object is gone while the form is shown. This is what gives the later
        // wait its meaning: page_loaded() can turn true again only through a list page loaded
        // after the save.
        QCOMPARE(run_script(inventory, QStringLiteral("!!window.inventoryPage")).toBool(), false);
        // Two pieces at 450 each; the form is given no total, so the 900 checked below has to be
        // computed from these.
        run_script(inventory,
                   QStringLiteral("document.getElementById('itemName').value = '養生テープ';"
                                  "document.getElementById('quantity').value = '2';"
                                  "document.getElementById('unitPrice').value = '450';"
                                  "document.getElementById('purchaseDate').value = '2026-01-22';"
                                  "document.getElementById('supplierName').value = 'ホームセンター';"
                                  "document.getElementById('saveBtn').click()"));
        QTRY_VERIFY_WITH_TIMEOUT(page_loaded(inventory, "inventoryPage"), ENGINE_TIMEOUT_MS);
        // The first recorded prompt becomes the failure message. value(0) gives a default entry
        // for an empty list, so building the message can't go out of range.
        QVERIFY2(prompts->all.isEmpty(), qPrintable(prompts->all.value(0).text));

        // The new purchase's id isn't known to the test, so the purchase is found by its source.
        // The row count checked further down, four synced and one entered, confirms that nothing
        // else was added.
        std::optional<Purchase> manual;
        for (const Purchase &p : list_all_purchase_mirror())
            if (p.source == PURCHASE_SOURCE_MANUAL)
                manual = p;
        QVERIFY(manual);
        QCOMPARE(manual->item_name, QStringLiteral("養生テープ"));
        QCOMPARE(manual->quantity, 2.0);
        QCOMPARE(manual->total_price, 900.0);
        // Just the date part is compared, so a time of day after it makes no difference.
        QCOMPARE(manual->purchase_date.left(10), QStringLiteral("2026-01-22"));
        QCOMPARE(manual->supplier_name, QStringLiteral("ホームセンター"));
        // Matching and dismissing leave the rows in the table, so all four synced purchases still
        // count beside the new one.
        QCOMPARE(list_all_purchase_mirror().size(), std::size_t(5));

        // The entered purchase was stored last and sorts after the kit. It carries the manual tag
        // and shows the total, not the unit price.
        QCOMPARE(inventory_rows(inventory),
                 (QStringList{inventory_row(kit_buy, QStringLiteral("無線LANルーター 中継機セット"),
                                            one_candidate, QStringLiteral("9,200円")),
                              inventory_row(manual->id, QStringLiteral("養生テープ"), {},
                                            QStringLiteral("900円"), true)}));
        // The summary covers the listed rows: the kit and the entered purchase, without the
        // matched or dismissed ones.
        QCOMPARE(run_script(inventory, QStringLiteral("document.getElementById('sumCount').textContent"))
                     .toString(),
                 QStringLiteral("2件"));
        QCOMPARE(run_script(inventory, QStringLiteral("document.getElementById('sumManual').textContent"))
                     .toString(),
                 QStringLiteral("1件"));
        // The dismissed section still has its one entry after the form replaced the page and the
        // list was loaded again.
        QCOMPARE(
            run_script(inventory, QStringLiteral("document.getElementById('dismissedTitle').textContent"))
                .toString(),
            QStringLiteral("対象外にした項目（1件）"));

        // The sales screen opened anew reads the same state.
        const double shown_at = last_data_at(sales, "salesPage");
        window.open_screen(MainWindow::SALES);
        // Opening the screen a second time reuses the same view instead of creating another tab.
        QCOMPARE(window.screen_page(MainWindow::SALES), sales);
        // The view is the same, but its stamp must change, which shows that reopening fetches the
        // data again.
        QTRY_VERIFY_WITH_TIMEOUT(last_data_at(sales, "salesPage") != shown_at, ENGINE_TIMEOUT_MS);
        // The purchase entered by hand belongs to no line, so both real costs stay as they were.
        QCOMPARE(run_script(sales, QLatin1String(SALES_ROWS)).toStringList(),
                 (QStringList{id_text(ssd_line) + QStringLiteral("|SSD 1TB|✓ 11,980円"),
                              id_text(router_line) + QStringLiteral("|無線LANルーター|✓ 8,980円")}));
        QVERIFY(prompts->all.isEmpty());
    }
};

// The engine is prepared before the application object, as Qt WebEngine requires for custom URL
// schemes, and the tables are set up before the test stores its quotes. The sandbox outlives the
// application because locals are destroyed in reverse order.
int main(int argc, char **argv)
{
    Sandbox sandbox;
    prepare_web_engine();
    QApplication app(argc, argv);
    init_db();
    TestPurchasesEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_purchases_end_to_end.moc"
