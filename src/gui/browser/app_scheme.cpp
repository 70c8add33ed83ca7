#include "browser/app_scheme.h"

#include "browser/bridge_token.h"
#include "config/config.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <optional>

namespace orvane {

namespace {

const QByteArray SCHEME_NAME = APP_SCHEME.toLatin1();
const QString SCREEN_PATH_PREFIX = QStringLiteral("/screen/");

QPointer<QWebEngineProfile> s_shared_profile;

// The engine's flags as the process found them, while the process model's are added for the engine
// to read when it starts; put back then, so programs started from here (a restart, the desktop's
// browser) get what the user had set and not our process model.
bool s_flags_pending = false;
std::optional<QByteArray> s_flags_before; // nothing: the variable was not set

} // namespace

void prepare_web_engine()
{
    QWebEngineUrlScheme scheme(SCHEME_NAME);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Local: web content may not load, frame or navigate to it. Secure: our screens may load
    // https resources (favicons, fonts) without mixed-content blocking.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    // The engine shares its GL contexts with the widgets; this must be set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Every tab is a page of its own, and by default each page gets a renderer process of its own
    // (some 100 MB each with a list of years of data). The application's screens all come from one
    // site, so with one process per site they share a single renderer. Strict isolation by site
    // keeps web pages out of it: without it the engine puts every site that is not isolated,
    // the screens and the shops alike, into one shared process under this model.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!s_flags_pending) {
        s_flags_pending = true;
        s_flags_before =
            qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS") ? std::optional(flags) : std::nullopt;
    }
    const QList<QByteArray> given = flags.split(' ');
    for (const QByteArray &flag :
         {QByteArrayLiteral("--site-per-process"), QByteArrayLiteral("--process-per-site")}) {
        if (given.contains(flag))
            continue;
        if (!flags.isEmpty())
            flags += ' ';
        flags += flag;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

void use_japanese_locale()
{
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
}

bool is_app_url(const QUrl &url)
{
    return url.scheme().compare(APP_SCHEME, Qt::CaseInsensitive) == 0;
}

AppSchemeHandler::AppSchemeHandler(QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
{}

QUrl AppSchemeHandler::put(const QObject *owner, const QString &html)
{
    const QString path = SCREEN_PATH_PREFIX + QString::number(m_next_id++);
    const qsizetype at = bridge_token_position(html);
    m_screens.insert(path, Screen{owner, html.left(at).toUtf8(), html.mid(at).toUtf8(), QString()});
    QList<QString> &paths = m_owner_paths[owner];
    paths.append(path);
    while (paths.size() > SCREENS_KEPT_PER_OWNER)
        m_screens.remove(paths.takeFirst());

    QUrl url;
    url.setScheme(APP_SCHEME);
    url.setHost(APP_HOST);
    url.setPath(path);
    return url;
}

void AppSchemeHandler::release(const QObject *owner)
{
    const QList<QString> paths = m_owner_paths.take(owner);
    for (const QString &path : paths)
        m_screens.remove(path);
}

const AppSchemeHandler::Screen *AppSchemeHandler::screen_at(const QUrl &url) const
{
    if (!is_app_url(url) || url.host() != APP_HOST)
        return nullptr;
    const auto it = m_screens.constFind(url.path());
    return it == m_screens.constEnd() ? nullptr : &it.value();
}

QString AppSchemeHandler::document_token(const QObject *owner, const QUrl &url) const
{
    const Screen *screen = screen_at(url);
    return screen && screen->owner == owner ? screen->token : QString();
}

void AppSchemeHandler::retire_token(const QObject *owner, const QUrl &url)
{
    if (!is_app_url(url) || url.host() != APP_HOST)
        return;
    const auto it = m_screens.find(url.path());
    if (it != m_screens.end() && it->owner == owner)
        it->token.clear();
}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    // Only the application itself (no initiator) and its own screens may load a screen; a web
    // page that got this far is refused, so it can never read a screen and its bridge token.
    const QUrl initiator = job->initiator();
    if (!initiator.isEmpty() && !is_app_url(initiator)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (job->requestMethod() != QByteArrayLiteral("GET")) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const Screen *found = screen_at(job->requestUrl());
    if (!found) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // A new document: the token of the one before it stops counting here.
    Screen &screen = m_screens[job->requestUrl().path()];
    screen.token = make_bridge_token();
    const QByteArray script = bridge_token_script(screen.token).toUtf8();
    QByteArray html;
    html.reserve(screen.before.size() + script.size() + screen.after.size());
    html.append(screen.before).append(script).append(screen.after);
    auto *buffer = new QBuffer(job);
    buffer->setData(html);
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
}

QWebEngineProfile *create_browser_profile(const QString &storage_dir, QObject *parent)
{
    QWebEngineProfile *profile = nullptr;
    if (storage_dir.isEmpty()) {
        profile = new QWebEngineProfile(parent);
    } else {
        QDir().mkpath(storage_dir);
        profile = new QWebEngineProfile(QFileInfo(storage_dir).fileName(), parent);
        profile->setPersistentStoragePath(storage_dir);
        profile->setCachePath(QDir(storage_dir).filePath(QStringLiteral("cache")));
    }
    // The first profile has started the engine, which has read its flags by now.
    if (s_flags_pending) {
        if (s_flags_before)
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", *s_flags_before);
        else
            qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        s_flags_pending = false;
    }
    // Sites answer in Japanese, as the rest of the application speaks.
    profile->setHttpAcceptLanguage(QStringLiteral("ja"));
    QWebEngineSettings *settings = profile->settings();
    // The engine's own viewer shows PDFs in a tab; it runs as a plug-in.
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    app_scheme_handler(profile);
    return profile;
}

QString browser_profile_dir()
{
    const config::Paths &p = config::paths();
    const QString base = p.local_app_data.isEmpty() ? QFileInfo(p.data_dir).absolutePath() : p.local_app_data;
    return QDir::cleanPath(QDir(base).filePath(QStringLiteral("VelorandeBrowser")));
}

QWebEngineProfile *shared_browser_profile()
{
    if (!s_shared_profile)
        s_shared_profile = create_browser_profile(browser_profile_dir(), QCoreApplication::instance());
    return s_shared_profile;
}

AppSchemeHandler *app_scheme_handler(QWebEngineProfile *profile)
{
    if (!profile)
        return nullptr;
    const QWebEngineUrlSchemeHandler *installed = profile->urlSchemeHandler(SCHEME_NAME);
    if (auto *ours = qobject_cast<AppSchemeHandler *>(const_cast<QWebEngineUrlSchemeHandler *>(installed)))
        return ours;
    if (installed)
        profile->removeUrlScheme(SCHEME_NAME);
    auto *handler = new AppSchemeHandler(profile);
    profile->installUrlSchemeHandler(SCHEME_NAME, handler);
    return handler;
}

} // namespace orvane
