// The quote and invoice lists on the heavy user's database (10,000 documents, 50,000 lines): the
// rows' data as the main window hands it to the page (the read on one connection and the JSON),
// and the page without rows.
#include "billing/combined_invoice.h"
#include "config/config.h"
#include "db/database.h"
#include "db/purchases.h"
#include "db/quotes.h"
#include "money/money.h"
#include "heavy_db.h"
#include "payments/payment_status.h"
#include "payments/payments.h"
#include "payments/payments_page.h"
#include "screens/quote_list_page.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>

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

// Where the read of 見積一覧's rows goes at a size (documents): the documents with their lines'
// amounts, the flagged ids, the payments, the reminders, the combined invoices' numbers, and the
// money rules per row. Run last: it writes databases of its own sizes.
void BM_quote_list_read_parts(benchmark::State &state)
{
    prepare();
    static int documents = 0;
    if (documents != state.range(0)) {
        documents = static_cast<int>(state.range(0));
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(orvane::config::db_path() + QLatin1String(suffix));
        orvane::bench::generate_heavy_database(orvane::config::db_path(),
                                               orvane::bench::HeavyDbSize::with_documents(documents));
    }
    SQLite::Database db = orvane::get_connection();
    std::map<std::string, double> ms;
    for (auto _ : state) {
        QElapsedTimer t;
        auto lap = [&](const char *name) {
            ms[name] += static_cast<double>(t.nsecsElapsed()) / 1e6;
            t.restart();
        };
        t.start();
        const auto quotes = orvane::list_quote_summaries(db, std::nullopt);
        lap("summaries_ms");
        benchmark::DoNotOptimize(orvane::list_quote_ids_with_removed_source_allocations(db).size());
        lap("flagged_ms");
        benchmark::DoNotOptimize(orvane::read_payment_sums(db).size());
        lap("payments_ms");
        benchmark::DoNotOptimize(orvane::read_last_reminders(db).size());
        lap("reminders_ms");
        benchmark::DoNotOptimize(orvane::billed_numbers(db).size());
        lap("billed_ms");
        for (const auto &q : quotes)
            benchmark::DoNotOptimize(orvane::quote_list_row(q, false));
        lap("rows_ms");
    }
    for (const auto &[name, value] : ms)
        state.counters[name] = value / static_cast<double>(state.iterations());
}
BENCHMARK(BM_quote_list_read_parts)
    ->Arg(10000)
    ->Arg(50000)
    ->ArgName("documents")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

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
