// The start page's overdue line (how many invoices are overdue and what they still owe) as the
// start-up reads it, beside the full computation from every invoice's lines that 「入金管理」 makes.
//
//   bench_overdue_summary [--database=FILE] [benchmark options]
//
// With a database (e.g. a heavy user's of 100,000 documents), a copy of it is measured; the file
// itself is never opened. Without one, the generated heavy user of 10,000 documents.
#include "config/config.h"
#include "db/database.h"
#include "db/sql_util.h"
#include "heavy_db.h"
#include "payments/payment_status.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>

namespace {

QString g_source;     // the database given, or empty
QString g_pristine;   // the data before the first connection: the given file copied, or generated
QTemporaryDir *g_dir; // the data folder of the measured copy

void remove_database()
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(orvane::config::db_path() + QLatin1String(suffix));
}

// The measured database as it was before this program touched it.
void restore_pristine()
{
    remove_database();
    if (!QFile::copy(g_pristine, orvane::config::db_path()))
        qFatal("cannot copy %s", qPrintable(g_pristine));
}

void prepare()
{
    static const bool ready = [] {
        orvane::config::Environment env;
        env.packaged = true;
        env.base_dir = g_dir->filePath(QStringLiteral("exe"));
        env.local_app_data = g_dir->filePath(QStringLiteral("local"));
        env.app_data = g_dir->filePath(QStringLiteral("roaming"));
        orvane::config::initialize(env);
        g_pristine = g_dir->filePath(QStringLiteral("pristine.db"));
        if (g_source.isEmpty()) {
            orvane::bench::generate_heavy_database(g_pristine);
        } else if (!QFile::copy(g_source, g_pristine)) {
            qFatal("cannot copy %s", qPrintable(g_source));
        }
        restore_pristine();
        orvane::init_db();
        return true;
    }();
    (void)ready;
}

// The first start on a database of the previous version: the schema's upgrade and every
// invoice's amount computed and kept, then the line.
void BM_overdue_summary_first_start(benchmark::State &state)
{
    prepare();
    int count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        restore_pristine();
        state.ResumeTiming();
        count = orvane::read_overdue_summary().count;
    }
    state.counters["overdue"] = count;
}
BENCHMARK(BM_overdue_summary_first_start)->Iterations(3)->Unit(benchmark::kMillisecond);

// Every later start.
void BM_overdue_summary(benchmark::State &state)
{
    prepare();
    int count = orvane::read_overdue_summary().count;
    for (auto _ : state)
        count = orvane::read_overdue_summary().count;
    state.counters["overdue"] = count;
}
BENCHMARK(BM_overdue_summary)->Unit(benchmark::kMillisecond);

// The same line from every invoice's balance, each computed from its lines.
void BM_overdue_summary_from_lines(benchmark::State &state)
{
    prepare();
    int count = 0;
    for (auto _ : state) {
        count = orvane::sql::read([](SQLite::Database &db) {
                    return orvane::overdue_summary(orvane::read_invoice_balances(db, QDate::currentDate()));
                }).count;
    }
    state.counters["overdue"] = count;
}
BENCHMARK(BM_overdue_summary_from_lines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Our own option first; Google Benchmark refuses what it does not know.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--database=", 11) == 0)
            g_source = QString::fromLocal8Bit(argv[i] + 11);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
