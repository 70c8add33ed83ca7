// The sales and inventory screens at a heavy user's size (50,000 invoiced lines, 20,000
// purchases): their data read and written as JSON; in the real engine, from the request to open
// them until the rows are painted and a typed search has filtered; a typed search alone; and a
// keystroke in the manual-match dialog over every unmatched line.
#include "browser/app_scheme.h"
#include "browser/browser_view.h"
#include "config/config.h"
#include "db/database.h"
#include "db/purchase_reads.h"
#include "db/purchases.h"
#include "db/quotes.h"
#include "heavy_db.h"
#include "screen_bench.h"
#include "purchases/inventory_manual_match_dialog.h"
#include "shell/main_window.h"
#include "screens/inventory_page.h"
#include "screens/sales_page.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace orvane;

namespace {

using bench::run_script;
using bench::wait_for;

MainWindow *g_window = nullptr;

struct Screen
{
    QString key;
    QString page_object;
    QString table;
};

const Screen SALES{MainWindow::SALES, QStringLiteral("salesPage"), QStringLiteral("salesTable")};
const Screen INVENTORY{MainWindow::INVENTORY, QStringLiteral("inventoryPage"),
                       QStringLiteral("inventoryTable")};

BrowserView *view_of(const Screen &s)
{
    return qobject_cast<BrowserView *>(g_window->screen_page(s.key));
}

// Until the requested document has its data and rows, then a typed search that filters them.
bool answers(const Screen &s, const QString &query)
{
    BrowserView *view = view_of(s);
    const QString probe =
        QStringLiteral("(function(){if(location.href !== %1) return false; var p=window.%2; "
                       "if(!p||!p.loaded) return false;"
                       "return document.querySelectorAll('#%3 tbody tr[data-id]').length > 0;})()")
            .arg(QLatin1Char('"') + view->page()->requestedUrl().toString() + QLatin1Char('"'), s.page_object,
                 s.table);
    if (!wait_for([&] { return run_script(view, probe).toBool(); }, 120'000))
        return false;
    const QString search =
        QStringLiteral("(function(){var e=document.getElementById('searchInput'); e.value=%1;"
                       "e.dispatchEvent(new Event('input'));"
                       "return document.querySelectorAll('#%2 tbody tr[data-id]').length;})()")
            .arg(QLatin1Char('"') + query + QLatin1Char('"'), s.table);
    return run_script(view, search).toInt() > 0;
}

void BM_sales_data(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(read_sales_set_data_script());
}
BENCHMARK(BM_sales_data)->Unit(benchmark::kMillisecond)->Iterations(5);

// The parts of the sales screen's data: the store's reads, the rows, the JSON.
void BM_sales_data_parts(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        SQLite::Database db = get_connection();
        const std::vector<SalesLine> lines = list_invoiced_sales_items(db);
        state.counters["lines_ms"] = static_cast<double>(t.nsecsElapsed()) / 1e6;
        t.restart();
        const QHash<std::int64_t, Purchase> matches = read_sales_matches(db);
        state.counters["matches_ms"] = static_cast<double>(t.nsecsElapsed()) / 1e6;
        t.restart();
        const InvoiceNumbers numbers = InvoiceNumbers::from_store(db);
        state.counters["numbers_ms"] = static_cast<double>(t.nsecsElapsed()) / 1e6;
        t.restart();
        for (const SalesLine &line : lines) {
            const auto it = matches.constFind(line.item_id);
            benchmark::DoNotOptimize(sales_row(line, it == matches.cend() ? nullptr : &it.value(), numbers));
        }
        state.counters["rows_ms"] = static_cast<double>(t.nsecsElapsed()) / 1e6;
        t.restart();
        const SalesScreenData data = read_sales_screen_data(db);
        state.counters["screen_data_ms"] = static_cast<double>(t.nsecsElapsed()) / 1e6;
        t.restart();
        benchmark::DoNotOptimize(sales_set_data_script(data));
        state.counters["json_ms"] = static_cast<double>(t.nsecsElapsed()) / 1e6;
    }
}
BENCHMARK(BM_sales_data_parts)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_inventory_data(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(read_inventory_set_data_script());
}
BENCHMARK(BM_inventory_data)->Unit(benchmark::kMillisecond)->Iterations(5);

void open_until_it_answers(benchmark::State &state, const Screen &s, const QString &query)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        g_window->open_screen(s.key);
        if (!answers(s, query)) {
            state.SkipWithError("the screen did not answer");
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_open_sales_until_it_answers(benchmark::State &state)
{
    open_until_it_answers(state, SALES, QStringLiteral("ssd"));
}
BENCHMARK(BM_open_sales_until_it_answers)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_open_inventory_until_it_answers(benchmark::State &state)
{
    open_until_it_answers(state, INVENTORY, QStringLiteral("ssd"));
}
BENCHMARK(BM_open_inventory_until_it_answers)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The page's own time from the input event until the rows are filtered and laid out.
void typed_search(benchmark::State &state, const Screen &s)
{
    g_window->open_screen(s.key);
    if (!answers(s, QString())) {
        state.SkipWithError("the screen did not answer");
        return;
    }
    const QStringList queries = {QStringLiteral("株式"), QStringLiteral("2025"), QStringLiteral("x"),
                                 QString()};
    int i = 0;
    for (auto _ : state) {
        const QString script =
            QStringLiteral(
                "(function(){var t0=performance.now(); var e=document.getElementById('searchInput');"
                "e.value=%1; e.dispatchEvent(new Event('input'));"
                "document.getElementById('%2').offsetHeight; return performance.now()-t0;})()")
                .arg(QLatin1Char('"') + queries[i++ % queries.size()] + QLatin1Char('"'), s.table);
        state.SetIterationTime(run_script(view_of(s), script).toDouble() / 1000.0);
    }
}
void BM_sales_typed_search(benchmark::State &state)
{
    typed_search(state, SALES);
}
BENCHMARK(BM_sales_typed_search)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
void BM_inventory_typed_search(benchmark::State &state)
{
    typed_search(state, INVENTORY);
}
BENCHMARK(BM_inventory_typed_search)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// A keystroke in the manual-match dialog: the filter over every unmatched line and the view's
// layout of the result.
void BM_manual_match_keystroke(benchmark::State &state)
{
    std::vector<SalesLine> lines = list_unmatched_sales_lines();
    // At least the heavy user's fifty thousand lines, whatever the generator left unmatched.
    const std::size_t base = lines.size();
    for (std::size_t i = 0; lines.size() < 50000; ++i)
        lines.push_back(lines[i % base]);
    state.counters["lines"] = static_cast<double>(lines.size());
    Purchase purchase;
    purchase.item_name = QStringLiteral("SSD");
    ManualMatchDialog dialog(purchase, std::move(lines));
    dialog.show();
    QCoreApplication::processEvents();
    const QStringList typed = {
        QStringLiteral("株"), QStringLiteral("株式"), QStringLiteral("株式会"), QStringLiteral("株式"),
        QStringLiteral("s"),  QStringLiteral("ss"),   QStringLiteral("ssd"),    QString()};
    int i = 0;
    double filter_ns = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        dialog.search_field()->setText(typed[i++ % typed.size()]);
        filter_ns += static_cast<double>(timer.nsecsElapsed());
        QCoreApplication::processEvents(); // the view lays out and paints the new rows
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["filter_ms"] = filter_ns / 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_manual_match_keystroke)->UseManualTime()->Iterations(24)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    bench::prepare_screen_sandbox(dir);
    QApplication app(argc, argv);
    init_db();
    bench::generate_heavy_database(config::db_path());
    MainWindow window;
    window.resize(1280, 800);
    window.show();
    g_window = &window;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
