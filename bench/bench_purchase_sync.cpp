// The purchase sync and the sales matching on the heavy user's database (50,000 lines, 20,000
// purchases) with a companion ledger of 20,000 purchases: the work done at every start and exit.
#include "companion_db.h"
#include "config/config.h"
#include "heavy_db.h"
#include "purchases/haverlit_sync.h"
#include "purchases/sales_matching.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace orvane;

QTemporaryDir &dir()
{
    static QTemporaryDir d;
    return d;
}

void install(const QString &source)
{
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(config::db_path() + suffix);
    if (!QFile::copy(source, config::db_path()))
        qFatal("cannot copy the benchmark database");
}

struct Files
{
    QString heavy;           // the heavy database as generated
    QString empty_mirror;    // the same without any purchase
    QString synced_fresh;    // empty_mirror after a first sync from the fresh companion
    QString fresh_companion; // 20,000 new purchases
};

const Files &files()
{
    static const Files f = [] {
        config::Environment env;
        env.packaged = true;
        env.base_dir = dir().filePath(QStringLiteral("exe"));
        env.local_app_data = dir().filePath(QStringLiteral("local"));
        env.app_data = dir().filePath(QStringLiteral("roaming"));
        config::initialize(env);
        Files out;
        out.heavy = dir().filePath(QStringLiteral("heavy.db"));
        out.empty_mirror = dir().filePath(QStringLiteral("empty_mirror.db"));
        out.synced_fresh = dir().filePath(QStringLiteral("synced_fresh.db"));
        out.fresh_companion = dir().filePath(QStringLiteral("fresh_companion.db"));
        bench::generate_heavy_database(out.heavy);
        bench::HeavyDbSize no_purchases;
        no_purchases.purchases = 0;
        bench::generate_heavy_database(out.empty_mirror, no_purchases);
        // The companion where the sync looks for it lists the heavy database's own purchases.
        const QString companion = dir().filePath(QStringLiteral("roaming/Haverlit/haverlite.db"));
        QDir().mkpath(QFileInfo(companion).absolutePath());
        bench::generate_companion_database(companion, out.heavy);
        bench::generate_companion_database(out.fresh_companion);
        install(out.empty_mirror);
        sync_purchases_from(out.fresh_companion);
        QFile::copy(config::db_path(), out.synced_fresh);
        return out;
    }();
    return f;
}

void BM_sync_unchanged(benchmark::State &state)
{
    install(files().heavy);
    sync_purchases();
    SyncResult r;
    for (auto _ : state)
        r = sync_purchases();
    state.counters["synced"] = r.synced;
    state.counters["removed"] = r.removed;
}
BENCHMARK(BM_sync_unchanged)->Unit(benchmark::kMillisecond);

void BM_sync_first(benchmark::State &state)
{
    SyncResult r;
    for (auto _ : state) {
        state.PauseTiming();
        install(files().empty_mirror);
        state.ResumeTiming();
        r = sync_purchases_from(files().fresh_companion);
    }
    state.counters["synced"] = r.synced;
}
BENCHMARK(BM_sync_first)->Unit(benchmark::kMillisecond);

void BM_match_steady(benchmark::State &state)
{
    install(files().heavy);
    match_sales();
    MatchResult r;
    for (auto _ : state)
        r = match_sales();
    state.counters["matched"] = r.matched;
    state.counters["pending"] = r.pending;
}
BENCHMARK(BM_match_steady)->Unit(benchmark::kMillisecond);

// The first run over a database whose stock was never matched: fixes and candidates written.
void BM_match_first(benchmark::State &state)
{
    const QString &source = state.range(0) == 0 ? files().heavy : files().synced_fresh;
    MatchResult r;
    for (auto _ : state) {
        state.PauseTiming();
        install(source);
        state.ResumeTiming();
        r = match_sales();
    }
    state.counters["matched"] = r.matched;
    state.counters["pending"] = r.pending;
}
BENCHMARK(BM_match_first)->Arg(0)->Arg(1)->ArgName("after_first_sync")->Unit(benchmark::kMillisecond);

// What start-up and exit do when nothing changed: the sync and the matching.
void BM_startup_sync_and_match(benchmark::State &state)
{
    install(files().heavy);
    sync_purchases();
    match_sales();
    for (auto _ : state) {
        sync_purchases();
        match_sales();
    }
}
BENCHMARK(BM_startup_sync_and_match)->Unit(benchmark::kMillisecond);

// The decisions alone, on the inputs of the heaviest run (every purchase unmatched): the index
// keeps this far from the all-pairs loop of 50,000 lines times 20,000 purchases.
void BM_match_plan_only(benchmark::State &state)
{
    install(files().synced_fresh);
    const std::vector<SalesLine> lines = list_invoiced_sales_items();
    const std::vector<Purchase> purchases = list_unmatched_purchase_mirror();
    const QSet<std::int64_t> matched = get_matched_item_ids();
    std::size_t rows = 0;
    for (auto _ : state) {
        const MatchPlan plan = plan_matches(lines, matched, purchases);
        rows = plan.candidates.size();
        benchmark::DoNotOptimize(plan.fixes.data());
    }
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["purchases"] = static_cast<double>(purchases.size());
    state.counters["candidate_rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_match_plan_only)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
