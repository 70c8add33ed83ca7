// The browser view with the real engine: the page bridge and who may speak on it, generated
// screens through the application scheme. New windows, the address check and the context menu are
// in tst_browser_view/navigation_and_menu.cpp.
#include "tst_browser_view/browser_view_test.h"

void TestBrowserView::initTestCase()
{
    QVERIFY(m_server.isListening());
    m_profile = create_browser_profile(m_storage.filePath(QStringLiteral("VelorandeBrowser")), this);
    QVERIFY(app_scheme_handler(m_profile));
    m_view = make_view();
}

void TestBrowserView::tokens_are_hex_and_fresh()
{
    static const QRegularExpression hex(QStringLiteral("\\A[0-9a-f]{32}\\z"));
    const QString token = make_bridge_token();
    QVERIFY(hex.match(token).hasMatch());
    QVERIFY(make_bridge_token() != token);
}

void TestBrowserView::inject_bridge_token_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected"); // "@" marks where the script goes
    QTest::newRow("head with attributes, any case")
        << QStringLiteral("<!DOCTYPE html><html lang=\"ja\"><HEAD data-x=\"1\"><title>a</title></HEAD>")
        << QStringLiteral("<!DOCTYPE html><html lang=\"ja\"><HEAD data-x=\"1\">@<title>a</title></HEAD>");
    QTest::newRow("header is not head") << QStringLiteral("<html><body><header>x</header></body></html>")
                                        << QStringLiteral("<html>@<body><header>x</header></body></html>");
    QTest::newRow("html tag only") << QStringLiteral("<!doctype html><Html lang=\"ja\"><body>x</body></Html>")
                                   << QStringLiteral(
                                          "<!doctype html><Html lang=\"ja\">@<body>x</body></Html>");
    QTest::newRow("doctype only, leading white space")
        << QStringLiteral("\n  <!DOCTYPE html><p>x</p>") << QStringLiteral("\n  <!DOCTYPE html>@<p>x</p>");
    QTest::newRow("nothing") << QStringLiteral("<p>x</p>") << QStringLiteral("@<p>x</p>");
    QTest::newRow("doctype not leading")
        << QStringLiteral("<p>a</p><!doctype html>") << QStringLiteral("@<p>a</p><!doctype html>");
}

void TestBrowserView::inject_bridge_token()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
    QCOMPARE(orvane::inject_bridge_token(html, token),
             expected.replace(QLatin1Char('@'), bridge_token_script(token)));
}

// Each row's statements run on an application screen; only the listed signals may follow.
void TestBrowserView::bridge_messages_data()
{
    QTest::addColumn<QString>("statements");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("id") << QStringLiteral("console.log('velorande:quote-delete:42')")
                        << QStringList{QStringLiteral("quote-delete(42)")};
    QTest::newRow("negative id") << QStringLiteral("console.log('velorande:inventory-dismiss:-3')")
                                 << QStringList{QStringLiteral("inventory-dismiss(-3)")};
    QTest::newRow("id:id") << QStringLiteral("console.log('velorande:inventory-resolve-candidate:12:345')")
                           << QStringList{QStringLiteral("inventory-resolve-candidate(12,345)")};
    QTest::newRow("id:id splits at the first colon only")
        << QStringLiteral("console.log('velorande:inventory-resolve-candidate:12:34:5')") << QStringList{};
    QTest::newRow("url keeps its colons")
        << QStringLiteral("console.log('velorande:open-url:https://shop.example/a?b=c')")
        << QStringList{QStringLiteral("open-url(https://shop.example/a?b=c)")};
    QTest::newRow("json") << QStringLiteral(
                                 "console.log('velorande:settings-save:' + JSON.stringify({k: 'a:b'}))")
                          << QStringList{QStringLiteral("settings-save({\"k\":\"a:b\"})")};
    QTest::newRow("placeholder argument") << QStringLiteral("console.log('velorande:quote-new:1')")
                                          << QStringList{QStringLiteral("quote-new()")};
    QTest::newRow("missing argument")
        << QStringLiteral("console.log('velorande:quote-new')") << QStringList{};
    QTest::newRow("empty argument") << QStringLiteral("console.log('velorande:quote-delete:')")
                                    << QStringList{};
    QTest::newRow("unknown action") << QStringLiteral("console.log('velorande:no-such-action:1')")
                                    << QStringList{};
    QTest::newRow("not an integer") << QStringLiteral("console.log('velorande:quote-delete:4x')")
                                    << QStringList{};
    QTest::newRow("spaces around an id")
        << QStringLiteral("console.log('velorande:quote-delete: 4')") << QStringList{};
    // console.info is not wrapped, so the row chooses the token itself.
    QTest::newRow("right token") << READ_OWN_TOKEN +
                                        QStringLiteral(";console.info('velorande:' + t + '|quote-delete:8')")
                                 << QStringList{QStringLiteral("quote-delete(8)")};
    QTest::newRow("token one character off")
        << READ_OWN_TOKEN + QStringLiteral(";t = t.slice(0, -1) + (t.slice(-1) === '0' ? '1' : '0');"
                                           "console.info('velorande:' + t + '|quote-delete:7')")
        << QStringList{};
    QTest::newRow("no token") << QStringLiteral("console.warn('velorande:quote-delete:7')") << QStringList{};
    QTest::newRow("first argument not a string")
        << QStringLiteral("console.log({toString: function () { return 'velorande:quote-delete:7'; }})")
        << QStringList{};
}

