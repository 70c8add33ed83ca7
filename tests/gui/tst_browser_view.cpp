// The browser view with the real engine: the page bridge and who may speak on it, generated
// screens through the application scheme, new windows, the address check and the context menu.
#include "browser/app_scheme.h"
#include "browser/browser_view.h"
#include "local_http_server.h"
#include "shell/page_router.h"
#include "testutil.h"
#include "text/invoice_number.h"
#include "browser/web_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEngineProfile>
#include <QtTest/QtTest>
#include <memory>

using namespace orvane;

namespace {

constexpr int ENGINE_TIMEOUT_MS = 30'000;

// A page action as "action(argument)", an id pair's two ids joined by a comma.
QString action_text(const PageAction &action)
{
    QString argument;
    if (const int *id = std::get_if<int>(&action.argument))
        argument = QString::number(*id);
    else if (const QString *text = std::get_if<QString>(&action.argument))
        argument = *text;
    else if (const IdPair *ids = std::get_if<IdPair>(&action.argument))
        argument = QStringLiteral("%1,%2").arg(ids->first).arg(ids->second);
    return action.name + QLatin1Char('(') + argument + QLatin1Char(')');
}

// Records every signal a view declares, as "name(arg,arg)", and each page action as its action
// text, under the action's name.
class SignalRecorder
{
public:
    explicit SignalRecorder(BrowserView *view)
    {
        const QMetaObject &mo = BrowserView::staticMetaObject;
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
            const QMetaMethod m = mo.method(i);
            if (m.methodType() == QMetaMethod::Signal)
                m_spies.emplace_back(m.name(), std::make_unique<QSignalSpy>(view, m));
        }
    }
    QStringList events(const QByteArray &except = {}) const
    {
        QStringList out;
        for (const auto &[name, spy] : m_spies) {
            for (const QList<QVariant> &args : *spy) {
                const QString event = event_text(name, args);
                if (except.isEmpty() || !event.startsWith(QString::fromLatin1(except + '(')))
                    out << event;
            }
        }
        return out;
    }
    int count(const QByteArray &name) const
    {
        const QString prefix = QString::fromLatin1(name + '(');
        int n = 0;
        for (const QString &event : events()) {
            if (event.startsWith(prefix))
                ++n;
        }
        return n;
    }

private:
    static QString event_text(const QByteArray &name, const QList<QVariant> &args)
    {
        if (args.size() == 1 && args.at(0).metaType() == QMetaType::fromType<PageAction>())
            return action_text(args.at(0).value<PageAction>());
        QStringList parts;
        for (const QVariant &a : args)
            parts << a.toString();
        return QString::fromLatin1(name) + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
    }

    std::vector<std::pair<QByteArray, std::unique_ptr<QSignalSpy>>> m_spies;
};

// An application screen whose script runs the given statements and then logs the sentinel.
QString screen_html(const QString &statements, const QString &title = QStringLiteral("画面"))
{
    return QStringLiteral(
               "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\"><title>%1</title></head>"
               "<body><p>画面</p><script>%2;console.log(\"velorande:sales-refresh:1\");</script></body></"
               "html>")
        .arg(title, statements);
}

// Page script: the document's own token, read from the script the bridge put in, in t.
const QString READ_OWN_TOKEN =
    QStringLiteral("var t = document.scripts[0].textContent.match(/t=\"([0-9a-f]{32})\"/)[1]");

// Records what reaches the page's console hook, with the page's address at that moment.
class RecordingPage : public WebPage
{
public:
    using WebPage::WebPage;
    struct Entry
    {
        QString message;
        QUrl page_url;
        QString source;
    };
    QList<Entry> entries;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int line,
                                  const QString &source) override
    {
        entries.append({message, url(), source});
        WebPage::javaScriptConsoleMessage(level, message, line, source);
    }
};

QMessageBox *wait_for_message_box()
{
    QMessageBox *found = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            found = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            return found != nullptr;
        },
        5000);
    return shown ? found : nullptr;
}

} // namespace

