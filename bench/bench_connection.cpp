// get_connection() with its schema check against a bare open of the same file with the same
// connection settings, on the heavy user's database; and the bulk reads the screens make there.
#include "heavy_db.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const QString &heavy_db_path()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("velorande.db"));
        orvane::bench::generate_heavy_database(p);
        return p;
    }();
    return path;
}

void BM_bare_open(benchmark::State &state)
{
    const std::string path = heavy_db_path().toStdString();
    for (auto _ : state) {
        SQLite::Database db(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, 10000);
        db.exec("PRAGMA foreign_keys = ON");
        db.exec("PRAGMA journal_mode = WAL");
        benchmark::DoNotOptimize(db.getHandle());
    }
}
BENCHMARK(BM_bare_open)->Unit(benchmark::kMicrosecond);

void BM_get_connection(benchmark::State &state)
{
    const QString path = heavy_db_path();
    for (auto _ : state) {
        SQLite::Database db = orvane::get_connection(path);
        benchmark::DoNotOptimize(db.getHandle());
    }
}
BENCHMARK(BM_get_connection)->Unit(benchmark::kMicrosecond);

// One operation each, connection included, as a screen makes it.
template <typename Read> void run_read(benchmark::State &state, Read read)
{
    const QString path = heavy_db_path();
    for (auto _ : state) {
        SQLite::Database db = orvane::get_connection(path);
        SQLite::Transaction tx(db, SQLite::TransactionBehavior::DEFERRED);
        auto rows = read(db);
        benchmark::DoNotOptimize(rows.size());
        tx.commit();
    }
}

void BM_list_quotes_with_items(benchmark::State &state)
{
    run_read(state, [](SQLite::Database &db) { return orvane::list_quotes_with_items(db); });
}
BENCHMARK(BM_list_quotes_with_items)->Unit(benchmark::kMillisecond);

void BM_list_invoiced_sales_items(benchmark::State &state)
{
    run_read(state, [](SQLite::Database &db) { return orvane::list_invoiced_sales_items(db); });
}
BENCHMARK(BM_list_invoiced_sales_items)->Unit(benchmark::kMillisecond);

void BM_list_purchases_with_remaining(benchmark::State &state)
{
    run_read(state, [](SQLite::Database &db) { return orvane::list_purchases_with_remaining(db); });
}
BENCHMARK(BM_list_purchases_with_remaining)->Unit(benchmark::kMillisecond);

void BM_list_inventory_items(benchmark::State &state)
{
    run_read(state, [](SQLite::Database &db) { return orvane::list_inventory_items(db); });
}
BENCHMARK(BM_list_inventory_items)->Unit(benchmark::kMillisecond);

void BM_generate_heavy_database(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gen.db"));
    for (auto _ : state)
        orvane::bench::generate_heavy_database(path);
}
BENCHMARK(BM_generate_heavy_database)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
