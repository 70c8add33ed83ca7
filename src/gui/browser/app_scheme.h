// The application's own URL scheme: generated screens are served from memory through it (the
// engine refuses setHtml content over 2 MB), and the one browser profile of the process.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

namespace orvane {

// Screens live at APP_SCHEME://APP_HOST/... ; web pages can neither link to nor load them.
inline const QString APP_SCHEME = QStringLiteral("orvane");
inline const QString APP_HOST = QStringLiteral("app");

// Registers the application scheme with the engine and sets what the engine needs from the
// application object, and the process model under which the screens share one renderer. Must run
// before the QApplication is created.
void prepare_web_engine();

// Japanese whatever the system's locale says: dates as 2026/12/21 in every field, and the browser
// engine, which takes its language from the default locale when it starts, shows its error pages
// and date inputs in Japanese. Must run before any browser profile or view exists.
void use_japanese_locale();

// True for an address on the application scheme.
bool is_app_url(const QUrl &url);

// Serves the generated screens that views put into it. Each owner (a page) keeps only its latest
// few screens, so going back a step still finds its screen and memory stays bounded. Every time a
// screen is served, the document gets a bridge token of its own: a token that leaked from one
// document is worth nothing once that document is gone.
class AppSchemeHandler : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    static constexpr int SCREENS_KEPT_PER_OWNER = 5;

    explicit AppSchemeHandler(QObject *parent = nullptr);

    // Stores the HTML for the owner and returns the address that serves it.
    QUrl put(const QObject *owner, const QString &html);
    // Forgets every screen of the owner.
    void release(const QObject *owner);
    // The token of the document last served at the address, when the owner put it there; empty
    // for every other address and before the screen was first served.
    QString document_token(const QObject *owner, const QUrl &url) const;
    // The document at the address is being left: its token stops counting now, before the next
    // document commits, so its leaving handlers cannot speak for whatever comes next.
    void retire_token(const QObject *owner, const QUrl &url);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    struct Screen
    {
        const QObject *owner = nullptr;
        QByteArray before; // UTF-8 up to where the token script goes
        QByteArray after;  // the rest
        QString token;     // of the document last served
    };
    const Screen *screen_at(const QUrl &url) const;

    QHash<QString, Screen> m_screens;                     // path -> screen
    QHash<const QObject *, QList<QString>> m_owner_paths; // oldest first
    quint64 m_next_id = 1;
};

// A browser profile with the application scheme installed and the engine's PDF viewer enabled.
// With a storage folder the profile keeps cookies, site storage and cache there; without one it
// is off the record.
QWebEngineProfile *create_browser_profile(const QString &storage_dir, QObject *parent);

// The folder of the process's browser profile: beside the data folder, never inside it, so shop
// logins survive restarts and the browser cache never goes into backups.
QString browser_profile_dir();

// The one persistent profile of the process, created on first use and owned by the application.
QWebEngineProfile *shared_browser_profile();

// The application scheme's handler of a profile, installing one when the profile has none.
AppSchemeHandler *app_scheme_handler(QWebEngineProfile *profile);

} // namespace orvane
