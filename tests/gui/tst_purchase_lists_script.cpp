// The sales and inventory screens' page scripts in the real browser engine, shown the way the
// application shows them (the application scheme, the rows handed over after the load): every
// stored text drawn as text, the empty states, the badges and menus with the bridge messages
// they send, the filters with their sums and period suffix, the filters kept in the tab's storage
// across a redraw, the dismissed section, and the manual-purchase form's live preview and data.
#include "browser/app_scheme.h"
#include "browser/browser_view.h"
#include "browser/list_screen.h"
#include "shell/page_router.h"
#include "screens/inventory_page.h"
#include "screens/sales_page.h"
#include "testutil.h"

#include <QApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QtTest/QtTest>
#include <memory>

using namespace orvane;

namespace {

// The page asks for a web font; tests stay off the network.
class OfflineInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            info.block(true);
    }
};

const ThemeChoice THEME{QStringLiteral("dark"), QStringLiteral("100")};
// A name that would become elements, close the script or break an attribute if it were not text.
const QString MARKUP = QStringLiteral("<img src=x onerror=\"window.hacked=1\">&amp;'</script>");

SalesRow sales(std::int64_t id, const QString &date, const QString &customer, double total, bool has_purchase,
               const QString &number = {}, bool own = false)
{
    SalesRow r;
    r.item_id = id;
    r.date = date;
    r.customer_name = customer;
    r.project_name = QStringLiteral("案件%1").arg(id);
    r.product_name = QStringLiteral("商品%1").arg(id);
    r.quantity = 1;
    r.line_total = total;
    r.profit = total / 10;
    r.has_purchase = has_purchase;
    r.shop = has_purchase ? QStringLiteral("ヨドバシ") : QString();
    r.number = EffectiveNumber{number, own};
    return r;
}

InventoryRow stock(std::int64_t id, const QString &date, const QString &item, double total,
                   bool manual = false, const QString &number = {})
{
    InventoryRow r;
    r.id = id;
    r.date = date;
    r.item_name = item;
    r.quantity = 1;
    r.supplier_name = QStringLiteral("Amazon.co.jp");
    r.shop = QStringLiteral("Amazon.co.jp");
    r.manual = manual;
    r.total_price = total;
    r.number = EffectiveNumber{number, !number.isEmpty()};
    return r;
}

QString describe(const PageAction &a)
{
    QString arg;
    if (const int *id = std::get_if<int>(&a.argument))
        arg = QString::number(*id);
    else if (const QString *text = std::get_if<QString>(&a.argument))
        arg = *text;
    else if (const IdPair *pair = std::get_if<IdPair>(&a.argument))
        arg = QStringLiteral("%1:%2").arg(pair->first).arg(pair->second);
    return a.name + QLatin1Char('(') + arg + QLatin1Char(')');
}

} // namespace

class TestPurchaseListsScript : public QObject
{
    Q_OBJECT

    QWebEngineProfile *m_profile = nullptr;
    std::unique_ptr<OfflineInterceptor> m_interceptor;
    std::unique_ptr<BrowserView> m_view;
    QStringList m_actions;

