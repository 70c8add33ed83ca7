// The start page: its tiles, the match banner, escaping, and the bridge messages its buttons send
// (run through a JavaScript engine, so that an escaping fault shows as a wrong message).
#include "screens/start_page.h"

#include <QJSEngine>
#include <QRegularExpression>
#include <QtTest/QtTest>

using namespace orvane;

namespace {

const ThemeChoice DARK{QStringLiteral("dark"), QStringLiteral("100")};

QString html_unescape(QString s)
{
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return s;
}

// Every onclick handler of the page, run in page order with the page's own script; returns the
// console messages they log.
QStringList bridge_messages(const QString &html)
{
    QJSEngine engine;
    engine.evaluate(
        QStringLiteral("var messages = []; var console = { log: function (m) { messages.push(m); } };"));
    static const QRegularExpression script(QStringLiteral("<script>(.*?)</script>"),
                                           QRegularExpression::DotMatchesEverythingOption);
    const QJSValue defined = engine.evaluate(script.match(html).captured(1));
    if (defined.isError())
        return {QStringLiteral("script error: ") + defined.toString()};
    static const QRegularExpression onclick(QStringLiteral("onclick=\"([^\"]*)\""));
    for (auto it = onclick.globalMatch(html); it.hasNext();) {
        const QJSValue v = engine.evaluate(html_unescape(it.next().captured(1)));
        if (v.isError())
            return {QStringLiteral("handler error: ") + v.toString()};
    }
    return engine.evaluate(QStringLiteral("messages")).toVariant().toStringList();
}

} // namespace

class TestStartPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tiles_and_their_messages()
    {
        const QString evil = QStringLiteral("https://evil.example/\"</script><script>alert(1)</script>'\\%1");
        const QMap<int, Shortcut> shortcuts = {
            {3, {3, QStringLiteral("<b>Shop</b>"), QStringLiteral("https://shop.example.jp/item?a=1&b=2")}},
            {0, {0, QString(), QStringLiteral("https://user:secret@www.example.com:8080/x")}},
            {5, {5, QStringLiteral("罠"), evil}},
            {1, {1, QString(), QStringLiteral("example.org/path")}},
            {16, {16, QStringLiteral("out of range"), QStringLiteral("https://ignored.example/")}},
        };
        const QString html = render_start_page_html(shortcuts, 0, DARK);

        QCOMPARE(html.count(QStringLiteral("<script")), 1);
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;Shop&lt;/b&gt;")));
        QVERIFY(!html.contains(QStringLiteral("<b>Shop")));
        QVERIFY(!html.contains(QStringLiteral("ignored.example")));
        QVERIFY(!html.contains(QStringLiteral("out of range")));
        // Credentials in an address are neither shown nor sent to the icon service.
        QVERIFY(html.contains(QStringLiteral("<span class=\"sc-label\">www.example.com:8080</span>")));
        QVERIFY(html.contains(QStringLiteral("favicons?domain=www.example.com%3A8080&amp;sz=64")));
        static const QRegularExpression shown(
            QStringLiteral("(?:title|src)=\"([^\"]*)\"|<span class=\"sc-label\">([^<]*)<"));
        for (auto it = shown.globalMatch(html); it.hasNext();)
            QVERIFY(!it.next().captured(0).contains(QStringLiteral("secret")));
        // Without a network location the whole address stands in.
        QVERIFY(html.contains(QStringLiteral("<span class=\"sc-label\">example.org/path</span>")));
        QVERIFY(!html.contains(QStringLiteral("まだショートカットがありません")));
        QVERIFY(html.contains(QStringLiteral("<span class=\"keycap\">ショートカットに追加</span>")));

        auto tile = [](int slot, const QString &url) {
            return QStringList{QStringLiteral("velorande:open-url:") + url,
                               QStringLiteral("velorande:open-external:") + url,
                               QStringLiteral("velorande:edit:%1").arg(slot),
                               QStringLiteral("velorande:delete:%1").arg(slot)};
        };
        QStringList expected = {
            QStringLiteral("velorande:open:quotes"), QStringLiteral("velorande:open:invoices"),
            QStringLiteral("velorande:open:customers"), QStringLiteral("velorande:open:products")};
        expected << tile(0, shortcuts[0].url) << tile(1, shortcuts[1].url) << tile(3, shortcuts[3].url)
                 << tile(5, evil);
        QCOMPARE(bridge_messages(html), expected);
    }

    void pending_banner_data()
    {
        QTest::addColumn<int>("pending");
        QTest::addColumn<bool>("syncing");
        QTest::addColumn<bool>("shown");
        QTest::newRow("none") << 0 << false << false;
        QTest::newRow("failed count") << -1 << false << false;
        QTest::newRow("three") << 3 << false << true;
        // While the sync after start-up runs, the count is the old one: only the sync banner shows.
        QTest::newRow("three, syncing") << 3 << true << false;
        QTest::newRow("none, syncing") << 0 << true << false;
    }
    void pending_banner()
    {
        QFETCH(int, pending);
        QFETCH(bool, syncing);
        QFETCH(bool, shown);
        const QString html = render_start_page_html({}, pending, DARK, {}, syncing);
        QCOMPARE(html.contains(QStringLiteral("仕入れ記録を同期しています…")), syncing);
        QCOMPARE(html.contains(QStringLiteral("確認待ちの突合が %1 件あります").arg(pending)), shown);
        QCOMPARE(html.contains(QStringLiteral("在庫ページを開く")), shown);
        QCOMPARE(bridge_messages(html).contains(QStringLiteral("velorande:open:inventory")), shown);
        // Without shortcuts the page shows the empty box with the hint.
        QVERIFY(html.contains(QStringLiteral("まだショートカットがありません")));
        QVERIFY(html.contains(QStringLiteral("を押すと、ここに並びます。")));
    }

    void overdue_line()
    {
        const QString none = render_start_page_html({}, 0, DARK, {});
        QVERIFY(!none.contains(QStringLiteral("お支払期限を過ぎた請求書")));
        QVERIFY(!bridge_messages(none).contains(QStringLiteral("velorande:open:payments")));
        const QString html = render_start_page_html({}, 0, DARK, OverdueSummary{4, 1234567});
        QVERIFY(
            html.contains(QStringLiteral("お支払期限を過ぎた請求書が 4 件あります（未回収 1,234,567円）")));
        QVERIFY(bridge_messages(html).contains(QStringLiteral("velorande:open:payments")));
    }

    void uses_the_given_theme()
    {
        const QString html = render_start_page_html({}, 0, {QStringLiteral("white"), QStringLiteral("130")});
        QVERIFY(html.contains(get_theme_style_block(QStringLiteral("white"), QStringLiteral("130"))));
        QVERIFY(html.contains(QStringLiteral("<title>ホーム</title>")));
        QVERIFY(html.contains(QStringLiteral("<h1>ホーム</h1>")));
    }

    void shortcut_location_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("location");
        QTest::newRow("host") << "https://www.amazon.co.jp/dp/1"
                              << "www.amazon.co.jp";
        QTest::newRow("port") << "http://localhost:8080/"
                              << "localhost:8080";
        QTest::newRow("credentials dropped") << "https://a:b@shop.example/"
                                             << "shop.example";
        QTest::newRow("no host") << "shop.example/list"
                                 << "shop.example/list";
        QTest::newRow("empty") << ""
                               << "";
    }
    void shortcut_location()
    {
        QFETCH(QString, url);
        QFETCH(QString, location);
        QCOMPARE(orvane::shortcut_location(url), location);
    }
};

QTEST_GUILESS_MAIN(TestStartPage)
#include "tst_start_page.moc"
