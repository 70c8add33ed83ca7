#include "browser/web_page.h"

#include "browser/app_scheme.h"
#include "text/url_safety.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QWebEngineHistory>
#include <exception>
#include <functional>

namespace orvane {

namespace {

// Page console output is noise unless asked for (QT_LOGGING_RULES="browser_view.debug=true").
Q_LOGGING_CATEGORY(lc_browser, "browser_view", QtWarningMsg)

// How long a page opened for a new window waits for its first address before it is dropped.
constexpr int NEW_WINDOW_WAIT_MS = 60'000;

// The engine asks for a page whenever a site opens a window. This one never shows anything: it
// hands the first real address it is sent to on to a new tab and then goes away.
class NewWindowCatcher : public QWebEnginePage
{
public:
    NewWindowCatcher(QWebEngineProfile *profile, QObject *parent, bool opener_is_app_screen,
                     std::function<void(const QUrl &)> on_url)
        : QWebEnginePage(profile, parent)
        , m_opener_is_app_screen(opener_is_app_screen)
        , m_on_url(std::move(on_url))
    {
        QTimer::singleShot(NEW_WINDOW_WAIT_MS, this, &QObject::deleteLater);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame)
            return false;
        // window.open("") first gets a blank document; the address comes with the next navigation.
        if (url.isEmpty() || url.toString() == QLatin1String("about:blank"))
            return true;
        if (!m_done) {
            m_done = true;
            // Only the application's own screens may open its screens.
            if (!is_app_url(url) || m_opener_is_app_screen)
                m_on_url(url);
            deleteLater();
        }
        return false;
    }

private:
    bool m_opener_is_app_screen;
    std::function<void(const QUrl &)> m_on_url;
    bool m_done = false;
};

QString strip_www(const QString &host)
{
    QString h = host.trimmed().toLower();
    if (h.startsWith(QLatin1String("www.")))
        h.remove(0, 4);
    return h;
}

} // namespace

bool host_allowed(const QString &host, const QStringList &allowed_hosts)
{
    const QString h = strip_www(host);
    if (h.isEmpty())
        return false;
    for (const QString &allowed : allowed_hosts) {
        const QString a = strip_www(allowed);
        if (a.isEmpty())
            continue;
        if (h == a || h.endsWith(QLatin1Char('.') + a))
            return true;
    }
    return false;
}

WebPage::WebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_screens(app_scheme_handler(this->profile()))
{}

WebPage::~WebPage()
{
    if (m_screens)
        m_screens->release(this);
}

QUrl WebPage::show_screen(const QString &html)
{
    if (!m_screens)
        m_screens = app_scheme_handler(profile());
    const QUrl url = m_screens->put(this, html);
    load(url);
    return url;
}

void WebPage::expect_typed(const QString &typed_text, const QUrl &url)
{
    m_typed_text = typed_text;
    m_typed_url = url;
}

void WebPage::allow_risky_host(const QString &url)
{
    // Hosts are kept in the form navigations arrive in (Punycode), whichever form the caller has.
    const QUrl parsed(url);
    const QString host = parsed.isValid() ? host_of(parsed) : host_of(url);
    if (!host.isEmpty() && !m_allowed_hosts.contains(host))
        m_allowed_hosts.append(host);
}

void WebPage::triggerAction(WebAction action, bool checked)
{
    // The application's own back and forward (its buttons, its context menu) come this way; a
    // page's history.back() does not.
    if (action == Back || action == Forward) {
        const QWebEngineHistoryItem item = action == Back ? history()->backItem() : history()->forwardItem();
        m_history_step = item.isValid() ? item.url() : QUrl();
    }
    QWebEnginePage::triggerAction(action, checked);
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const bool accepted = decide_navigation(url, type, isMainFrame);
    // The document being left keeps running its pagehide, visibilitychange and unload handlers
    // until the next one has committed, and the tab's address changes only then: its token is
    // retired as soon as the navigation away from it is accepted.
    if (accepted && isMainFrame && m_screens)
        m_screens->retire_token(this, this->url());
    return accepted;
}

bool WebPage::decide_navigation(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // A step through the history that the application asked for counts for the next main-frame
    // navigation only, and only when it goes where the application asked.
    const bool asked_history_step = isMainFrame && type == NavigationTypeBackForward &&
                                    !m_history_step.isEmpty() && url == m_history_step;
    // The typed text belongs to the navigation it was typed for, and to no later one.
    const QString typed_text = isMainFrame && type == NavigationTypeTyped &&
                                       url.scheme() == m_typed_url.scheme() &&
                                       url.host(QUrl::FullyEncoded) == m_typed_url.host(QUrl::FullyEncoded) &&
                                       url.port() == m_typed_url.port()
                                   ? m_typed_text
                                   : QString();
    if (isMainFrame) {
        m_history_step.clear();
        m_typed_text.clear();
        m_typed_url.clear();
    }

    // The application's screens are reached only through the application itself (a load, a
    // reload, its back and forward buttons) or from another of its screens, never from web
    // content: a web page's history.back() into a screen is refused.
    if (is_app_url(url)) {
        if (is_app_url(this->url()))
            return true;
        return isMainFrame &&
               (type == NavigationTypeTyped || type == NavigationTypeReload || asked_history_step);
    }
    if (!isMainFrame)
        return true;

    QString reason;
    try {
        if (const std::optional<QString> r = check_url(url, typed_text);
            r && !host_allowed(host_of(url), m_allowed_hosts))
            reason = *r;
    } catch (const std::exception &e) {
        // The check must never keep a page from opening.
        qCWarning(lc_browser) << "address check failed:" << e.what();
        return true;
    }
    if (reason.isEmpty())
        return true;
    // Told once the engine has dropped the navigation, so the question box does not run inside
    // the engine's own callback.
    const QString text = address_text(url);
    QMetaObject::invokeMethod(
        this, [this, text, reason] { Q_EMIT risky_navigation_requested(text, reason); },
        Qt::QueuedConnection);
    return false;
}

QWebEnginePage *WebPage::createWindow(WebWindowType)
{
    QPointer<WebPage> self(this);
    return new NewWindowCatcher(profile(), this, is_app_url(url()), [self](const QUrl &url) {
        if (self)
            Q_EMIT self->new_window_requested(url);
    });
}

bool WebPage::may_speak(const QString &source_id) const
{
    // Only the application's screens speak: the page and the script that logged must both be on
    // the application scheme. Every web address and every other scheme (file, data, blob, ...)
    // is refused.
    if (!is_app_url(url()))
        return false;
    return source_id.isEmpty() || is_app_url(QUrl(source_id));
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                       int lineNumber, const QString &sourceID)
{
    if (!message.startsWith(CONSOLE_MESSAGE_PREFIX)) {
        qCDebug(lc_browser).noquote() << "console" << int(level) << sourceID << lineNumber << message;
        return;
    }
    if (!may_speak(sourceID) || !m_screens)
        return;
    // Only the document that was served for the tab's current screen holds its token; a page
    // that is being left (its token is retired when the navigation away is accepted) or an
    // earlier document of the screen does not.
    const QString token = m_screens->document_token(this, url());
    if (token.isEmpty())
        return;
    if (const std::optional<BridgeMessage> msg = parse_bridge_message(message, token))
        Q_EMIT bridge_message(msg->action, msg->argument);
}

} // namespace orvane
