#include "web_page.h"

#include "app_scheme.h"
#include "text/url_safety.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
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

const QString &bridge_token()
{
    static const QString token = [] {
        QByteArray bytes(16, Qt::Uninitialized);
        QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
        return QString::fromLatin1(bytes.toHex());
    }();
    return token;
}

QString bridge_token_script(const QString &token)
{
    // The wrapper keeps the original console.log and rewrites only a first argument that is a
    // string beginning with the prefix.
    return QStringLiteral("<script>(function(){var t=\"%1\",p=\"%2\",o=console.log;"
                          "console.log=function(){var a=Array.prototype.slice.call(arguments);"
                          "if(typeof a[0]===\"string\"&&a[0].indexOf(p)===0){"
                          "a[0]=p+t+\"|\"+a[0].substring(p.length);}"
                          "return o.apply(console,a);};})();</script>")
        .arg(token, CONSOLE_MESSAGE_PREFIX);
}

QString inject_bridge_token(const QString &html, const QString &token)
{
    static const QRegularExpression head_tag(QStringLiteral("<head(?=[\\s/>])[^>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression html_tag(QStringLiteral("<html(?=[\\s/>])[^>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression doctype(QStringLiteral("\\A\\s*<!doctype(?=[\\s>])[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString script = bridge_token_script(token);
    for (const QRegularExpression *re : {&head_tag, &html_tag, &doctype}) {
        const QRegularExpressionMatch m = re->match(html);
        if (m.hasMatch()) {
            QString out = html;
            out.insert(m.capturedEnd(), script);
            return out;
        }
    }
    return script + html;
}

std::optional<BridgeMessage> parse_bridge_message(const QString &message, const QString &token)
{
    if (token.isEmpty() || !message.startsWith(CONSOLE_MESSAGE_PREFIX))
        return std::nullopt;
    QStringView rest = QStringView(message).mid(CONSOLE_MESSAGE_PREFIX.size());
    if (!rest.startsWith(token) || rest.mid(token.size()).left(1) != u"|")
        return std::nullopt;
    rest = rest.mid(token.size() + 1);
    const qsizetype colon = rest.indexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    BridgeMessage msg{rest.left(colon).toString(), rest.mid(colon + 1).toString()};
    if (msg.argument.isEmpty())
        return std::nullopt;
    return msg;
}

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
    const QUrl url = m_screens->put(this, inject_bridge_token(html, bridge_token()).toUtf8());
    load(url);
    return url;
}

void WebPage::allow_risky_host(const QString &url)
{
    // Hosts are kept in the form navigations arrive in (Punycode), whichever form the caller has.
    const QUrl parsed(url);
    const QString host = parsed.isValid() ? host_of(parsed) : host_of(url);
    if (!host.isEmpty() && !m_allowed_hosts.contains(host))
        m_allowed_hosts.append(host);
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // The application's screens are reached only through the application itself (a load, a
    // reload, the history) or from another of its screens, never from web content.
    if (is_app_url(url)) {
        if (is_app_url(this->url()))
            return true;
        return isMainFrame && (type == NavigationTypeTyped || type == NavigationTypeReload ||
                               type == NavigationTypeBackForward);
    }
    if (!isMainFrame)
        return true;

    QString reason;
    try {
        if (const std::optional<QString> r = check_url(url);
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
    const QString text = url.toString(QUrl::FullyEncoded);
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
    if (!may_speak(sourceID))
        return;
    if (const std::optional<BridgeMessage> msg = parse_bridge_message(message, bridge_token()))
        Q_EMIT bridge_message(msg->action, msg->argument);
}

} // namespace orvane