void TestBrowserView::bridge_messages()
{
    QFETCH(QString, statements);
    QFETCH(QStringList, expected);
    SignalRecorder recorder(m_view.get());
    m_view->show_screen(screen_html(statements));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count("sales-refresh"), 1, ENGINE_TIMEOUT_MS);
    QCOMPARE(recorder.events("sales-refresh"), expected);
    QVERIFY(is_app_url(m_view->url()));
}

// Far beyond what setHtml accepts (kept out of layout, which is not what is tested here);
// Japanese text arrives intact.
void TestBrowserView::large_screen_is_served()
{
    QString bulk;
    bulk.reserve(3'200'000);
    while (bulk.size() < 3'000'000)
        bulk += QStringLiteral("見積 %1 株式会社サンプル ").arg(bulk.size());
    SignalRecorder recorder(m_view.get());
    m_view->show_screen(
        QStringLiteral("<!DOCTYPE html><html><head><title>見積一覧</title></head><body><div hidden>") + bulk +
        QStringLiteral("</div><script>console.log('velorande:quote-edit:3')</script></body></html>"));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count("quote-edit"), 1, ENGINE_TIMEOUT_MS);
    QCOMPARE(recorder.events(), QStringList{QStringLiteral("quote-edit(3)")});
    QTRY_COMPARE_WITH_TIMEOUT(m_view->title(), QStringLiteral("見積一覧"), ENGINE_TIMEOUT_MS);
}

// A web page cannot speak on the bridge, not even with a screen's token.
void TestBrowserView::web_page_is_not_heard()
{
    m_view->show_screen(screen_html(QStringLiteral("void 0")));
    QTRY_VERIFY_WITH_TIMEOUT(!token_of(m_view.get()).isEmpty(), ENGINE_TIMEOUT_MS);
    const QString token = token_of(m_view.get());
    m_server.set_page(QStringLiteral("/shop"),
                      QStringLiteral("<html><head><title>shop</title></head><body><script>"
                                     "console.log('velorande:quote-delete:5');"
                                     "console.log('velorande:%1|quote-delete:6');"
                                     "console.info('velorande:%1|quote-delete:7');"
                                     "</script></body></html>")
                          .arg(token)
                          .toUtf8());
    SignalRecorder recorder(m_view.get());
    QVERIFY(load(m_view.get(), m_server.url(QStringLiteral("/shop"))));
    QCOMPARE(m_view->url().scheme(), QStringLiteral("http"));
    // The next screen's sentinel arrives after anything the web page logged.
    m_view->show_screen(screen_html(QStringLiteral("void 0")));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count("sales-refresh"), 1, ENGINE_TIMEOUT_MS);
    QCOMPARE(recorder.events("sales-refresh"), QStringList{});
}

// Web content can neither read a generated screen (and its token) nor go to one.
void TestBrowserView::web_page_cannot_reach_screens()
{
    auto screen_view = make_view();
    screen_view->show_screen(screen_html(QStringLiteral("void 0"), QStringLiteral("secret")));
    QTRY_COMPARE_WITH_TIMEOUT(screen_view->title(), QStringLiteral("secret"), ENGINE_TIMEOUT_MS);
    const QString screen_url = screen_view->url().toString();
    QVERIFY(is_app_url(screen_view->url()));

    m_server.set_page(QStringLiteral("/probe"),
                      QStringLiteral("<html><head><title>probe</title></head><body><script>"
                                     "fetch('%1').then(function (r) { return r.text(); })"
                                     ".then(function (t) { document.title = 'read ' + t.length; },"
                                     "      function () { document.title = 'refused';"
                                     "  location.href = '%1';"
                                     "  setTimeout(function () { document.title = 'stayed'; }, 700); });"
                                     "</script></body></html>")
                          .arg(screen_url)
                          .toUtf8());
    QVERIFY(load(m_view.get(), m_server.url(QStringLiteral("/probe"))));
    QTRY_COMPARE_WITH_TIMEOUT(m_view->title(), QStringLiteral("stayed"), ENGINE_TIMEOUT_MS);
    QCOMPARE(m_view->url(), m_server.url(QStringLiteral("/probe")));
}

