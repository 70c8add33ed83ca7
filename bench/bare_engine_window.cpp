// The yardstick of the start-up figures: a process that shows one window with the browser engine
// and a small page, and ends as soon as the page has loaded — what any engine window costs. Timed
// side by side with the application (ORVANE_EXIT_WHEN_SHOWN), e.g.
//   farm-bench --vs 'build/bench/bare_engine_window' -- env ORVANE_EXIT_WHEN_SHOWN=1 build/src/Orvane
#include <QApplication>
#include <QWebEngineView>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv)
{
    // The engine's sandbox refuses to run as root, as in the application.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QWebEngineView view;
    view.resize(1280, 800);
    QObject::connect(&view, &QWebEngineView::loadFinished, [](bool) {
        std::fflush(nullptr);
        std::_Exit(0);
    });
    view.setHtml(QStringLiteral("<!doctype html><html><body><h1>ホーム</h1></body></html>"));
    view.show();
    return app.exec();
}
