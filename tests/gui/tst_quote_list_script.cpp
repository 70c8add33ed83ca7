// The quote list's page script in the real browser engine: rows handed over as data and drawn
// with every stored text as text, the shared row menus (entries per row, fixed position under
// the trigger, closing on a second click, an outside click and a scroll), the bridge messages of
// rows, menus and the selection buttons, the search filter, new data keeping the ticked rows, the
// query and the scroll position, and a list of ten thousand documents drawn a screenful at a time.
#include "browser/app_scheme.h"
#include "screens/list_table.h"
#include "screens/quote_list_page.h"
#include "testutil.h"

#include <QApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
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

class ConsolePage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;
    QStringList messages;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                  const QString &) override
    {
        messages << message;
    }
};

QuoteListRow row(std::int64_t id, bool invoice, const QString &customer, bool urls, bool taxinc)
{
    QuoteListRow r;
    r.id = id;
    r.invoice = invoice;
    r.number = QStringLiteral("2026010%1-%1").arg(id);
    r.date = QStringLiteral("2026-01-0%1").arg(id);
    r.customer_name = customer;
    r.project_name = QStringLiteral("案件%1").arg(id);
    r.total = 1000.0 * static_cast<double>(id);
    r.profit = 100;
    r.has_source_url = urls;
    r.has_tax_included = taxinc;
    return r;
}

const QString VISIBLE_IDS = QStringLiteral(
    "Array.prototype.map.call(document.querySelectorAll('#quoteTable tbody tr[data-id]'), function(r){"
    "return r.dataset.id;}).join(',')");

} // namespace

