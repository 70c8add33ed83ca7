// The combined accounting export on the heavy user's database with every one of its 10,000
// documents issued as an invoice (50,000 invoiced lines) and its 20,000 purchases, as the toolbar entry runs
// it after the dialogs: the reads in one connection, the period filter, the rows, the encoding and the file.
// One run per format (the four of the application, then the services' own import layouts); "read"
// times the reads alone and "write" the file from records already read.
#include "config/config.h"
#include "export/export_job.h"
#include "heavy_db.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

void prepare()
{
    static const bool ready = [] {
        orvane::config::Environment env;
        env.packaged = true;
        env.base_dir = folder().filePath(QStringLiteral("exe"));
        env.local_app_data = folder().filePath(QStringLiteral("local"));
        env.app_data = folder().filePath(QStringLiteral("roaming"));
        orvane::config::initialize(env);
        orvane::bench::generate_heavy_database(orvane::config::db_path());
        // The generator issues two documents in three; the budget is for a ledger of 50,000 lines.
        SQLite::Database db = orvane::get_connection();
        SQLite::Statement st(
            db, "UPDATE quotes SET document_type = ?, issued_at = COALESCE(issued_at, created_at)");
        st.bind(1, orvane::DOCUMENT_TYPE_INVOICE.toStdString());
        st.exec();
        return true;
    }();
    (void)ready;
}

const QString &format_of(const benchmark::State &state)
{
    return orvane::export_formats().at(static_cast<qsizetype>(state.range(0)));
}

void BM_combined_export(benchmark::State &state)
{
    prepare();
    const QString format = format_of(state);
    const QString path = folder().filePath(QStringLiteral("combined_%1.csv").arg(format));
    int rows = 0;
    for (auto _ : state) {
        const orvane::ExportInputs inputs =
            orvane::read_export_inputs(orvane::ExportKind::Combined, format, {}, {});
        rows = orvane::write_export(orvane::ExportKind::Combined, format, path, inputs);
    }
    state.SetLabel(format.toStdString());
    state.counters["rows"] = rows;
    state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}
BENCHMARK(BM_combined_export)->DenseRange(0, 6)->ArgName("format")->Unit(benchmark::kMillisecond);

void BM_combined_read(benchmark::State &state)
{
    prepare();
    const QString format = format_of(state);
    for (auto _ : state) {
        const orvane::ExportInputs inputs =
            orvane::read_export_inputs(orvane::ExportKind::Combined, format, {}, {});
        benchmark::DoNotOptimize(inputs.sales.data());
    }
    state.SetLabel(format.toStdString());
}
BENCHMARK(BM_combined_read)->DenseRange(0, 6)->ArgName("format")->Unit(benchmark::kMillisecond);

void BM_combined_write(benchmark::State &state)
{
    prepare();
    const QString format = format_of(state);
    const QString path = folder().filePath(QStringLiteral("write_%1.csv").arg(format));
    const orvane::ExportInputs inputs =
        orvane::read_export_inputs(orvane::ExportKind::Combined, format, {}, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(orvane::write_export(orvane::ExportKind::Combined, format, path, inputs));
    state.SetLabel(format.toStdString());
}
BENCHMARK(BM_combined_write)->DenseRange(0, 6)->ArgName("format")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
