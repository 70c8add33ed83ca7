// The page behind every browser view: it owns the navigation policy (address check, allowed
// hosts, new windows as new tabs) and the receiving side of the page bridge.
#pragma once

#include "browser/app_scheme.h"
#include "bridge/page_message.h"
#include "browser/bridge_token.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#include <optional>

namespace orvane {

// Whether a host is among the allowed ones: a leading "www." is ignored on both sides, and a
// subdomain of an allowed host is allowed too.
bool host_allowed(const QString &host, const QStringList &allowed_hosts);

class WebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit WebPage(QWebEngineProfile *profile, QObject *parent = nullptr);
    ~WebPage() override;

    // Shows a generated screen through the application scheme (each document of it gets its own
    // bridge token when it is served); returns the address it is served at.
    QUrl show_screen(const QString &html);

    // Also remembers where the application's own back or forward is going, so that only that
    // step may lead from a web page back onto one of the application's screens.
    void triggerAction(WebAction action, bool checked = false) override;

    // The next typed navigation to url comes from this text: the address check reads it too, as
    // QUrl has rewritten or dropped parts of a malformed host before the check sees it.
    void expect_typed(const QString &typed_text, const QUrl &url);

    // Remembers the address's host as opened on purpose despite the address check.
    void allow_risky_host(const QString &url);
    const QStringList &allowed_risky_hosts() const { return m_allowed_hosts; }

Q_SIGNALS:
    // A message of one of the application's screens that passed the origin and token checks.
    void bridge_message(const QString &action, const QString &argument);
    // A main-frame navigation stopped by the address check; emitted after it was cancelled.
    void risky_navigation_requested(const QString &url, const QString &reason);
    // A page asked for a new window; it is to open as a new tab.
    void new_window_requested(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    bool may_speak(const QString &source_id) const;
    bool decide_navigation(const QUrl &url, NavigationType type, bool isMainFrame);

    QPointer<AppSchemeHandler> m_screens; // where this page's generated screens are kept
    QStringList m_allowed_hosts;
    QUrl m_history_step;  // the target of the application's last back or forward, until it starts
    QString m_typed_text; // what the user typed for m_typed_url, until the next main-frame navigation
    QUrl m_typed_url;
};

} // namespace orvane
