// The browser view test's class and its recorders: the view's signals and page actions as text, a
// page that keeps what reaches its console, application screens made to order.
#pragma once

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

namespace orvane::test {

constexpr int ENGINE_TIMEOUT_MS = 30'000;

// A page action as "action(argument)", an id pair's two ids joined by a comma.
inline QString action_text(const PageAction &action)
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
inline QString screen_html(const QString &statements, const QString &title = QStringLiteral("画面"))
{
    return QStringLiteral(
               "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\"><title>%1</title></head>"
               "<body><p>画面</p><script>%2;console.log(\"velorande:sales-refresh:1\");</script></body></"
               "html>")
        .arg(title, statements);
}

// Page script: the document's own token, read from the script the bridge put in, in t.
inline const QString READ_OWN_TOKEN =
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

inline QMessageBox *wait_for_message_box()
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

} // namespace orvane::test

using namespace orvane;
using namespace orvane::test;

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
    void cleanupTestCase() { m_view.reset(); }
    void initTestCase();
    void tokens_are_hex_and_fresh();
    void inject_bridge_token_data();
    void inject_bridge_token();
    void bridge_messages_data();
    void bridge_messages();
    void large_screen_is_served();
    void web_page_is_not_heard();
    void web_page_cannot_reach_screens();
    void only_the_application_steps_onto_a_screen();
    void leaving_page_cannot_speak_for_the_screen();
    void replaced_screen_is_silent();
    void new_window_becomes_new_tab();
    void pdf_opens_in_the_view();
    void host_allowed_data();
    void host_allowed();
    void risky_navigation_is_stopped_and_asked();
    void typed_address_is_checked_as_written();
    void risky_address_box();
    void context_menu_data();
    void context_menu();
    void right_click_shows_application_menu();
    void context_menu_actions();
};