class TestBrowserView : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_storage;
    QWebEngineProfile *m_profile = nullptr;
    test::LocalHttpServer m_server;
    std::unique_ptr<BrowserView> m_view;

    std::unique_ptr<BrowserView> make_view()
    {
        auto view = std::make_unique<BrowserView>(m_profile);
        view->resize(800, 600);
        view->show();
        return view;
    }

    // The token of the document the view shows now.
    QString token_of(BrowserView *view) const
    {
        return app_scheme_handler(m_profile)->document_token(view->web_page(), view->url());
    }

    bool load(BrowserView *view, const QUrl &url)
    {
        QSignalSpy finished(view, &QWebEngineView::loadFinished);
        view->setUrl(url);
        return finished.wait(ENGINE_TIMEOUT_MS) && finished.last().at(0).toBool();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        m_profile = create_browser_profile(m_storage.filePath(QStringLiteral("VelorandeBrowser")), this);
        QVERIFY(app_scheme_handler(m_profile));
        m_view = make_view();
    }

    void cleanupTestCase() { m_view.reset(); }

    void tokens_are_hex_and_fresh()
    {
        static const QRegularExpression hex(QStringLiteral("\\A[0-9a-f]{32}\\z"));
        const QString token = make_bridge_token();
        QVERIFY(hex.match(token).hasMatch());
        QVERIFY(make_bridge_token() != token);
    }

    void inject_bridge_token_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected"); // "@" marks where the script goes
        QTest::newRow("head with attributes, any case")
            << QStringLiteral("<!DOCTYPE html><html lang=\"ja\"><HEAD data-x=\"1\"><title>a</title></HEAD>")
            << QStringLiteral("<!DOCTYPE html><html lang=\"ja\"><HEAD data-x=\"1\">@<title>a</title></HEAD>");
        QTest::newRow("header is not head")
            << QStringLiteral("<html><body><header>x</header></body></html>")
            << QStringLiteral("<html>@<body><header>x</header></body></html>");
        QTest::newRow("html tag only")
            << QStringLiteral("<!doctype html><Html lang=\"ja\"><body>x</body></Html>")
            << QStringLiteral("<!doctype html><Html lang=\"ja\">@<body>x</body></Html>");
        QTest::newRow("doctype only, leading white space") << QStringLiteral("\n  <!DOCTYPE html><p>x</p>")
                                                           << QStringLiteral("\n  <!DOCTYPE html>@<p>x</p>");
        QTest::newRow("nothing") << QStringLiteral("<p>x</p>") << QStringLiteral("@<p>x</p>");
        QTest::newRow("doctype not leading")
            << QStringLiteral("<p>a</p><!doctype html>") << QStringLiteral("@<p>a</p><!doctype html>");
    }
    void inject_bridge_token()
    {
        QFETCH(QString, html);
        QFETCH(QString, expected);
        const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
        QCOMPARE(orvane::inject_bridge_token(html, token),
                 expected.replace(QLatin1Char('@'), bridge_token_script(token)));
    }

    // Each row's statements run on an application screen; only the listed signals may follow.
    void bridge_messages_data()
    {
        QTest::addColumn<QString>("statements");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("id") << QStringLiteral("console.log('velorande:quote-delete:42')")
                            << QStringList{QStringLiteral("quote-delete(42)")};
        QTest::newRow("negative id") << QStringLiteral("console.log('velorande:inventory-dismiss:-3')")
                                     << QStringList{QStringLiteral("inventory-dismiss(-3)")};
        QTest::newRow("id:id") << QStringLiteral(
                                      "console.log('velorande:inventory-resolve-candidate:12:345')")
                               << QStringList{QStringLiteral("inventory-resolve-candidate(12,345)")};
        QTest::newRow("id:id splits at the first colon only")
            << QStringLiteral("console.log('velorande:inventory-resolve-candidate:12:34:5')")
            << QStringList{};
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
        QTest::newRow("empty argument")
            << QStringLiteral("console.log('velorande:quote-delete:')") << QStringList{};
        QTest::newRow("unknown action")
            << QStringLiteral("console.log('velorande:no-such-action:1')") << QStringList{};
        QTest::newRow("not an integer")
            << QStringLiteral("console.log('velorande:quote-delete:4x')") << QStringList{};
        QTest::newRow("spaces around an id")
            << QStringLiteral("console.log('velorande:quote-delete: 4')") << QStringList{};
        // console.info is not wrapped, so the row chooses the token itself.
        QTest::newRow("right token") << READ_OWN_TOKEN +
                                            QStringLiteral(
                                                ";console.info('velorande:' + t + '|quote-delete:8')")
                                     << QStringList{QStringLiteral("quote-delete(8)")};
        QTest::newRow("token one character off")
            << READ_OWN_TOKEN + QStringLiteral(";t = t.slice(0, -1) + (t.slice(-1) === '0' ? '1' : '0');"
                                               "console.info('velorande:' + t + '|quote-delete:7')")
            << QStringList{};
        QTest::newRow("no token") << QStringLiteral("console.warn('velorande:quote-delete:7')")
                                  << QStringList{};
        QTest::newRow("first argument not a string")
            << QStringLiteral("console.log({toString: function () { return 'velorande:quote-delete:7'; }})")
            << QStringList{};
    }
    void bridge_messages()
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
    void large_screen_is_served()
    {
        QString bulk;
        bulk.reserve(3'200'000);
        while (bulk.size() < 3'000'000)
            bulk += QStringLiteral("見積 %1 株式会社サンプル ").arg(bulk.size());
        SignalRecorder recorder(m_view.get());
        m_view->show_screen(
            QStringLiteral("<!DOCTYPE html><html><head><title>見積一覧</title></head><body><div hidden>") +
            bulk +
            QStringLiteral("</div><script>console.log('velorande:quote-edit:3')</script></body></html>"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.count("quote-edit"), 1, ENGINE_TIMEOUT_MS);
        QCOMPARE(recorder.events(), QStringList{QStringLiteral("quote-edit(3)")});
        QTRY_COMPARE_WITH_TIMEOUT(m_view->title(), QStringLiteral("見積一覧"), ENGINE_TIMEOUT_MS);
    }

    // The application's screens in different tabs share one renderer process; a web page in a
    // tab of its own is not put into it.
    void screens_share_one_renderer()
    {
        auto second = make_view();
        auto web = make_view();
        m_view->show_screen(screen_html(QStringLiteral("void 0"), QStringLiteral("first")));
        second->show_screen(screen_html(QStringLiteral("void 0"), QStringLiteral("second")));
        m_server.set_page(QStringLiteral("/shop"),
                          QByteArrayLiteral("<html><head><title>shop</title></head><body></body></html>"));
        QVERIFY(load(web.get(), m_server.url(QStringLiteral("/shop"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_view->title(), QStringLiteral("first"), ENGINE_TIMEOUT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(second->title(), QStringLiteral("second"), ENGINE_TIMEOUT_MS);
        const qint64 screens = m_view->page()->renderProcessPid();
        QVERIFY(screens > 0);
        QCOMPARE(second->page()->renderProcessPid(), screens);
        QVERIFY(web->page()->renderProcessPid() > 0);
        QVERIFY(web->page()->renderProcessPid() != screens);
    }

    // A web page cannot speak on the bridge, not even with a screen's token.
    void web_page_is_not_heard()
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
    void web_page_cannot_reach_screens()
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
    void only_the_application_steps_onto_a_screen()
    {
        auto view = make_view();
        m_server.set_page(QStringLiteral("/a"),
                          QByteArrayLiteral("<html><head><title>a</title></head></html>"));
        m_server.set_page(QStringLiteral("/w"),
                          QByteArrayLiteral("<html><head><title>w</title></head></html>"));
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
        view->page()->runJavaScript(QStringLiteral(
            "history.go(-1); setTimeout(function () { document.title = 'stayed again'; }, 700);"));
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("stayed again"), ENGINE_TIMEOUT_MS);
        QCOMPARE(view->url(), m_server.url(QStringLiteral("/w")));

        view->back(); // what the window's back button and the context menu's 戻る call
        QTRY_COMPARE_WITH_TIMEOUT(view->url(), screen, ENGINE_TIMEOUT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.count("sales-refresh"), 2, ENGINE_TIMEOUT_MS);

        view->back();
        QTRY_COMPARE_WITH_TIMEOUT(view->url(), m_server.url(QStringLiteral("/a")), ENGINE_TIMEOUT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("a"), ENGINE_TIMEOUT_MS);
        view->page()->runJavaScript(QStringLiteral(
            "history.forward(); setTimeout(function () { document.title = 'stayed'; }, 700);"));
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
    void leaving_page_cannot_speak_for_the_screen()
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
    void replaced_screen_is_silent()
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

    void new_window_becomes_new_tab()
    {
        const QUrl popup = m_server.url(QStringLiteral("/popup"));
        m_server.set_page(QStringLiteral("/popup"), QByteArrayLiteral("<html><body>popup</body></html>"));
        m_server.set_page(
            QStringLiteral("/opener"),
            QStringLiteral("<html><body><script>window.open('%1', '_blank');</script></body></html>")
                .arg(popup.toString())
                .toUtf8());
        QSignalSpy new_tab(m_view.get(), &BrowserView::new_tab_requested);
        QVERIFY(load(m_view.get(), m_server.url(QStringLiteral("/opener"))));
        QTRY_COMPARE_WITH_TIMEOUT(new_tab.count(), 1, ENGINE_TIMEOUT_MS);
        QCOMPARE(new_tab.at(0).at(0).toUrl(), popup);
        QCOMPARE(m_view->url(), m_server.url(QStringLiteral("/opener")));
    }

    // PDFs open in the engine's own viewer, not as a download.
    void pdf_opens_in_the_view()
    {
        const QString path = m_storage.filePath(QStringLiteral("見積書.pdf"));
        {
            QPdfWriter writer(path);
            QPainter painter(&writer);
            painter.drawText(100, 100, QStringLiteral("見積書"));
        }
        QSignalSpy downloads(m_profile, &QWebEngineProfile::downloadRequested);
        QVERIFY(load(m_view.get(), QUrl::fromLocalFile(path)));
        QCOMPARE(m_view->url(), QUrl::fromLocalFile(path));
        QTest::qWait(200);
        QCOMPARE(downloads.count(), 0);
    }

    void host_allowed_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<bool>("result");
        QTest::newRow("same") << "xn--pple-43d.com"
                              << "xn--pple-43d.com" << true;
        QTest::newRow("www form") << "www.xn--pple-43d.com"
                                  << "xn--pple-43d.com" << true;
        QTest::newRow("allowed with www") << "xn--pple-43d.com"
                                          << "www.xn--pple-43d.com" << true;
        QTest::newRow("subdomain") << "shop.xn--pple-43d.com"
                                   << "xn--pple-43d.com" << true;
        QTest::newRow("same ending, other site") << "evilxn--pple-43d.com"
                                                 << "xn--pple-43d.com" << false;
        QTest::newRow("parent of allowed") << "xn--pple-43d.com"
                                           << "shop.xn--pple-43d.com" << false;
        QTest::newRow("empty host") << ""
                                    << "xn--pple-43d.com" << false;
    }
    void host_allowed()
    {
        QFETCH(QString, host);
        QFETCH(QString, allowed);
        QFETCH(bool, result);
        QCOMPARE(orvane::host_allowed(host, QStringList{allowed}), result);
    }

    // A look-alike host is stopped and asked about; "それでも開く" opens it, and from then on its
    // "www." form and subdomains open in that view without asking; another view asks again.
    void risky_navigation_is_stopped_and_asked()
    {
        m_server.set_page(QStringLiteral("/"),
                          QByteArrayLiteral("<html><head><title>look-alike</title></head></html>"));
        m_server.set_page(QStringLiteral("/start"),
                          QByteArrayLiteral("<html><head><title>start</title></head></html>"));
        const QUrl start = m_server.url(QStringLiteral("/start"));
        const QUrl risky = m_server.url(QStringLiteral("/"), QStringLiteral("xn--pple-43d.com"));
        QVERIFY(load(m_view.get(), start));

        QSignalSpy stopped(m_view.get(), &BrowserView::risky_navigation_requested);
        m_view->setUrl(risky);
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, ENGINE_TIMEOUT_MS);
        const QString url = stopped.at(0).at(0).toString();
        const QString reason = stopped.at(0).at(1).toString();
        QCOMPARE(QUrl(url), risky);
        QVERIFY2(reason.contains(QStringLiteral("キリル文字")), qPrintable(reason));
        QTRY_COMPARE_WITH_TIMEOUT(m_view->url(), start, 5000);

        // "開かない": the view stays where it was.
        QTimer::singleShot(0, this, [] {
            if (QMessageBox *box = wait_for_message_box())
                box->findChild<QAbstractButton *>(QStringLiteral("doNotOpen"))->click();
        });
        confirm_risky_navigation(m_view.get(), url, reason);
        QVERIFY(m_view->web_page()->allowed_risky_hosts().isEmpty());
        QTest::qWait(300);
        QCOMPARE(m_view->url(), start);

        // "それでも開く": allowed in this view and opened.
        QSignalSpy finished(m_view.get(), &QWebEngineView::loadFinished);
        QTimer::singleShot(0, this, [] {
            if (QMessageBox *box = wait_for_message_box())
                box->findChild<QAbstractButton *>(QStringLiteral("openAnyway"))->click();
        });
        confirm_risky_navigation(m_view.get(), url, reason);
        QTRY_COMPARE_WITH_TIMEOUT(m_view->url(), risky, ENGINE_TIMEOUT_MS);
        QTRY_COMPARE_WITH_TIMEOUT(m_view->title(), QStringLiteral("look-alike"), ENGINE_TIMEOUT_MS);

        QVERIFY(
            load(m_view.get(), m_server.url(QStringLiteral("/"), QStringLiteral("www.xn--pple-43d.com"))));
        QVERIFY(
            load(m_view.get(), m_server.url(QStringLiteral("/"), QStringLiteral("shop.xn--pple-43d.com"))));
        QCOMPARE(stopped.count(), 1);

        auto other = make_view();
        QSignalSpy other_stopped(other.get(), &BrowserView::risky_navigation_requested);
        other->setUrl(risky);
        QTRY_COMPARE_WITH_TIMEOUT(other_stopped.count(), 1, ENGINE_TIMEOUT_MS);
    }

    // A typed address is checked as it was written: QUrl turns "xn--amazon-hk68a" (Punycode of
    // U+FEFF + "amazon") into "amazon" before the engine asks, so only the typed text tells.
    void typed_address_is_checked_as_written()
    {
        const QUrl written = m_server.url(QStringLiteral("/"), QStringLiteral("xn--amazon-hk68a.jp"));
        const QString text = QStringLiteral("http://xn--amazon-hk68a.jp:%1/").arg(written.port());
        QCOMPARE(written.host(), QStringLiteral("amazon.jp"));
        auto view = make_view();
        QSignalSpy stopped(view.get(), &BrowserView::risky_navigation_requested);
        view->open_typed(text, QUrl(text));
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, ENGINE_TIMEOUT_MS);
        QVERIFY2(stopped.at(0).at(1).toString().contains(QStringLiteral("xn--")),
                 qPrintable(stopped.at(0).at(1).toString()));
        // The same address reached without its text (a link, a reload) only has QUrl's form, which
        // the check lets through.
        QSignalSpy finished(view.get(), &QWebEngineView::loadFinished);
        view->setUrl(QUrl(text));
        QVERIFY(finished.wait(ENGINE_TIMEOUT_MS));
        QCOMPARE(stopped.count(), 1);
    }

    void risky_address_box()
    {
        const QString url = QStringLiteral("https://xn--pple-43d.com/") + QString(300, QLatin1Char('a'));
        std::unique_ptr<QMessageBox> box(make_risky_address_box(nullptr, url, QStringLiteral("理由の文")));
        QCOMPARE(box->windowTitle(), QStringLiteral("偽のサイトの可能性があります"));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QVERIFY(box->text().contains(QStringLiteral("\u3000サイトの名前：\u0430pple.com\n")));
        QVERIFY(box->text().contains(QStringLiteral("\u3000理由：理由の文\n")));
        QCOMPARE(box->informativeText(), QStringLiteral("アドレス：") + url.left(200));
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("開かない"));
        QCOMPARE(box->buttons().size(), 2);
    }

    void context_menu_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("items"); // "-" for a separator
        const QStringList nav{QStringLiteral("戻る"), QStringLiteral("進む"), QStringLiteral("再読み込み")};
        const QStringList tail =
            QStringList{QStringLiteral("-"), QStringLiteral("コピー"), QStringLiteral("-")} + nav;
        auto fields = [](const QString &preview) {
            return QStringList{QStringLiteral("\"%1\" を商品名欄へ").arg(preview),
                               QStringLiteral("\"%1\" を価格欄へ").arg(preview),
                               QStringLiteral("\"%1\" を商品詳細欄へ").arg(preview),
                               QStringLiteral("\"%1\" を購入店名欄へ").arg(preview)};
        };
        QTest::newRow("nothing") << QString() << false << QString() << nav;
        QTest::newRow("25 characters") << QStringLiteral("  ABCDEFGHIJKLMNOPQRSTUVWXY ") << false << QString()
                                       << fields(QStringLiteral("ABCDEFGHIJKLMNOPQRST…")) + tail;
        QTest::newRow("20 characters, one outside the BMP")
            << QStringLiteral("𠮷ABCDEFGHIJKLMNOPQRS") << false << QString()
            << fields(QStringLiteral("𠮷ABCDEFGHIJKLMNOPQRS")) + tail;
        QTest::newRow("selection in an editable field")
            << QStringLiteral("税込1,980円") << true << QString()
            << QStringList{QStringLiteral("貼り付け"), QStringLiteral("-")} +
                   fields(QStringLiteral("税込1,980円")) + tail;
        QTest::newRow("ampersand shown as itself")
            << QStringLiteral("A&B") << false << QString() << fields(QStringLiteral("A&&B")) + tail;
        QTest::newRow("web link, upper-case scheme")
            << QString() << false << QStringLiteral(" HTTPS://shop.example/item ")
            << QStringList{QStringLiteral("リンクを新しいタブで開く"),
                           QStringLiteral("リンクを外部ブラウザで開く"),
                           QStringLiteral("リンクのアドレスをコピー"), QStringLiteral("-")} +
                   nav;
        QTest::newRow("mailto link") << QString() << false << QStringLiteral("mailto:info@example.jp") << nav;
        QTest::newRow("javascript link") << QString() << false << QStringLiteral("javascript:void(0)") << nav;
        QTest::newRow("registration number")
            << QStringLiteral("登録番号 T1234-5678-9012-3") << false << QString()
            << QStringList{QStringLiteral("T1234567890123 を国税庁の確認ページで開く"), QStringLiteral("-")} +
                   fields(QStringLiteral("登録番号 T1234-5678-9012…")) + tail;
    }
    void context_menu()
    {
        QFETCH(QString, selected);
        QFETCH(bool, editable);
        QFETCH(QString, link);
        QFETCH(QStringList, items);
        QMenu menu;
        m_view->populate_context_menu(&menu, ContextTarget{selected, editable, link});
        QStringList texts;
        for (const QAction *a : menu.actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(texts, items);
    }

    // A right click on a page shows the application's menu for what is selected there.
    void right_click_shows_application_menu()
    {
        m_server.set_page(
            QStringLiteral("/selected"),
            QStringLiteral("<html><body style=\"margin:0\"><p id=\"p\" style=\"margin:0;font-size:40px\">"
                           "税込1,980円</p><script>var r = document.createRange();"
                           "r.selectNodeContents(document.getElementById('p'));"
                           "getSelection().addRange(r);</script></body></html>")
                .toUtf8());
        QVERIFY(load(m_view.get(), m_server.url(QStringLiteral("/selected"))));
        QWidget *surface = m_view->focusProxy();
        QVERIFY(surface);
        QMenu *menu = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(30, 20));
                return QTest::qWaitFor(
                    [&] {
                        for (QWidget *w : QApplication::topLevelWidgets()) {
                            if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                                menu = m;
                        }
                        return menu != nullptr;
                    },
                    1000);
            },
            ENGINE_TIMEOUT_MS);
        QVERIFY(shown);
        QStringList texts;
        for (const QAction *a : menu->actions())
            texts << a->text();
        QVERIFY2(texts.contains(QStringLiteral("\"税込1,980円\" を価格欄へ")), qPrintable(texts.join(u'|')));
        QVERIFY(!texts.contains(QStringLiteral("貼り付け")));
        menu->close();
    }

    void context_menu_actions()
    {
        m_server.set_page(QStringLiteral("/item"), QByteArrayLiteral("<html><body>item</body></html>"));
        const QUrl page = m_server.url(QStringLiteral("/item"));
        QVERIFY(load(m_view.get(), page));

        auto find = [](QMenu &menu, const QString &end) -> QAction * {
            for (QAction *a : menu.actions()) {
                if (a->text().endsWith(end))
                    return a;
            }
            return nullptr;
        };

        // The whole trimmed selection goes to the field, with the page as its source.
        const QString price = QStringLiteral("税込1,980円 (税抜1,800円) 送料別途");
        QSignalSpy to_field(m_view.get(), &BrowserView::send_selection_to_field);
        QMenu menu;
        m_view->populate_context_menu(
            &menu, ContextTarget{QStringLiteral("\n") + price + QStringLiteral("  "), false, {}});
        QAction *price_item = find(menu, QStringLiteral(" を価格欄へ"));
        QVERIFY(price_item);
        price_item->trigger();
        QCOMPARE(to_field.count(), 1);
        QCOMPARE(to_field.at(0), (QList<QVariant>{QStringLiteral("price"), price, page.toString()}));

        // Text from one of the application's screens (a reference workbook) carries no source:
        // the screen's address is internal to this run.
        {
            auto screen_view = make_view();
            QSignalSpy screen_loaded(screen_view.get(), &QWebEngineView::loadFinished);
            screen_view->show_screen(screen_html(QStringLiteral("void 0")));
            QVERIFY(screen_loaded.wait(ENGINE_TIMEOUT_MS));
            QVERIFY(is_app_url(screen_view->url()));
            QSignalSpy screen_to_field(screen_view.get(), &BrowserView::send_selection_to_field);
            QMenu screen_menu;
            screen_view->populate_context_menu(&screen_menu,
                                               ContextTarget{QStringLiteral("12,800"), false, {}});
            find(screen_menu, QStringLiteral(" を価格欄へ"))->trigger();
            QCOMPARE(screen_to_field.count(), 1);
            QCOMPARE(screen_to_field.at(0),
                     (QList<QVariant>{QStringLiteral("price"), QStringLiteral("12,800"), QString()}));
        }

        // The registration number opens the lookup page of that number.
        QSignalSpy open_url(m_view.get(), &BrowserView::page_action);
        QMenu number_menu;
        m_view->populate_context_menu(
            &number_menu, ContextTarget{QStringLiteral("Ｔ１２３４５６７８９０１２３"), false, {}});
        find(number_menu, QStringLiteral("を国税庁の確認ページで開く"))->trigger();
        QCOMPARE(open_url.count(), 1);
        QCOMPARE(action_text(open_url.at(0).at(0).value<PageAction>()),
                 QStringLiteral("open-url(%1)").arg(nta_detail_url(QStringLiteral("T1234567890123"))));

        // The new-tab link item works only when someone opens the tabs.
        const QString link = QStringLiteral("https://shop.example/item?id=1");
        QMenu no_tabs;
        m_view->populate_context_menu(&no_tabs, ContextTarget{{}, false, link});
        QVERIFY(!find(no_tabs, QStringLiteral("リンクを新しいタブで開く"))->isEnabled());
        QSignalSpy new_tab(m_view.get(), &BrowserView::new_tab_requested);
        QMenu with_tabs;
        m_view->populate_context_menu(&with_tabs, ContextTarget{{}, false, link});
        QAction *open_in_tab = find(with_tabs, QStringLiteral("リンクを新しいタブで開く"));
        QVERIFY(open_in_tab->isEnabled());
        open_in_tab->trigger();
        QCOMPARE(new_tab.count(), 1);
        QCOMPARE(new_tab.at(0).at(0).toUrl(), QUrl(link));
        QSignalSpy external(m_view.get(), &BrowserView::page_action);
        find(with_tabs, QStringLiteral("リンクを外部ブラウザで開く"))->trigger();
        QCOMPARE(external.count(), 1);
        QCOMPARE(action_text(external.at(0).at(0).value<PageAction>()),
                 QStringLiteral("open-external(%1)").arg(link));

        // The customer tab's browser offers the customer form's fields.
        auto customer_browser = make_view();
        customer_browser->set_field_menu(customer_field_menu());
        QMenu customer_menu;
        customer_browser->populate_context_menu(&customer_menu,
                                                ContextTarget{QStringLiteral("山田太郎"), false, {}});
        QStringList field_items;
        for (const QAction *a : customer_menu.actions()) {
            if (a->text().startsWith(QLatin1Char('"')))
                field_items << a->text();
        }
        QCOMPARE(field_items.size(), 8);
        QCOMPARE(field_items.first(), QStringLiteral("\"山田太郎\" を顧客名欄へ"));
        QCOMPARE(field_items.last(), QStringLiteral("\"山田太郎\" をメールアドレス欄へ"));
    }
};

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

#include "tst_browser_view.moc"