    QVariant js(const QString &code)
    {
        QVariant result;
        bool done = false;
        QEventLoop loop;
        m_view->page()->runJavaScript(code, [&](const QVariant &v) {
            result = v;
            done = true;
            loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (!done)
            loop.exec();
        return result;
    }

    QString click(const QString &selector)
    {
        return js(QStringLiteral("(function(){var e=document.querySelector(%1); if(!e) return 'missing'; "
                                 "e.click(); return 'ok';})()")
                      .arg(script_json(selector)))
            .toString();
    }

    QString text(const QString &selector)
    {
        return js(QStringLiteral(
                      "(function(){var e=document.querySelector(%1); return e ? e.textContent : null;})()")
                      .arg(script_json(selector)))
            .toString();
    }

    void choose(const QString &id, const QString &value)
    {
        js(QStringLiteral("(function(){var s=document.getElementById('%1'); s.value=%2; "
                          "s.dispatchEvent(new Event('change'));})()")
               .arg(id, script_json(value)));
    }

    void type_search(const QString &value)
    {
        js(QStringLiteral("(function(){var s=document.getElementById('searchInput'); s.value=%1; "
                          "s.dispatchEvent(new Event('input'));})()")
               .arg(script_json(value)));
    }

    QString shown_ids(const QString &table)
    {
        return js(QStringLiteral(
                      "Array.prototype.map.call(document.querySelectorAll('#%1 tbody tr[data-id]'),"
                      "function(r){return r.dataset.id;}).join(',')")
                      .arg(table))
            .toString();
    }

    // The texts of the open menu's shown entries; empty when it is closed.
    QStringList menu_entries(const QString &menu)
    {
        return js(QStringLiteral(
                      "(function(){var m=document.getElementById('%1'); if(!m.classList.contains('open'))"
                      " return []; return Array.prototype.filter.call(m.querySelectorAll('.menu-item'),"
                      " function(e){return e.style.display !== 'none';}).map(function(e){"
                      "return e.textContent;});})()")
                      .arg(menu))
            .toStringList();
    }

    // Shows a list page the way the window does and waits until it has taken its data.
    void show_list(const QString &html, const QString &script, const QString &page_object)
    {
        // Asked only once the new document is there: the one it replaces has taken its data too.
        QSignalSpy loaded(m_view.get(), &QWebEngineView::loadFinished);
        show_list_screen(m_view.get(), html, script);
        QVERIFY(loaded.wait(30000));
        QTRY_VERIFY_WITH_TIMEOUT(
            js(QStringLiteral("!!(window.%1 && window.%1.loaded)").arg(page_object)).toBool(), 30000);
    }

    void give_data(const QString &script, const QString &page_object)
    {
        const double before = js(QStringLiteral("window.%1.lastDataAt").arg(page_object)).toDouble();
        update_list_screen(m_view.get(), script);
        QTRY_VERIFY(js(QStringLiteral("window.%1.lastDataAt").arg(page_object)).toDouble() != before);
    }

    QString last_action()
    {
        QCoreApplication::processEvents();
        return m_actions.isEmpty() ? QString() : m_actions.last();
    }

    SalesScreenData sales_data() const
    {
        SalesScreenData data;
        SalesRow matched = sales(1, QStringLiteral("2025-03-15"), MARKUP, 1000.4, true,
                                 QStringLiteral("T1111111111111"), true);
        matched.matched_purchase_id = 77;
        matched.real_cost = 12800;
        matched.has_source_page = true;
        data.rows = {matched, sales(2, QStringLiteral("2025-04-02"), QStringLiteral("山田"), 2000, true),
                     sales(3, QStringLiteral("2024-03-30"), QStringLiteral("佐藤"), 3000.5, false),
                     sales(4, QString(), QString(), 500, true, QStringLiteral("T2222222222222"))};
        data.pending_count = 2;
        return data;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<orvane::PageAction>();
        m_profile = create_browser_profile(QString(), this);
        m_interceptor = std::make_unique<OfflineInterceptor>();
        m_profile->setUrlRequestInterceptor(m_interceptor.get());
        m_view = std::make_unique<BrowserView>(m_profile);
        m_view->resize(1280, 800);
        m_view->show();
        connect(m_view.get(), &BrowserView::page_action, this,
                [this](const PageAction &a) { m_actions << describe(a); });
    }

    void cleanupTestCase() { m_view.reset(); }

    void sales_rows_are_text_with_their_badges()
    {
        show_list(render_sales_page_shell(THEME), sales_set_data_script(sales_data()),
                  QStringLiteral("salesPage"));
        QCOMPARE(shown_ids(QStringLiteral("salesTable")), QStringLiteral("1,2,3,4"));
        // The customer, with the project under it for the narrow pane; the tooltip names both.
        QCOMPARE(text(QStringLiteral("#salesTable tr[data-id=\"1\"] td:nth-child(2) .main-line")), MARKUP);
        QCOMPARE(js(QStringLiteral(
                        "document.querySelector('#salesTable tr[data-id=\"1\"] td:nth-child(2)').title"))
                     .toString(),
                 MARKUP + QStringLiteral(" / 案件1"));
        QVERIFY(
            !js(QStringLiteral("!!document.querySelector('#salesTable img') || !!window.hacked")).toBool());
        // Empty names read "(未入力)".
        QCOMPARE(text(QStringLiteral("#salesTable tr[data-id=\"4\"] td:nth-child(2) .main-line")),
                 QStringLiteral("(未入力)"));
        // The matched line: real cost and the undo link; the others the faint dash.
        QCOMPARE(text(QStringLiteral("#salesTable tr[data-id=\"1\"] .real-cost")),
                 QStringLiteral("✓ 12,800円"));
        QCOMPARE(text(QStringLiteral("#salesTable tr[data-id=\"2\"] td:nth-child(7)")), QStringLiteral("—"));
        // A per-line number carries "個別"; an inherited one does not; a labour line has no shop.
        QCOMPARE(text(QStringLiteral("#salesTable tr[data-id=\"1\"] .tag.own")), QStringLiteral("個別"));
        QCOMPARE(text(QStringLiteral("#salesTable tr[data-id=\"4\"] .reg-number")),
                 QStringLiteral("T2222222222222"));
        QVERIFY(!js(QStringLiteral("!!document.querySelector('#salesTable tr[data-id=\"4\"] .tag.own')"))
                     .toBool());
        QVERIFY(!js(QStringLiteral("!!document.querySelector('#salesTable tr[data-id=\"3\"] .shop-link')"))
                     .toBool());
        QVERIFY(!js(QStringLiteral("document.getElementById('pendingBanner').hidden")).toBool());
        QCOMPARE(text(QStringLiteral("#pendingTitle")), QStringLiteral("⚠ 確認待ちの突合が 2 件あります"));
        // Years that occur, newest first.
        QCOMPARE(js(QStringLiteral("Array.prototype.map.call(document.getElementById('yearFilter').options,"
                                   "function(o){return o.textContent;}).join(',')"))
                     .toString(),
                 QStringLiteral("年：すべて,2025年,2024年"));
        // Quantity with its unit ("個" when none), amounts in whole yen with separators.
        QCOMPARE(text(QStringLiteral("#salesTable tr[data-id=\"1\"] td:nth-child(5)")),
                 QStringLiteral("1個"));
        QCOMPARE(text(QStringLiteral("#salesTable tr[data-id=\"1\"] td:nth-child(8)")),
                 QStringLiteral("1,000円"));
        QCOMPARE(text(QStringLiteral("#salesTable tr[data-id=\"3\"] td:nth-child(8)")),
                 QStringLiteral("3,000円"));
        // Sums of the rows' whole yen.
        QCOMPARE(text(QStringLiteral("#sumTotal")), QStringLiteral("6,500円"));
        QCOMPARE(text(QStringLiteral("#matchCount")), QStringLiteral("1 / 4件"));
    }

    void sales_menus_and_messages()
    {
        QCOMPARE(click(QStringLiteral("#salesTable tr[data-id=\"1\"] .shop-link")), QStringLiteral("ok"));
        QCOMPARE(
            menu_entries(QStringLiteral("shopMenu")),
            (QStringList{QStringLiteral("取得元の商品ページを開く"), QStringLiteral("商品名＋購入店で検索"),
                         QStringLiteral("購入店の情報（特定商取引法・登録番号）を探す"),
                         QStringLiteral("インボイス登録番号を確認・登録…")}));
        // Placed on the viewport, 4 pixels under its trigger.
        const double gap =
            js(QStringLiteral("document.getElementById('shopMenu').getBoundingClientRect().top - "
                              "document.querySelector('#salesTable tr[data-id=\"1\"] "
                              ".shop-link').getBoundingClientRect().bottom"))
                .toDouble();
        QCOMPARE(qRound(gap), 4);
        // A second click on the trigger closes it.
        QCOMPARE(click(QStringLiteral("#salesTable tr[data-id=\"1\"] .shop-link")), QStringLiteral("ok"));
        QVERIFY(menu_entries(QStringLiteral("shopMenu")).isEmpty());
        // Without a product page the first entry is not offered.
        QCOMPARE(click(QStringLiteral("#salesTable tr[data-id=\"2\"] .shop-link")), QStringLiteral("ok"));
        QCOMPARE(menu_entries(QStringLiteral("shopMenu")).size(), 3);
        QCOMPARE(click(QStringLiteral("#shopMenu [data-menu-action=\"sales-shop-invoice\"]")),
                 QStringLiteral("ok"));
        QTRY_COMPARE(last_action(), QStringLiteral("sales-shop-invoice(2)"));
        QVERIFY(menu_entries(QStringLiteral("shopMenu")).isEmpty());
        // An outside click closes a menu.
        QCOMPARE(click(QStringLiteral("#salesTable tr[data-id=\"2\"] .shop-link")), QStringLiteral("ok"));
        QCOMPARE(click(QStringLiteral("h1")), QStringLiteral("ok"));
        QVERIFY(menu_entries(QStringLiteral("shopMenu")).isEmpty());

        QCOMPARE(click(QStringLiteral("#salesTable .unmatch")), QStringLiteral("ok"));
        QTRY_COMPARE(last_action(), QStringLiteral("sales-unmatch(77)"));
        QCOMPARE(click(QStringLiteral("#refreshBtn")), QStringLiteral("ok"));
        QTRY_COMPARE(last_action(), QStringLiteral("sales-refresh()"));
        QCOMPARE(click(QStringLiteral("#exportBtn")), QStringLiteral("ok"));
        QTRY_COMPARE(last_action(), QStringLiteral("sales-export-csv()"));
    }

    void sales_filters_sums_and_suffix()
    {
        choose(QStringLiteral("yearFilter"), QStringLiteral("2025"));
        QCOMPARE(shown_ids(QStringLiteral("salesTable")), QStringLiteral("1,2"));
        QCOMPARE(text(QStringLiteral("#periodSuffix")), QStringLiteral("（2025年）"));
        QCOMPARE(text(QStringLiteral("#sumTotal")), QStringLiteral("3,000円"));
        choose(QStringLiteral("monthFilter"), QStringLiteral("03"));
        QCOMPARE(shown_ids(QStringLiteral("salesTable")), QStringLiteral("1"));
        QCOMPARE(text(QStringLiteral("#periodSuffix")), QStringLiteral("（2025年3月）"));
        QCOMPARE(text(QStringLiteral("#matchCount")), QStringLiteral("1 / 1件"));
        choose(QStringLiteral("yearFilter"), QString());
        QCOMPARE(shown_ids(QStringLiteral("salesTable")), QStringLiteral("1,3"));
        QCOMPARE(text(QStringLiteral("#periodSuffix")), QStringLiteral("（3月）"));
        choose(QStringLiteral("monthFilter"), QString());
        // A line without a purchase is hidden by both number filters.
        choose(QStringLiteral("regFilter"), QStringLiteral("0"));
        QCOMPARE(shown_ids(QStringLiteral("salesTable")), QStringLiteral("2"));
        choose(QStringLiteral("regFilter"), QStringLiteral("1"));
        QCOMPARE(shown_ids(QStringLiteral("salesTable")), QStringLiteral("1,4"));
        choose(QStringLiteral("regFilter"), QString());
        QCOMPARE(text(QStringLiteral("#periodSuffix")), QString());

        type_search(QStringLiteral("山田"));
        QCOMPARE(shown_ids(QStringLiteral("salesTable")), QStringLiteral("2"));
        QCOMPARE(text(QStringLiteral("#sumTotal")), QStringLiteral("2,000円"));
        type_search(QStringLiteral("t2222"));
        QCOMPARE(shown_ids(QStringLiteral("salesTable")), QStringLiteral("4"));
        type_search(QString());
    }

    // The chosen period survives the page being drawn again in the tab.
    void sales_filters_are_kept_across_a_redraw()
    {
        choose(QStringLiteral("yearFilter"), QStringLiteral("2024"));
        choose(QStringLiteral("regFilter"), QStringLiteral("0"));
        QCOMPARE(js(QStringLiteral("sessionStorage.getItem('velorande.sales.period')")).toString(),
                 QStringLiteral("{\"y\":\"2024\",\"m\":\"\",\"r\":\"0\"}"));
        show_list(render_sales_page_shell(THEME), sales_set_data_script(sales_data()),
                  QStringLiteral("salesPage"));
        QCOMPARE(js(QStringLiteral("document.getElementById('yearFilter').value")).toString(),
                 QStringLiteral("2024"));
        QCOMPARE(js(QStringLiteral("document.getElementById('regFilter').value")).toString(),
                 QStringLiteral("0"));
        QCOMPARE(text(QStringLiteral("#periodSuffix")), QStringLiteral("（2024年）"));
        // Rows 3 (no purchase) hidden by the number filter, the others by the year.
        QCOMPARE(shown_ids(QStringLiteral("salesTable")), QString());
        QCOMPARE(text(QStringLiteral("#matchCount")), QStringLiteral("0 / 0件"));
        choose(QStringLiteral("yearFilter"), QString());
        choose(QStringLiteral("regFilter"), QString());
        // Unusable storage leaves the filters empty.
        js(QStringLiteral("sessionStorage.setItem('velorande.sales.period', '{broken')"));
        show_list(render_sales_page_shell(THEME), sales_set_data_script(sales_data()),
                  QStringLiteral("salesPage"));
        QCOMPARE(shown_ids(QStringLiteral("salesTable")), QStringLiteral("1,2,3,4"));
    }

    void sales_empty_state()
    {
        give_data(sales_set_data_script(SalesScreenData{}), QStringLiteral("salesPage"));
        QCOMPARE(text(QStringLiteral("#salesTable tbody")),
                 QStringLiteral("請求書化された見積がまだありません"));
        QCOMPARE(text(QStringLiteral("#sumTotal")), QStringLiteral("0円"));
        QCOMPARE(text(QStringLiteral("#sumProfit")), QStringLiteral("0円"));
        QCOMPARE(text(QStringLiteral("#matchCount")), QStringLiteral("0 / 0件"));
        QCOMPARE(js(QStringLiteral("document.getElementById('yearFilter').options.length")).toInt(), 1);
        QVERIFY(js(QStringLiteral("document.getElementById('pendingBanner').hidden")).toBool());
    }

    // Beside the quote panel at 1280 × 800 the page is about 834 × 632: each list keeps ten whole
    // rows in view with its banners shown, scrolls only up and down, and no figure is cut.
    // A click opens a folded banner, and it stays open when the screen is shown again.
    void lists_keep_ten_rows_beside_the_panel_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::newRow("sales") << "sales";
        QTest::newRow("inventory") << "inventory";
    }
    void lists_keep_ten_rows_beside_the_panel()
    {
        QFETCH(QString, screen);
        m_view->resize(834, 632);
        const auto restore = qScopeGuard([this] { m_view->resize(1280, 800); });
        const bool sales_screen = screen == QStringLiteral("sales");
        const QString table = sales_screen ? QStringLiteral("salesTable") : QStringLiteral("inventoryTable");
        const auto show = [&] {
            if (sales_screen) {
                SalesScreenData data;
                for (int i = 1; i <= 40; ++i) {
                    SalesRow r =
                        sales(i, QStringLiteral("2025-03-15"), QStringLiteral("株式会社サンプル商事"),
                              1234567, true, QStringLiteral("T1111111111111"), true);
                    r.product_name = QStringLiteral("ノートPC 14インチ Core i5 メモリ16GB");
                    r.matched_purchase_id = i;
                    r.real_cost = 1145800;
                    data.rows.push_back(r);
                }
                data.pending_count = 3;
                show_list(render_sales_page_shell(THEME), sales_set_data_script(data),
                          QStringLiteral("salesPage"));
            } else {
                InventoryScreenData data;
                for (int i = 1; i <= 40; ++i)
                    data.rows.push_back(stock(i, QStringLiteral("2025-05-01"),
                                              QStringLiteral("USB-C ケーブル 2m 【正規品】"), 1106050,
                                              i % 2 == 0, QStringLiteral("T1000000000000")));
                data.pending_count = 3;
                show_list(render_inventory_page_shell(THEME), inventory_set_data_script(data),
                          QStringLiteral("inventoryPage"));
            }
        };
        show();
        QTRY_VERIFY(js(QStringLiteral("document.querySelector('.list-screen').classList.contains('narrow')"))
                        .toBool());
        QVERIFY(!js(QStringLiteral("document.getElementById('pendingBanner').hidden")).toBool());
        const QString measure =
            QStringLiteral(
                "(function(){var s=document.getElementById('listScroll'),r=s.getBoundingClientRect();"
                "var rows=[].filter.call(document.querySelectorAll('#%1 tbody tr[data-id]'),function(tr){"
                "var b=tr.getBoundingClientRect();return b.top>=r.top-1&&b.bottom<=r.bottom+1;}).length;"
                "var cut=[].filter.call(document.querySelectorAll('#%1 tbody tr[data-id] "
                "td.num'),function(td){"
                "return td.scrollWidth>td.clientWidth+1;}).length;"
                "return [rows, s.scrollWidth-s.clientWidth, cut, "
                "document.documentElement.scrollHeight-innerHeight];})()")
                .arg(table);
        QTRY_VERIFY(js(measure).toList().value(0).toInt() > 0);
        const QVariantList m = js(measure).toList();
        QVERIFY2(m.value(0).toInt() >= 10,
                 qPrintable(QStringLiteral("%1 rows in view").arg(m.value(0).toInt())));
        QCOMPARE(m.value(1).toInt(), 0);  // no sideways scroll
        QCOMPARE(m.value(2).toInt(), 0);  // no figure cut
        QVERIFY(m.value(3).toInt() <= 0); // the page itself does not scroll

        QCOMPARE(click(QStringLiteral("#pendingBanner > summary")), QStringLiteral("ok"));
        QVERIFY(js(QStringLiteral("document.getElementById('pendingBanner').open")).toBool());
        show();
        QVERIFY(js(QStringLiteral("document.getElementById('pendingBanner').open")).toBool());
        QCOMPARE(click(QStringLiteral("#pendingBanner > summary")), QStringLiteral("ok"));
        show();
        QVERIFY(!js(QStringLiteral("document.getElementById('pendingBanner').open")).toBool());
    }

    void inventory_rows_badges_and_menus()
    {
        InventoryScreenData data;
        InventoryRow pending = stock(5, QStringLiteral("2025-05-01"), MARKUP, 5000);
        pending.candidate_count = 2;
        InventoryRow manual = stock(6, QStringLiteral("2025-06-01"), QStringLiteral("手動の品"), 2200, true);
        manual.shop = QStringLiteral("店頭");
        data.rows = {manual, pending, stock(7, QStringLiteral("2024-01-01"), QStringLiteral("旧品"), 1000.5)};
        data.candidates.insert(
            5,
            {MatchCandidate{1, 5, 101, 1, QStringLiteral("<u>SSD</u>"), QStringLiteral("客A"), 12000, {}, {}},
             MatchCandidate{2, 5, 102, 2, QStringLiteral("HDD"), QStringLiteral("客B"), 8000, {}, {}}});
        data.pending_count = 1;
        show_list(render_inventory_page_shell(THEME), inventory_set_data_script(data),
                  QStringLiteral("inventoryPage"));

        QCOMPARE(shown_ids(QStringLiteral("inventoryTable")), QStringLiteral("6,5,7"));
        QCOMPARE(text(QStringLiteral("#inventoryTable tr[data-id=\"5\"] .main-line span")), MARKUP);
        QVERIFY(!js(QStringLiteral("!!document.querySelector('#inventoryTable img') || !!window.hacked"))
                     .toBool());
        QCOMPARE(text(QStringLiteral("#inventoryTable tr[data-id=\"6\"] .tag.manual")),
                 QStringLiteral("手動"));
        QCOMPARE(text(QStringLiteral("#inventoryTable tr[data-id=\"6\"] td:nth-child(5)")),
                 QStringLiteral("2,200円税抜2,000 + 税200"));
        QCOMPARE(text(QStringLiteral("#inventoryTable tr[data-id=\"6\"] .ops")), QStringLiteral("編集削除"));
        QCOMPARE(text(QStringLiteral("#inventoryTable tr[data-id=\"7\"] .ops")),
                 QStringLiteral("手動で突合対象外にする"));
        QCOMPARE(text(QStringLiteral("#inventoryTable tr[data-id=\"5\"] .badge")),
                 QStringLiteral("要確認 (2件候補)"));
        QCOMPARE(text(QStringLiteral("#pendingTitle")), QStringLiteral("⚠ 確認待ちの突合が 1 件あります"));
        // No dismissed purchases: no section.
        QVERIFY(js(QStringLiteral("document.getElementById('dismissedSection').hidden")).toBool());
        QCOMPARE(text(QStringLiteral("#sumCount")), QStringLiteral("3件"));
        QCOMPARE(text(QStringLiteral("#sumAmount")),
                 QStringLiteral("8,200円")); // whole yen per row, half to even
        QCOMPARE(text(QStringLiteral("#sumManual")), QStringLiteral("1件"));

        QCOMPARE(click(QStringLiteral("#inventoryTable tr[data-id=\"5\"] .badge")), QStringLiteral("ok"));
        QCOMPARE(
            menu_entries(QStringLiteral("candidateMenu")),
            (QStringList{QStringLiteral("客A / <u>SSD</u> / 12,000円"), QStringLiteral("客B / HDD / 8,000円"),
                         QStringLiteral("候補なし（このまま在庫にする）")}));
        QCOMPARE(click(QStringLiteral("#candidateMenu [data-line=\"102\"]")), QStringLiteral("ok"));
        QTRY_COMPARE(last_action(), QStringLiteral("inventory-resolve-candidate(5:102)"));
        QCOMPARE(click(QStringLiteral("#inventoryTable tr[data-id=\"5\"] .badge")), QStringLiteral("ok"));
        QCOMPARE(click(QStringLiteral("#candidateMenu [data-menu-action=\"inventory-dismiss-candidates\"]")),
                 QStringLiteral("ok"));
        QTRY_COMPARE(last_action(), QStringLiteral("inventory-dismiss-candidates(5)"));
        QCOMPARE(click(QStringLiteral("#inventoryTable tr[data-id=\"7\"] .shop-link")), QStringLiteral("ok"));
        QCOMPARE(menu_entries(QStringLiteral("shopMenu")).size(), 3);
        QCOMPARE(click(QStringLiteral("#shopMenu [data-menu-action=\"inventory-shop-search-info\"]")),
                 QStringLiteral("ok"));
        QTRY_COMPARE(last_action(), QStringLiteral("inventory-shop-search-info(7)"));
        QCOMPARE(
            click(QStringLiteral("#inventoryTable tr[data-id=\"7\"] [data-action=\"inventory-dismiss\"]")),
            QStringLiteral("ok"));
        QTRY_COMPARE(last_action(), QStringLiteral("inventory-dismiss(7)"));
        QCOMPARE(click(QStringLiteral("#manualBtn")), QStringLiteral("ok"));
        QTRY_COMPARE(last_action(), QStringLiteral("inventory-manual-open()"));

        choose(QStringLiteral("yearFilter"), QStringLiteral("2025"));
        QCOMPARE(shown_ids(QStringLiteral("inventoryTable")), QStringLiteral("6,5"));
        QCOMPARE(text(QStringLiteral("#sumAmount")), QStringLiteral("7,200円"));
        QCOMPARE(text(QStringLiteral("#periodSuffix")), QStringLiteral("（2025年）"));
        QCOMPARE(js(QStringLiteral("sessionStorage.getItem('velorande.inventory.period')")).toString(),
                 QStringLiteral("{\"y\":\"2025\",\"m\":\"\",\"r\":\"\"}"));
        choose(QStringLiteral("yearFilter"), QString());

        // The only listed purchase dismissed: the empty row and the open section in view.
        InventoryScreenData after;
        after.dismissed = {stock(7, QStringLiteral("2024-01-01"), QStringLiteral("旧品"), 1000)};
        give_data(inventory_set_data_script(after, true), QStringLiteral("inventoryPage"));
        QCOMPARE(text(QStringLiteral("#inventoryTable tbody")),
                 QStringLiteral("在庫候補（未突合の仕入れ記録）はありません"));
        QVERIFY(js(QStringLiteral("document.getElementById('dismissedSection').open")).toBool());
        QCOMPARE(text(QStringLiteral("#dismissedTitle")), QStringLiteral("対象外にした項目（1件）"));
        QTRY_COMPARE(shown_ids(QStringLiteral("dismissedTable")), QStringLiteral("7"));
        QCOMPARE(text(QStringLiteral("#dismissedTable tr[data-id=\"7\"] .ops")),
                 QStringLiteral("在庫に戻す"));
        QVERIFY(js(QStringLiteral("document.getElementById('pendingBanner').hidden")).toBool());
        QCOMPARE(click(QStringLiteral("#dismissedTable [data-action=\"inventory-restore\"]")),
                 QStringLiteral("ok"));
        QTRY_COMPARE(last_action(), QStringLiteral("inventory-restore(7)"));
    }

    // (A name ending in "_data" would be taken for a data table and never run.)
    void manual_form_preview_and_saved_values()
    {
        ManualFormValues values = new_manual_form(QDate(2026, 2, 1));
        values.item_name = MARKUP;
        QSignalSpy loaded(m_view.get(), &QWebEngineView::loadFinished);
        m_view->show_screen(render_inventory_form_html(values, THEME));
        QVERIFY(loaded.wait(30000));
        QCOMPARE(js(QStringLiteral("document.getElementById('itemName').value")).toString(), MARKUP);
        js(QStringLiteral("(function(){var p=document.getElementById('unitPrice'); p.value='15';"
                          "p.dispatchEvent(new Event('input'));})()"));
        QCOMPARE(text(QStringLiteral("#totalDisplay")), QStringLiteral("15円（税込）"));
        QCOMPARE(text(QStringLiteral("#calcText")), QStringLiteral("1 × 15"));
        js(QStringLiteral("(function(){var s=document.getElementById('taxSwitch'); s.checked=true;"
                          "s.dispatchEvent(new Event('change'));})()"));
        // 15 × 1.1 = 16.5 shows as 17 (halves upwards); the save stores 16.
        QCOMPARE(text(QStringLiteral("#totalDisplay")), QStringLiteral("17円（税込）"));
        QCOMPARE(text(QStringLiteral("#calcText")), QStringLiteral("1 × 15円(税抜) → 17円(税込)"));
        QCOMPARE(text(QStringLiteral("#priceLabel")), QStringLiteral("単価（円・税抜き＝原価）"));
        QVERIFY(!js(QStringLiteral("document.getElementById('taxIncluded').checked")).toBool());
        choose(QStringLiteral("taxRate"), QStringLiteral("0.08"));
        QCOMPARE(text(QStringLiteral("#totalDisplay")), QStringLiteral("16円（税込）"));

        // 2 × 6,980: the choice the user clicked says which of the two totals it is.
        choose(QStringLiteral("taxRate"), QStringLiteral("0.10"));
        js(QStringLiteral("(function(){var q=document.getElementById('quantity'); q.value='2';"
                          "q.dispatchEvent(new Event('input'));"
                          "var p=document.getElementById('unitPrice'); p.value='6980';"
                          "p.dispatchEvent(new Event('input'));})()"));
        QCOMPARE(text(QStringLiteral("#totalDisplay")), QStringLiteral("15,356円（税込）"));
        QCOMPARE(click(QStringLiteral("#taxIncluded")), QStringLiteral("ok"));
        QCOMPARE(text(QStringLiteral("#totalDisplay")), QStringLiteral("13,960円（税込）"));
        QCOMPARE(text(QStringLiteral("#priceLabel")), QStringLiteral("単価（円・税込み）"));
        QVERIFY(!js(QStringLiteral("document.getElementById('taxSwitch').checked")).toBool());
        QCOMPARE(click(QStringLiteral("#taxSwitch")), QStringLiteral("ok"));
        QCOMPARE(text(QStringLiteral("#totalDisplay")), QStringLiteral("15,356円（税込）"));
        js(QStringLiteral("(function(){var q=document.getElementById('quantity'); q.value='1';"
                          "q.dispatchEvent(new Event('input'));"
                          "var p=document.getElementById('unitPrice'); p.value='15';"
                          "p.dispatchEvent(new Event('input'));})()"));
        choose(QStringLiteral("taxRate"), QStringLiteral("0.08"));

        QCOMPARE(click(QStringLiteral("#saveContinueBtn")), QStringLiteral("ok"));
        QTRY_VERIFY(last_action().startsWith(QStringLiteral("inventory-manual-save-continue(")));
        const QString json =
            last_action().mid(QStringLiteral("inventory-manual-save-continue(").size()).chopped(1);
        const auto result = validate_manual_purchase_form(json);
        QVERIFY(std::holds_alternative<ManualPurchaseInput>(result));
        const ManualPurchaseInput &in = std::get<ManualPurchaseInput>(result);
        QCOMPARE(in.item_name, MARKUP);
        QCOMPARE(in.unit_price, 16.0); // 15 × 1.08 = 16.2
        QCOMPARE(in.tax_rate, 0.08);
        QCOMPARE(in.purchase_date, QStringLiteral("2026-02-01"));
        QVERIFY(in.entered_as_exclusive);
        QCOMPARE(click(QStringLiteral("#cancelBtn")), QStringLiteral("ok"));
        QTRY_COMPARE(last_action(), QStringLiteral("inventory-manual-form-close()"));
    }
};

int main(int argc, char **argv)
{
    orvane::test::Sandbox sandbox;
    orvane::prepare_web_engine();
    QApplication app(argc, argv);
    TestPurchaseListsScript test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_purchase_lists_script.moc"
