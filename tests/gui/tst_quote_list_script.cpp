// The quote list's page script in the real browser engine: the shared row menus (entries per row,
// fixed position under the trigger, closing on a second click, an outside click and a scroll),
// the bridge messages of rows, menus and the selection buttons, and the search filter.
#include "app_scheme.h"
#include "db/quotes.h"
#include "screens/quote_list_page.h"
#include "testutil.h"

#include <QApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>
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

LineItem line(bool tax_included, const QString &url)
{
    LineItem item;
    item.product_name = QStringLiteral("品");
    item.unit_price = 100;
    item.sale_price = 120;
    item.tax_included = tax_included;
    item.source_url = url;
    return item;
}

Quote quote(std::int64_t id, const QString &type, const QString &customer, std::vector<LineItem> items)
{
    Quote q;
    q.id = id;
    q.document_type = type;
    q.customer_name = customer;
    q.project_name = QStringLiteral("案件%1").arg(id);
    q.created_at = QStringLiteral("2026-01-0%1T09:00:00").arg(id);
    q.issued_at = QStringLiteral("2026-01-1%1T09:00:00").arg(id);
    q.items = std::move(items);
    return q;
}

} // namespace

class TestQuoteListScript : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<OfflineInterceptor> m_interceptor;
    std::unique_ptr<ConsolePage> m_page;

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
        m_page = std::make_unique<ConsolePage>(m_profile.get());

        QuoteListData data;
        data.quotes.push_back(quote(3, DOCUMENT_TYPE_QUOTE, QStringLiteral("xyz"), {line(false, {})}));
        data.quotes.push_back(quote(2, DOCUMENT_TYPE_INVOICE, QStringLiteral("山田"), {line(false, {})}));
        data.quotes.push_back(quote(1, DOCUMENT_TYPE_QUOTE, QStringLiteral("ABC商事"),
                                    {line(true, QStringLiteral("https://shop.example/"))}));
        QSignalSpy loaded(m_page.get(), &QWebEnginePage::loadFinished);
        m_page->setHtml(render_quote_list_html(data, false, {QStringLiteral("dark"), QStringLiteral("100")}));
        QVERIFY(loaded.wait(30000));
        QVERIFY(loaded.last().at(0).toBool());
    }

    void cleanupTestCase()
    {
        m_page.reset();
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
        js(QStringLiteral("var s=document.getElementById('searchInput'); s.value='ABC'; "
                          "s.dispatchEvent(new Event('input'))"));
        const QString visible =
            QStringLiteral("Array.prototype.filter.call(document.querySelectorAll('tbody tr'), function(r){"
                           "return r.style.display !== 'none';}).map(function(r){"
                           "return r.querySelector('.row-check').dataset.id;}).join(',')");
        QCOMPARE(js(visible).toString(), QStringLiteral("1"));

        // The header box ticks hidden rows too.
        QCOMPARE(click(QStringLiteral("#selectAll")), QStringLiteral("ok"));
        QCOMPARE(state(), QStringLiteral("false|3件を選択中|false|false"));
        js(QStringLiteral("var s=document.getElementById('searchInput'); s.value=''; "
                          "s.dispatchEvent(new Event('input'))"));
        QCOMPARE(js(visible).toString(), QStringLiteral("3,2,1"));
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