class TestQuoteListScript : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<OfflineInterceptor> m_interceptor;
    std::unique_ptr<QWebEngineView> m_view; // shown: the list draws on animation frames
    ConsolePage *m_page = nullptr;

    QVariant js(const QString &code)
    {
        QVariant result;
        bool done = false;
        QEventLoop loop;
        m_page->runJavaScript(code, [&](const QVariant &v) {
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

    // The texts of the shown entries of a menu, "(無効)" after inactive ones; empty when closed.
    QStringList shown_entries(const QString &menu_id)
    {
        return js(QStringLiteral(
                      "(function(){var m=document.getElementById('%1'); if(!m.classList.contains('open')) "
                      "return [];"
                      "return Array.prototype.filter.call(m.querySelectorAll('.menu-item'), function(e){"
                      "return e.style.display !== 'none';}).map(function(e){"
                      "return e.textContent + (e.disabled ? '(無効)' : '');});})()")
                      .arg(menu_id))
            .toStringList();
    }

    QString more_trigger(int id) const
    {
        return QStringLiteral(".menu-trigger.more[data-id=\"%1\"]").arg(id);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_profile = std::make_unique<QWebEngineProfile>(); // off the record: nothing on disk
        m_interceptor = std::make_unique<OfflineInterceptor>();
        m_profile->setUrlRequestInterceptor(m_interceptor.get());
        m_view = std::make_unique<QWebEngineView>();
        m_page = new ConsolePage(m_profile.get(), m_view.get());
        m_view->setPage(m_page);
        m_view->resize(1280, 800);
        m_view->show();

        QSignalSpy loaded(m_page, &QWebEnginePage::loadFinished);
        m_page->setHtml(
            render_quote_list_shell(false, ThemeChoice{QStringLiteral("dark"), QStringLiteral("100")}));
        QVERIFY(loaded.wait(30000));
        QVERIFY(loaded.last().at(0).toBool());
        set_rows(small_rows());
    }

    std::vector<QuoteListRow> small_rows() const
    {
        return {row(3, false, QStringLiteral("xyz"), false, false),
                row(2, true, QStringLiteral("山田"), false, false),
                row(1, false, QStringLiteral("ABC商事"), true, true)};
    }

    void set_rows(const std::vector<QuoteListRow> &rows)
    {
        QCOMPARE(js(QStringLiteral("(function(){") + quote_list_set_data_script(quote_list_rows_json(rows)) +
                    QStringLiteral("})()"))
                     .toBool(),
                 true);
    }

    bool patch(const std::vector<QuoteListRow> &rows, const std::vector<std::optional<qint64>> &after,
               const QList<qint64> &removed)
    {
        return js(QStringLiteral("(function(){if(!window.quoteList)return false;window.quoteList.patch(") +
                  list_patch_json(quote_list_rows_json(rows), after, removed) +
                  QStringLiteral(");return true;})()"))
            .toBool();
    }

    void type_search(const QString &text)
    {
        js(QStringLiteral("var s=document.getElementById('searchInput'); s.value=%1; "
                          "s.dispatchEvent(new Event('input'))")
               .arg(script_json(text)));
    }

    void cleanupTestCase()
    {
        m_view.reset();
        m_profile.reset();
    }

    void menu_entries_follow_the_row_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("quote with source and tax-inclusive line")
            << 1
            << QStringList{QStringLiteral("複製"),
                           QStringLiteral("仕入先を開く"),
                           QStringLiteral("請求書化"),
                           QStringLiteral("⚠ 税込み価格で請求書化"),
                           QStringLiteral("税込み扱いを解除"),
                           QStringLiteral("削除")};
        QTest::newRow("invoice without source")
            << 2
            << QStringList{QStringLiteral("複製"), QStringLiteral("仕入先を開く(無効)"),
                           QStringLiteral("見積に戻す（取り消し）"), QStringLiteral("削除")};
    }
    void menu_entries_follow_the_row()
    {
        QFETCH(int, id);
        QFETCH(QStringList, entries);
        QCOMPARE(click(more_trigger(id)), QStringLiteral("ok"));
        QCOMPARE(shown_entries(QStringLiteral("moreMenu")), entries);
        QCOMPARE(click(QStringLiteral("body")), QStringLiteral("ok"));
        QVERIFY(shown_entries(QStringLiteral("moreMenu")).isEmpty());
    }

    void menu_position_and_closing()
    {
        QCOMPARE(click(QStringLiteral(".menu-trigger[data-menu=\"pdfMenu\"][data-id=\"2\"]")),
                 QStringLiteral("ok"));
        const QVariantList geometry =
            js(QStringLiteral(
                   "(function(){var "
                   "t=document.querySelector('.menu-trigger[data-menu=\"pdfMenu\"][data-id=\"2\"]')"
                   ".getBoundingClientRect(); var m=document.getElementById('pdfMenu');"
                   "var r=m.getBoundingClientRect(); return [getComputedStyle(m).position, r.top - t.bottom,"
                   " r.right - t.right];})()"))
                .toList();
        QCOMPARE(geometry.value(0).toString(), QStringLiteral("fixed"));
        QCOMPARE(geometry.value(1).toDouble(), 4.0);
        QVERIFY(qAbs(geometry.value(2).toDouble()) < 1.0);

        // Opening another menu closes this one; its trigger's second click closes it.
        QCOMPARE(click(more_trigger(3)), QStringLiteral("ok"));
        QVERIFY(shown_entries(QStringLiteral("pdfMenu")).isEmpty());
        QVERIFY(!shown_entries(QStringLiteral("moreMenu")).isEmpty());
        QCOMPARE(click(more_trigger(3)), QStringLiteral("ok"));
        QVERIFY(shown_entries(QStringLiteral("moreMenu")).isEmpty());

        // A scroll anywhere closes it too.
        QCOMPARE(click(more_trigger(3)), QStringLiteral("ok"));
        js(QStringLiteral("document.querySelector('.table-scroll').dispatchEvent(new Event('scroll'))"));
        QVERIFY(shown_entries(QStringLiteral("moreMenu")).isEmpty());
    }

    void bridge_messages()
    {
        m_page->messages.clear();
        QCOMPARE(click(QStringLiteral("[data-action=\"quote-edit\"][data-id=\"2\"]")), QStringLiteral("ok"));
        QCOMPARE(click(QStringLiteral(".sent-badge[data-id=\"3\"]")), QStringLiteral("ok"));
        QCOMPARE(click(more_trigger(1)), QStringLiteral("ok"));
        QCOMPARE(click(QStringLiteral("#moreMenu [data-menu-action=\"quote-invoice\"]")),
                 QStringLiteral("ok"));
        QVERIFY(shown_entries(QStringLiteral("moreMenu")).isEmpty());
        QCOMPARE(click(more_trigger(2)), QStringLiteral("ok"));
        QCOMPARE(click(QStringLiteral("#moreMenu [data-when=\"nourls\"]")), QStringLiteral("ok")); // inactive
        QCOMPARE(click(QStringLiteral(".menu-trigger[data-menu=\"dnMenu\"][data-id=\"2\"]")),
                 QStringLiteral("ok"));
        QCOMPARE(click(QStringLiteral("#dnMenu [data-menu-action=\"quote-dn-fax\"]")), QStringLiteral("ok"));
        QCOMPARE(m_page->messages, (QStringList{QStringLiteral("velorande:quote-edit:2"),
                                                QStringLiteral("velorande:quote-mark-sent:3"),
                                                QStringLiteral("velorande:quote-invoice:1"),
                                                QStringLiteral("velorande:quote-dn-fax:2")}));
    }

    void selection_and_search()
    {
        auto state = [this] {
            return js(QStringLiteral("[document.getElementById('selectionActions').hidden,"
                                     " document.getElementById('selectionCount').textContent,"
                                     " document.getElementById('mergeBtn').disabled,"
                                     " document.getElementById('bulkDeleteBtn').disabled].join('|')"))
                .toString();
        };
        QCOMPARE(state(), QStringLiteral("true|0件を選択中|true|true"));
        m_page->messages.clear();
        QCOMPARE(click(QStringLiteral("#bulkDeleteBtn")), QStringLiteral("ok")); // disabled: nothing sent
        QCOMPARE(click(QStringLiteral(".row-check[data-id=\"1\"]")), QStringLiteral("ok"));
        QCOMPARE(state(), QStringLiteral("false|1件を選択中|true|false"));
        QCOMPARE(click(QStringLiteral(".row-check[data-id=\"3\"]")), QStringLiteral("ok"));
        QCOMPARE(state(), QStringLiteral("false|2件を選択中|false|false"));
        QCOMPARE(click(QStringLiteral("#mergeBtn")), QStringLiteral("ok"));
        QCOMPARE(click(QStringLiteral("#bulkDeleteBtn")), QStringLiteral("ok"));
        // Ids in the order of the rows on the page.
        QCOMPARE(m_page->messages, (QStringList{QStringLiteral("velorande:quote-merge:3,1"),
                                                QStringLiteral("velorande:quote-delete-bulk:3,1")}));

        // Capitals typed into the search match the lower-cased key.
        type_search(QStringLiteral("ABC"));
        QCOMPARE(js(VISIBLE_IDS).toString(), QStringLiteral("1"));

        // The header box ticks hidden rows too.
        QCOMPARE(click(QStringLiteral("#selectAll")), QStringLiteral("ok"));
        QCOMPARE(state(), QStringLiteral("false|3件を選択中|false|false"));
        type_search(QString());
        QCOMPARE(js(VISIBLE_IDS).toString(), QStringLiteral("3,2,1"));
        QCOMPARE(click(QStringLiteral("#selectAll")), QStringLiteral("ok"));
        QCOMPARE(state(), QStringLiteral("true|0件を選択中|true|true"));
    }

    // New data (after a save, say) keeps the query and the ticked rows that still exist, and
    // drops the ticks of rows that are gone.
    void new_data_keeps_query_and_selection()
    {
        QCOMPARE(click(QStringLiteral(".row-check[data-id=\"1\"]")), QStringLiteral("ok"));
        QCOMPARE(click(QStringLiteral(".row-check[data-id=\"2\"]")), QStringLiteral("ok"));
        type_search(QStringLiteral("案件"));
        std::vector<QuoteListRow> rows = small_rows();
        rows.erase(rows.begin() + 1); // document 2 was deleted
        rows.insert(rows.begin(), row(4, false, QStringLiteral("新規"), false, false));
        set_rows(rows);
        QCOMPARE(js(VISIBLE_IDS).toString(), QStringLiteral("4,3,1"));
        QCOMPARE(js(QStringLiteral("document.getElementById('searchInput').value")).toString(),
                 QStringLiteral("案件"));
        QCOMPARE(js(QStringLiteral("document.getElementById('selectionCount').textContent")).toString(),
                 QStringLiteral("1件を選択中"));
        QCOMPARE(js(QStringLiteral("document.querySelector('.row-check[data-id=\"1\"]').checked")).toBool(),
                 true);
        m_page->messages.clear();
        QCOMPARE(click(QStringLiteral("#bulkDeleteBtn")), QStringLiteral("ok"));
        QCOMPARE(m_page->messages, QStringList{QStringLiteral("velorande:quote-delete-bulk:1")});
        type_search(QString());
        set_rows(small_rows());
        QCOMPARE(click(QStringLiteral(".row-check[data-id=\"1\"]")), QStringLiteral("ok")); // untick again
    }

    // Only changed rows after a save: a row replaced in place, one added after the row named, one
    // removed; the query, the ticks of rows that stay and the order of the others stay too.
    void patch_keeps_query_ticks_and_order()
    {
        QCOMPARE(click(QStringLiteral(".row-check[data-id=\"1\"]")), QStringLiteral("ok"));
        QCOMPARE(click(QStringLiteral(".row-check[data-id=\"3\"]")), QStringLiteral("ok"));
        type_search(QStringLiteral("案件"));
        QuoteListRow sent = row(2, true, QStringLiteral("山田"), false, false);
        sent.sent = true;
        // Rows in the list's order: 5 after 3, then the replaced 2 after 5.
        QVERIFY(patch({row(5, false, QStringLiteral("新規"), false, false), sent}, {3, 5}, {1}));
        QCOMPARE(js(VISIBLE_IDS).toString(), QStringLiteral("3,5,2"));
        QCOMPARE(js(QStringLiteral("document.getElementById('searchInput').value")).toString(),
                 QStringLiteral("案件"));
        QCOMPARE(js(QStringLiteral("document.getElementById('selectionCount').textContent")).toString(),
                 QStringLiteral("1件を選択中"));
        QCOMPARE(js(QStringLiteral("window.quoteList.list.rowById('2')[2]")).toInt(), 1);
        // The query filters the new rows as well.
        type_search(QStringLiteral("新規"));
        QCOMPARE(js(VISIBLE_IDS).toString(), QStringLiteral("5"));
        type_search(QString());
        // First in the list when no row precedes it.
        QVERIFY(patch({row(6, false, QStringLiteral("先頭"), false, false)}, {std::nullopt}, {}));
        QCOMPARE(js(VISIBLE_IDS).toString(), QStringLiteral("6,3,5,2"));
        QCOMPARE(click(QStringLiteral(".row-check[data-id=\"3\"]")), QStringLiteral("ok")); // untick again
        set_rows(small_rows());
    }

    // A change of one row in view puts that row in anew and leaves the others' elements alone;
    // a row that moves the others redraws them all in their new places.
    void patch_redraws_the_changed_row()
    {
        js(QStringLiteral("document.querySelectorAll('#quoteTable tbody tr[data-id]').forEach("
                          "function(r){r.kept=true;})"));
        QuoteListRow sent = row(2, true, QStringLiteral("山田"), false, false);
        sent.sent = true;
        QVERIFY(patch({sent}, {3}, {}));
        QCOMPARE(js(VISIBLE_IDS).toString(), QStringLiteral("3,2,1"));
        const QString kept = QStringLiteral(
            "Array.prototype.map.call(document.querySelectorAll('#quoteTable tbody tr[data-id]'), "
            "function(r){return r.kept ? 'k' : 'n';}).join('')");
        QCOMPARE(js(kept).toString(), QStringLiteral("knk"));
        QCOMPARE(js(QStringLiteral("document.querySelector('tr[data-id=\"2\"] .sent-badge').textContent"))
                     .toString(),
                 QStringLiteral("✓ 送付済み"));
        // Its tick travels with the row's html.
        QCOMPARE(click(QStringLiteral(".row-check[data-id=\"2\"]")), QStringLiteral("ok"));
        QVERIFY(patch({sent}, {3}, {}));
        QCOMPARE(js(QStringLiteral("document.querySelector('.row-check[data-id=\"2\"]').checked")).toBool(),
                 true);
        QCOMPARE(click(QStringLiteral(".row-check[data-id=\"2\"]")), QStringLiteral("ok"));
        // A new first row: every row one place down, the spacers around them as before.
        QVERIFY(patch({row(7, false, QStringLiteral("先頭"), false, false)}, {std::nullopt}, {}));
        QCOMPARE(js(VISIBLE_IDS).toString(), QStringLiteral("7,3,2,1"));
        QCOMPARE(js(QStringLiteral("document.querySelectorAll('#quoteTable tbody tr').length")).toInt(), 6);
        set_rows(small_rows());
    }

    // Every stored text is shown as text, in cells, tooltips and data attributes alike.
    void markup_in_every_field_is_text()
    {
        QuoteListRow r = row(7, true, QStringLiteral("<b>A&B\"商店\"</b>'"), true, false);
        r.project_name = QStringLiteral("</script><img src=x onerror=\"window.hacked=1\">");
        r.number = QStringLiteral("<i>n</i>\\'\u2028");
        r.date = QStringLiteral("<u>d</u>");
        r.removed_source = true;
        set_rows({r});
        QCOMPARE(js(QStringLiteral("document.querySelectorAll('#quoteTable tbody b, #quoteTable tbody img, "
                                   "#quoteTable tbody i, #quoteTable tbody u').length"))
                     .toInt(),
                 0);
        QCOMPARE(js(QStringLiteral("window.hacked === undefined")).toBool(), true);
        const QStringList cells =
            js(QStringLiteral(
                   "Array.prototype.map.call(document.querySelectorAll('#quoteTable tbody tr[data-id] td'),"
                   " function(c){return c.textContent;})"))
                .toStringList();
        QCOMPARE(cells.value(3), QStringLiteral("<i>n</i>\\'\u2028"));
        QCOMPARE(cells.value(4), QStringLiteral("<u>d</u>"));
        QCOMPARE(js(QStringLiteral("document.querySelector('#quoteTable tbody .customer-text').textContent"))
                     .toString(),
                 QStringLiteral("<b>A&B\"商店\"</b>'"));
        QCOMPARE(cells.value(6),
                 QStringLiteral("</script><img src=x onerror=\"window.hacked=1\">⚠ 仕入れ削除済み"));
        QCOMPARE(cells.value(7), QStringLiteral("7,000円"));
        QCOMPARE(js(QStringLiteral("document.querySelector('.row-check').dataset.customer")).toString(),
                 QStringLiteral("<b>A&B\"商店\"</b>'"));
        QCOMPARE(js(QStringLiteral("document.querySelector('.row-check').dataset.type")).toString(),
                 QStringLiteral("請求書"));
        // An empty name shows "(未入力)"; no data at all shows the empty-list row.
        r.customer_name.clear();
        set_rows({r});
        QCOMPARE(js(QStringLiteral("document.querySelector('#quoteTable tbody .customer-text').textContent"))
                     .toString(),
                 QStringLiteral("(未入力)"));
        set_rows({});
        QCOMPARE(
            js(QStringLiteral("document.querySelector('#quoteTable tbody td.empty').textContent")).toString(),
            QStringLiteral("まだ登録がありません"));
        QCOMPARE(js(QStringLiteral("document.getElementById('selectionActions').hidden")).toBool(), true);
        set_rows(small_rows());
    }

    // Beside the quote panel (a pane of about 830 px at the default 1280 × 800 window) every row
    // action is in view without a sideways scroll; with the whole width every column has its own.
    void columns_fit_the_pane_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("narrow");
        QTest::newRow("beside the panel") << 830 << true;
        QTest::newRow("panel hidden") << 1280 << false;
    }
    void columns_fit_the_pane()
    {
        QFETCH(int, width);
        QFETCH(bool, narrow);
        m_view->resize(width, 800);
        const QString geometry = QStringLiteral(
            "(function(){var s=document.getElementById('listScroll'); var r=s.getBoundingClientRect();"
            "var ops=document.querySelector('#quoteTable tbody tr[data-id] "
            "td.c-ops').getBoundingClientRect();"
            "var date=document.querySelector('#quoteTable tbody tr[data-id] td.c-date');"
            "return [document.getElementById('listScreen').classList.contains('narrow'),"
            " ops.right <= s.clientWidth + r.left + 0.5, s.scrollWidth <= s.clientWidth,"
            " getComputedStyle(date).display !== 'none',"
            " document.querySelector('#quoteTable tbody tr[data-id] "
            ".c-customer').getBoundingClientRect().width];})()");
        QTRY_COMPARE(js(geometry).toList().value(0).toBool(), narrow);
        const QVariantList g = js(geometry).toList();
        QVERIFY2(g.value(1).toBool(), "the actions column ends outside the pane");
        QVERIFY2(g.value(2).toBool(), "the list scrolls sideways");
        QCOMPARE(g.value(3).toBool(), !narrow); // the date column only with room for it
        QVERIFY2(g.value(4).toDouble() >= 120,
                 qPrintable(g.value(4).toString())); // names stay readable
        m_view->resize(1280, 800);
        QTRY_COMPARE(
            js(QStringLiteral("document.getElementById('listScreen').classList.contains('narrow')")).toBool(),
            false);
    }

    // Ten thousand documents: the DOM holds a screenful, the search reaches the last document,
    // and new data keeps the scroll position.
    void ten_thousand_documents()
    {
        std::vector<QuoteListRow> rows;
        for (int i = 10000; i >= 1; --i)
            rows.push_back(row(i, i % 3 == 0, QStringLiteral("顧客%1").arg(i), false, false));
        rows.back().customer_name = QStringLiteral("最後の顧客");
        set_rows(rows);
        const int drawn =
            js(QStringLiteral("document.querySelectorAll('#quoteTable tbody tr[data-id]').length")).toInt();
        QVERIFY2(drawn > 0 && drawn <= 300, qPrintable(QString::number(drawn)));
        QCOMPARE(js(QStringLiteral("document.querySelectorAll('*').length < 3000")).toBool(), true);

        js(QStringLiteral(
            "var s=document.getElementById('listScroll'); s.scrollTop = 5000 * "
            "document.querySelector('#quoteTable tbody tr[data-id]').getBoundingClientRect().height;"
            "s.dispatchEvent(new Event('scroll'))"));
        QTRY_VERIFY2(
            js(VISIBLE_IDS).toString().split(QLatin1Char(',')).contains(QStringLiteral("5000")),
            qPrintable(js(QStringLiteral(
                              "document.getElementById('listScroll').scrollTop + ' ' + "
                              "getComputedStyle(document.documentElement).getPropertyValue('--vl-row-height')"
                              " + ' ' + "
                              "Array.prototype.map.call(document.querySelectorAll('#quoteTable tbody tr'), "
                              "function(r){return r.getBoundingClientRect().height;}).slice(0,4).join(',')"))
                           .toString() +
                       QLatin1Char(' ') + js(VISIBLE_IDS).toString().left(60)));
        const double scrolled =
            js(QStringLiteral("document.getElementById('listScroll').scrollTop")).toDouble();
        QVERIFY(scrolled > 0);
        set_rows(rows);
        QCOMPARE(js(QStringLiteral("document.getElementById('listScroll').scrollTop")).toDouble(), scrolled);
        QVERIFY(js(VISIBLE_IDS).toString().split(QLatin1Char(',')).contains(QStringLiteral("5000")));

        // A change far above the rows in view (a new document at the top, one deleted): the rows in
        // view move by one place at most and the scroll position stays.
        QVERIFY(patch({row(10001, false, QStringLiteral("新規"), false, false)}, {std::nullopt}, {9000}));
        QCOMPARE(js(QStringLiteral("document.getElementById('listScroll').scrollTop")).toDouble(), scrolled);
        QVERIFY(js(VISIBLE_IDS).toString().split(QLatin1Char(',')).contains(QStringLiteral("5000")));
        QCOMPARE(js(QStringLiteral("window.quoteList.list.allRows().length")).toInt(), 10000);
        QCOMPARE(js(QStringLiteral("window.quoteList.list.allRows()[0][0]")).toInt(), 10001);

        type_search(QStringLiteral("最後の"));
        QCOMPARE(js(VISIBLE_IDS).toString(), QStringLiteral("1"));
        type_search(QString());
        set_rows(small_rows());
    }
};

int main(int argc, char **argv)
{
    orvane::test::Sandbox sandbox;
    orvane::prepare_web_engine();
    QApplication app(argc, argv);
    TestQuoteListScript test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quote_list_script.moc"
