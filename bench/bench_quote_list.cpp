// The quote and invoice lists on the heavy user's database (10,000 documents, 50,000 lines): the
// whole page as the main window asks for it, one connection included.
#include "config/config.h"
#include "heavy_db.h"
#include "screens/quote_list_page.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void prepare()
{
    static QTemporaryDir dir;
    static const bool ready = [] {
        orvane::config::Environment env;
        env.packaged = true;
        env.base_dir = dir.filePath(QStringLiteral("exe"));
        env.local_app_data = dir.filePath(QStringLiteral("local"));
        env.app_data = dir.filePath(QStringLiteral("roaming"));
        orvane::config::initialize(env);
        orvane::bench::generate_heavy_database(orvane::config::db_path());
        return true;
    }();
    (void)ready;
}

void BM_quote_list_html(benchmark::State &state)
{
    prepare();
    const bool invoices_only = state.range(0) != 0;
    qsizetype size = 0;
    for (auto _ : state) {
        const QString html = orvane::render_quote_list_html(invoices_only);
        size = html.size();
        benchmark::DoNotOptimize(html.constData());
    }
    state.counters["chars"] = static_cast<double>(size);
}
BENCHMARK(BM_quote_list_html)->Arg(0)->Arg(1)->ArgName("invoices_only")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
