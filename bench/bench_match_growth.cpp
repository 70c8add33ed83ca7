// match_sales over the heavy user at three sizes (10,000, 50,000 and 100,000 documents, purchases
// and customers growing alike, the years too), then the growth exponent of the time: 1 is linear.
// Each size starts from the generated database with every purchase matched once already (the state
// of every start after the first).
#include "config/config.h"
#include "heavy_db.h"
#include "purchases/sales_matching.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

using namespace orvane;

QTemporaryDir &dir()
{
    static QTemporaryDir d;
    return d;
}

void use_database_of(int documents)
{
    static bool configured = false;
    if (!configured) {
        config::Environment env;
        env.packaged = true;
        env.base_dir = dir().filePath(QStringLiteral("exe"));
        env.local_app_data = dir().filePath(QStringLiteral("local"));
        env.app_data = dir().filePath(QStringLiteral("roaming"));
        config::initialize(env);
        configured = true;
    }
    static int current = 0;
    if (current == documents)
        return;
    bench::generate_heavy_database(config::db_path(), bench::HeavyDbSize::with_documents(documents));
    match_sales(); // the first run fixes what it can; the timed runs are the later starts
    current = documents;
}

std::map<int, double> &seconds_by_size()
{
    static std::map<int, double> m;
    return m;
}

void BM_match_sales(benchmark::State &state)
{
    const int documents = static_cast<int>(state.range(0));
    use_database_of(documents);
    MatchResult r;
    for (auto _ : state)
        r = match_sales();
    state.counters["pending"] = r.pending;
}
BENCHMARK(BM_match_sales)
    ->Arg(10000)
    ->Arg(50000)
    ->Arg(100000)
    ->ArgName("documents")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// Keeps each size's mean time per run for the exponent printed at the end.
class GrowthReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const std::string name = run.benchmark_name();
            const auto at = name.find("documents:");
            if (at == std::string::npos)
                continue;
            const int documents = std::stoi(name.substr(at + 10));
            // CPU time: on a loaded machine the wall clock mostly measures the neighbours.
            seconds_by_size()[documents] = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    GrowthReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto &t = seconds_by_size();
    if (t.size() >= 2) {
        const auto first = t.begin();
        const auto last = std::prev(t.end());
        // time ∝ size^k  →  k = log(t2/t1) / log(n2/n1)
        const double k = std::log(last->second / first->second) /
                         std::log(static_cast<double>(last->first) / static_cast<double>(first->first));
        std::printf("growth exponent of the CPU time %d → %d documents: %.2f (1.00 is linear)\n",
                    first->first, last->first, k);
    }
    benchmark::Shutdown();
    return 0;
}
