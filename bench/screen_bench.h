// What the screen benchmarks share: a sandbox for the real window (its data folders in a
// temporary folder, offscreen, the web engine able to run as root), waiting on the event loop,
// and running a page script to its result.
#pragma once

#include "browser/app_scheme.h"
#include "browser/browser_view.h"
#include "config/config.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVariant>
#include <QWebEngineView>

namespace orvane::bench {

template <class Predicate> bool wait_for(Predicate ready, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!ready()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline QVariant run_script(QWebEngineView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    wait_for([&] { return done; }, 60'000);
    return result;
}

// Before the QApplication: the installed kind of the application with every folder it writes
// inside dir, and the web engine prepared.
inline void prepare_screen_sandbox(const QTemporaryDir &dir)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    for (const char *sub : {"local", "roaming", "home", "exe"})
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    qputenv("LOCALAPPDATA", dir.filePath(QStringLiteral("local")).toUtf8());
    qputenv("APPDATA", dir.filePath(QStringLiteral("roaming")).toUtf8());
    qputenv("HOME", dir.filePath(QStringLiteral("home")).toUtf8());
    config::Environment env;
    env.packaged = true;
    env.base_dir = dir.filePath(QStringLiteral("exe"));
    env.local_app_data = dir.filePath(QStringLiteral("local"));
    env.app_data = dir.filePath(QStringLiteral("roaming"));
    config::initialize(env);
    prepare_web_engine();
}

} // namespace orvane::bench
