// Serving a large generated document through the application scheme: the time from the load
// until the engine reports it finished, for a page of simple table rows of the given size (MB).
#include "browser/app_scheme.h"
#include "browser/browser_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <benchmark/benchmark.h>

using namespace orvane;

namespace {

QWebEngineProfile *g_profile = nullptr;

// Rows like a list's until the page holds the given number of UTF-8 bytes.
QString page_of_size(qsizetype utf8_bytes)
{
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><table>");
    qsizetype size = html.toUtf8().size();
    int i = 0;
    while (size < utf8_bytes) {
        const QString row =
            QStringLiteral("<tr><td>%1</td><td>株式会社サンプル商事 %1</td><td>事務所PC更新</td>"
                           "<td class=\"num\">155,100円</td></tr>\n")
                .arg(++i);
        html += row;
        size += row.toUtf8().size();
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

void BM_scheme_document_load(benchmark::State &state)
{
    const QString html = page_of_size(state.range(0) * 1000 * 1000);
    BrowserView view(g_profile);
    view.resize(1280, 800);
    view.show();
    for (auto _ : state) {
        QEventLoop loop;
        bool finished = false;
        const auto connection = QObject::connect(&view, &QWebEngineView::loadFinished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        QTimer::singleShot(600'000, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        view.show_screen(html);
        loop.exec();
        QObject::disconnect(connection);
        if (!finished) {
            state.SkipWithError("no loadFinished");
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["utf8_MB"] = static_cast<double>(html.toUtf8().size()) / 1e6;
}
BENCHMARK(BM_scheme_document_load)
    ->Arg(1)
    ->Arg(3)
    ->Arg(10)
    ->ArgName("MB")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    prepare_web_engine();
    QApplication app(argc, argv);
    QWebEngineProfile profile; // off the record
    app_scheme_handler(&profile);
    g_profile = &profile;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
