// The quote and invoice lists on the heavy user's database (10,000 documents, 50,000 lines): the
// rows' data as the main window hands it to the page (the read on one connection and the JSON),
// and the page without rows.
#include "config/config.h"
#include "db/database.h"
#include "db/quotes.h"
#include "heavy_db.h"
#include "payments/payment_status.h"
#include "payments/payments_page.h"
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

void BM_quote_list_data(benchmark::State &state)
{
    prepare();
    const bool invoices_only = state.range(0) != 0;
    qsizetype size = 0;
    for (auto _ : state) {
        const QString json = orvane::read_quote_list_json(invoices_only);
        size = json.size();
        benchmark::DoNotOptimize(json.constData());
    }
    state.counters["chars"] = static_cast<double>(size);
}
BENCHMARK(BM_quote_list_data)->Arg(0)->Arg(1)->ArgName("invoices_only")->Unit(benchmark::kMillisecond);

// The parts of the above: the narrow read with the money rules, and the JSON alone.
void BM_quote_list_rows(benchmark::State &state)
{
    prepare();
    SQLite::Database db = orvane::get_connection();
    for (auto _ : state) {
        const auto rows = orvane::read_quote_list_rows(db, false);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_quote_list_rows)->Unit(benchmark::kMillisecond);

// The read alone: the documents and their lines' amounts, before any money rule.
void BM_quote_list_summaries(benchmark::State &state)
{
    prepare();
    SQLite::Database db = orvane::get_connection();
    for (auto _ : state) {
        const auto quotes = orvane::list_quote_summaries(db, std::nullopt);
        benchmark::DoNotOptimize(quotes.data());
    }
}
BENCHMARK(BM_quote_list_summaries)->Unit(benchmark::kMillisecond);

void BM_quote_list_json(benchmark::State &state)
{
    prepare();
    SQLite::Database db = orvane::get_connection();
    const auto rows = orvane::read_quote_list_rows(db, false);
    for (auto _ : state) {
        const QString json = orvane::quote_list_rows_json(rows);
        benchmark::DoNotOptimize(json.constData());
    }
}
BENCHMARK(BM_quote_list_json)->Unit(benchmark::kMillisecond);

// 「入金管理」's data (every invoice's balance, the open ones sorted) and the start page's overdue
// line, and the row update after a payment.
void BM_payments_data(benchmark::State &state)
{
    prepare();
    qsizetype size = 0;
    for (auto _ : state) {
        const QString script = orvane::read_payments_set_data_script();
        size = script.size();
        benchmark::DoNotOptimize(script.constData());
    }
    state.counters["chars"] = static_cast<double>(size);
}
BENCHMARK(BM_payments_data)->Unit(benchmark::kMillisecond);

void BM_overdue_summary(benchmark::State &state)
{
    prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(orvane::read_overdue_summary().left);
}
BENCHMARK(BM_overdue_summary)->Unit(benchmark::kMillisecond);

void BM_invoice_row_update(benchmark::State &state)
{
    prepare();
    for (auto _ : state) {
        const QString script = orvane::read_quote_list_update_script({10, 20, 30});
        benchmark::DoNotOptimize(script.constData());
    }
}
BENCHMARK(BM_invoice_row_update)->Unit(benchmark::kMillisecond);

void BM_quote_list_page(benchmark::State &state)
{
    prepare();
    for (auto _ : state) {
        const QString html = orvane::render_quote_list_shell(false);
        benchmark::DoNotOptimize(html.constData());
    }
}
BENCHMARK(BM_quote_list_page)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