// A web page cannot take its tab back or forward onto a screen (history.back() and
// history.forward() are refused); the application's own back and forward can, and the
// screen comes back able to speak.
void TestBrowserView::only_the_application_steps_onto_a_screen()
{
    auto view = make_view();
    m_server.set_page(QStringLiteral("/a"), QByteArrayLiteral("<html><head><title>a</title></head></html>"));
    m_server.set_page(QStringLiteral("/w"), QByteArrayLiteral("<html><head><title>w</title></head></html>"));
    SignalRecorder recorder(view.get());
    QVERIFY(load(view.get(), m_server.url(QStringLiteral("/a"))));
    view->show_screen(screen_html(QStringLiteral("void 0"), QStringLiteral("S")));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count("sales-refresh"), 1, ENGINE_TIMEOUT_MS);
    const QUrl screen = view->url();
    QVERIFY(is_app_url(screen));
    QVERIFY(load(view.get(), m_server.url(QStringLiteral("/w"))));

    // Had the step gone through, the page and its timer would be gone.
    view->page()->runJavaScript(
        QStringLiteral("history.back(); setTimeout(function () { document.title = 'stayed'; }, 700);"));
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("stayed"), ENGINE_TIMEOUT_MS);
    QCOMPARE(view->url(), m_server.url(QStringLiteral("/w")));
    view->page()->runJavaScript(
        QStringLiteral("history.go(-1); setTimeout(function () { document.title = 'stayed again'; }, 700);"));
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("stayed again"), ENGINE_TIMEOUT_MS);
    QCOMPARE(view->url(), m_server.url(QStringLiteral("/w")));

    view->back(); // what the window's back button and the context menu's 戻る call
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), screen, ENGINE_TIMEOUT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count("sales-refresh"), 2, ENGINE_TIMEOUT_MS);

    view->back();
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), m_server.url(QStringLiteral("/a")), ENGINE_TIMEOUT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("a"), ENGINE_TIMEOUT_MS);
    view->page()->runJavaScript(
        QStringLiteral("history.forward(); setTimeout(function () { document.title = 'stayed'; }, 700);"));
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("stayed"), ENGINE_TIMEOUT_MS);
    QCOMPARE(view->url(), m_server.url(QStringLiteral("/a")));

    view->forward();
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), screen, ENGINE_TIMEOUT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.count("sales-refresh"), 3, ENGINE_TIMEOUT_MS);
    QCOMPARE(recorder.events("sales-refresh"), QStringList{});
}

