// The customer import of a heavy user's 3,000 customers in one transaction (from the CSV bytes to
// the stored rows, duplicate check included), and single postal lookups on the shipped database,
// opening and closing it each time as the form does.
#include "config/config.h"
#include "masters/customer_csv.h"
#include "db/database.h"
#include "db/masters.h"
#include "db/sql_util.h"
#include "text/zipcode_lookup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

const QString SHIPPED_DB = QStringLiteral(ORVANE_BENCH_SOURCE_DIR "/../assets/zipcode.db");

// A data folder of its own, so the benchmark never writes into the user's data.
struct Sandbox
{
    QTemporaryDir dir;
    Sandbox()
    {
        orvane::config::Environment env;
        env.packaged = true;
        env.base_dir = dir.filePath(QStringLiteral("exe"));
        env.local_app_data = dir.filePath(QStringLiteral("local"));
        env.app_data = dir.filePath(QStringLiteral("roaming"));
        orvane::config::initialize(env);
        orvane::init_db();
    }
};

QString customers_csv(const QString &folder)
{
    orvane::CsvTable rows;
    rows.push_back({QStringLiteral("会社名"), QStringLiteral("フリガナ"), QStringLiteral("郵便番号"),
                    QStringLiteral("住所"), QStringLiteral("TEL"), QStringLiteral("E-Mail"),
                    QStringLiteral("備考")});
    for (int i = 0; i < 3000; ++i)
        rows.push_back({QStringLiteral("株式会社サンプル%1").arg(i), QStringLiteral("サンプル%1").arg(i),
                        QStringLiteral("100-0005"),
                        QStringLiteral("東京都千代田区丸の内%1-1-1").arg(i % 9 + 1),
                        QStringLiteral("03-1234-%1").arg(i, 4, 10, QLatin1Char('0')),
                        QStringLiteral("info%1@example.jp").arg(i), QStringLiteral("備考 %1").arg(i)});
    const QString path = QDir(folder).filePath(QStringLiteral("customers.csv"));
    orvane::write_csv_file(path, rows, orvane::CsvEncoding::Cp932);
    return path;
}

void BM_import_3000_customers(benchmark::State &state)
{
    Sandbox sandbox;
    const QString path = customers_csv(sandbox.dir.path());
    for (auto _ : state) {
        state.PauseTiming();
        orvane::sql::write([](SQLite::Database &db) { db.exec("DELETE FROM customers"); });
        state.ResumeTiming();
        const orvane::CsvTable rows = orvane::read_customer_csv(path);
        QList<int> columns;
        for (const orvane::CustomerCsvField &f : orvane::CUSTOMER_CSV_FIELDS)
            columns.append(orvane::csv_auto_column(rows, f));
        const auto result =
            orvane::import_customer_records(orvane::csv_customer_records(rows, true, columns), true);
        if (result.created != 3000)
            state.SkipWithError("not every customer was created");
    }
}
BENCHMARK(BM_import_3000_customers)->Unit(benchmark::kMillisecond);

void BM_postal_code_to_address(benchmark::State &state)
{
    for (auto _ : state) {
        auto found = orvane::lookup_address_by_postal_code(QStringLiteral("〒０６０－００４２"), SHIPPED_DB);
        if (!found)
            state.SkipWithError("no address");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_postal_code_to_address)->Unit(benchmark::kMicrosecond);

void BM_address_to_postal_code(benchmark::State &state)
{
    // Hokkaido has the most municipalities, the Sapporo ward a long list of town areas.
    for (auto _ : state) {
        auto found =
            orvane::lookup_postal_code(QStringLiteral("北海道札幌市中央区大通西25丁目1-1"), SHIPPED_DB);
        if (!found)
            state.SkipWithError("no code");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_address_to_postal_code)->Unit(benchmark::kMicrosecond);

void BM_address_to_postal_code_many_towns(benchmark::State &state)
{
    // A Kyoto ward, whose town areas run to the thousands, and a miss at the end.
    for (auto _ : state) {
        auto found =
            orvane::lookup_postal_code(QStringLiteral("京都府京都市下京区存在しない町1"), SHIPPED_DB);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_address_to_postal_code_many_towns)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
