// The preview dialog of a 50-line document: its opening until the first frame is painted (over an
// empty database and over the heavy user's, whose stock fills the picker), and re-rendering after
// a change: the line list, the document HTML and its layout in the view, as one move of a line
// does them.
#include "config/config.h"
#include "db/database.h"
#include "db/masters.h"
#include "db/purchases.h"
#include "documents/page_fit.h"
#include "heavy_db.h"
#include "quotes/quote_panel.h"
#include "quotes/quote_preview_dialog.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace orvane;

namespace {

QuotePanel *g_panel = nullptr;

void save_company_settings()
{
    Settings settings = get_settings();
    settings[QStringLiteral("company_name")] = QStringLiteral("株式会社オルヴェイン商会");
    settings[QStringLiteral("company_address")] = QStringLiteral("〒150-0001\n東京都渋谷区神宮前1-2-3");
    settings[QStringLiteral("company_phone")] = QStringLiteral("03-1234-5678");
    save_settings(settings);
}

QuotePreviewRequest fifty_line_request()
{
    QuotePreviewRequest request;
    request.customer_name = QStringLiteral("山田商事株式会社");
    request.project_name = QStringLiteral("事務所PC入替");
    request.date = QStringLiteral("2026-10-06T00:00:00");
    request.document_type = QStringLiteral("見積書");
    request.honorific = QStringLiteral("御中");
    for (int i = 0; i < 50; ++i) {
        LineItem item;
        item.product_name = QStringLiteral("ノートパソコン 第%1世代 業務用モデル 16GB/512GB").arg(i + 10);
        item.product_detail = QStringLiteral("Windows 11 Pro / Office なし / 3年保証");
        item.unit_price = 80000 + i * 137;
        item.sale_price = 98000 + i * 211;
        item.quantity = 1 + i % 4;
        item.unit = QStringLiteral("台");
        item.margin_rate = 20;
        request.items.push_back(item);
    }
    return request;
}

// Opening the dialog as the panel does: built, shown and painted once. The counters split it:
// the document's HTML fitted to its pages, the stock picker's read, and the construction and the
// first paint of the whole dialog.
void BM_preview_open(benchmark::State &state)
{
    const bool heavy = state.range(0) != 0;
    if (heavy) {
        bench::generate_heavy_database(config::db_path());
    } else {
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(config::db_path() + QLatin1String(suffix));
        init_db();
    }
    save_company_settings();
    const QuotePreviewRequest request = fifty_line_request();
    double construct_ns = 0, paint_ns = 0, fit_ns = 0, stock_ns = 0;
    for (auto _ : state) {
        QElapsedTimer total;
        total.start();
        QuotePreviewDialog dialog(request, g_panel);
        construct_ns += static_cast<double>(total.nsecsElapsed());
        QElapsedTimer t;
        t.start();
        dialog.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(dialog.grab());
        paint_ns += static_cast<double>(t.nsecsElapsed());
        state.SetIterationTime(static_cast<double>(total.nsecsElapsed()) / 1e9);
        t.restart();
        benchmark::DoNotOptimize(render_fitted_quote_html(dialog.document()));
        fit_ns += static_cast<double>(t.nsecsElapsed());
        t.restart();
        benchmark::DoNotOptimize(list_available_purchase_mirror_for_picker().size());
        stock_ns += static_cast<double>(t.nsecsElapsed());
    }
    const double n = static_cast<double>(state.iterations()) * 1e6;
    state.counters["construct_ms"] = construct_ns / n;
    state.counters["show_paint_ms"] = paint_ns / n;
    state.counters["fit_html_ms"] = fit_ns / n;
    state.counters["stock_read_ms"] = stock_ns / n;
}
BENCHMARK(BM_preview_open)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("heavy")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_preview_rerender_after_move(benchmark::State &state)
{
    QuotePreviewDialog dialog(fifty_line_request(), g_panel);
    dialog.items_list()->setCurrentRow(20);
    bool down = true;
    for (auto _ : state) {
        (down ? dialog.down_button() : dialog.up_button())->click();
        down = !down;
    }
    benchmark::DoNotOptimize(dialog.rendered_html().size());
}
BENCHMARK(BM_preview_rerender_after_move)->Unit(benchmark::kMillisecond);

void BM_preview_render_document(benchmark::State &state)
{
    QuotePreviewDialog dialog(fifty_line_request(), g_panel);
    for (auto _ : state)
        dialog.render_document();
    benchmark::DoNotOptimize(dialog.rendered_html().size());
}
BENCHMARK(BM_preview_render_document)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    for (const char *sub : {"local", "roaming", "exe"})
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    qputenv("LOCALAPPDATA", dir.filePath(QStringLiteral("local")).toUtf8());
    qputenv("APPDATA", dir.filePath(QStringLiteral("roaming")).toUtf8());
    config::Environment env;
    env.packaged = true;
    env.base_dir = dir.filePath(QStringLiteral("exe"));
    env.local_app_data = dir.filePath(QStringLiteral("local"));
    env.app_data = dir.filePath(QStringLiteral("roaming"));
    config::initialize(env);

    QApplication app(argc, argv);
    init_db();
    save_company_settings();
    QuotePanel panel;
    g_panel = &panel;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