// A web page that leaves for a screen still runs its pagehide and unload handlers once the
// tab's address is the screen's; with a screen's old token and a script that claims an
// application address as its source, it still cannot speak. Nor can a later document with
// the token of an earlier one.
void TestBrowserView::leaving_page_cannot_speak_for_the_screen()
{
    QWebEngineView holder;
    holder.resize(800, 600);
    auto *page = new RecordingPage(m_profile, &holder);
    holder.setPage(page);
    holder.show();
    QSignalSpy heard(page, &WebPage::bridge_message);

    QSignalSpy first(page, &QWebEnginePage::loadFinished);
    const QUrl first_screen = page->show_screen(screen_html(QStringLiteral("void 0")));
    QTRY_COMPARE_WITH_TIMEOUT(heard.count(), 1, ENGINE_TIMEOUT_MS);
    const QString leaked = app_scheme_handler(m_profile)->document_token(page, first_screen);
    QVERIFY(!leaked.isEmpty());

    const QString say = QStringLiteral("console.log('velorande:%1|quote-delete:%2');"
                                       "console.info('velorande:%1|quote-delete:%2');");
    m_server.set_page(QStringLiteral("/leaving"),
                      QStringLiteral("<html><head><title>leaving</title></head><body><script>"
                                     "window.addEventListener('pagehide', function () { %1 });"
                                     "window.addEventListener('unload', function () { %2 });"
                                     "\n//# sourceURL=orvane://app/screen/1\n"
                                     "</script></body></html>")
                          .arg(say.arg(leaked).arg(5), say.arg(leaked).arg(6))
                          .toUtf8());
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    page->load(m_server.url(QStringLiteral("/leaving")));
    QVERIFY(loaded.wait(ENGINE_TIMEOUT_MS));

    const QUrl next_screen = page->show_screen(
        screen_html(QStringLiteral("console.info('velorande:%1|quote-delete:7')").arg(leaked)));
    QTRY_COMPARE_WITH_TIMEOUT(heard.count(), 2, ENGINE_TIMEOUT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(page->entries.begin(), page->entries.end(),
                                         [](const RecordingPage::Entry &e) {
                                             return e.message.endsWith(QLatin1String("quote-delete:6"));
                                         }),
                             ENGINE_TIMEOUT_MS);
    // The handlers did run, and spoke while the tab's address was already the screen's.
    int leaving_seen_on_screen = 0;
    for (const RecordingPage::Entry &e : page->entries) {
        if (e.message.contains(leaked) &&
            (e.message.endsWith(QLatin1String(":5")) || e.message.endsWith(QLatin1String(":6")))) {
            QCOMPARE(e.source, QStringLiteral("orvane://app/screen/1"));
            leaving_seen_on_screen += e.page_url == next_screen;
        }
    }
    QVERIFY(leaving_seen_on_screen > 0);
    QCOMPARE(heard.count(), 2);
    for (const QList<QVariant> &args : heard)
        QCOMPARE(args.at(0).toString(), QStringLiteral("sales-refresh"));
}

// A screen replaced by another still runs its leaving handlers, with its own token, before and
// while the new screen commits; once the navigation away from it has been accepted, none of
// them may reach the new screen's controller.
void TestBrowserView::replaced_screen_is_silent()
{
    QWebEngineView holder;
    holder.resize(800, 600);
    auto *page = new RecordingPage(m_profile, &holder);
    holder.setPage(page);
    holder.show();
    QSignalSpy heard(page, &WebPage::bridge_message);

    page->show_screen(screen_html(QStringLiteral(
        "window.addEventListener('pagehide', function () { console.log('velorande:quote-delete:5'); });"
        "window.addEventListener('unload', function () { console.log('velorande:quote-delete:6'); });"
        "document.addEventListener('visibilitychange', function () {"
        "  console.log('velorande:quote-delete:7'); })")));
    QTRY_COMPARE_WITH_TIMEOUT(heard.count(), 1, ENGINE_TIMEOUT_MS);

    page->show_screen(screen_html(QStringLiteral("void 0"), QStringLiteral("次の画面")));
    QTRY_COMPARE_WITH_TIMEOUT(heard.count(), 2, ENGINE_TIMEOUT_MS);
    // The leaving handlers did speak (the engine passed their lines on) ...
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(page->entries.begin(), page->entries.end(),
                                         [](const RecordingPage::Entry &e) {
                                             return e.message.contains(QLatin1String("|quote-delete:"));
                                         }),
                             ENGINE_TIMEOUT_MS);
    QTest::qWait(200);
    // ... and were not heard.
    QCOMPARE(heard.count(), 2);
    for (const QList<QVariant> &args : heard)
        QCOMPARE(args.at(0).toString(), QStringLiteral("sales-refresh"));
}

int main(int argc, char **argv)
{
    orvane::test::Sandbox sandbox;
    orvane::prepare_web_engine();
    // Every host name resolves to this machine, where the test's own server answers. The engine
    // reads its flags from the command line after --webEngineArgs, or else from
    // QTWEBENGINE_CHROMIUM_FLAGS (split at spaces, which the rule contains), so they all go there.
    QList<QByteArray> engine_args{QByteArrayLiteral("--webEngineArgs")};
    for (const QByteArray &flag : qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ')) {
        if (!flag.isEmpty())
            engine_args << flag;
    }
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    engine_args << QByteArrayLiteral("--host-resolver-rules=MAP * 127.0.0.1");
    std::vector<char *> app_args(argv, argv + argc);
    for (QByteArray &arg : engine_args)
        app_args.push_back(arg.data());
    int app_argc = int(app_args.size());
    app_args.push_back(nullptr);
    QApplication app(app_argc, app_args.data());
    TestBrowserView test;
    return QTest::qExec(&test, argc, argv);
}
