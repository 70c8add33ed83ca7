// The combined accounting export on the heavy user's database with every one of its 10,000
// documents issued as an invoice (50,000 invoiced lines) and its 20,000 purchases, as the toolbar entry runs
// it after the dialogs: the reads in one connection, the period filter, the rows, the encoding and the file.
// One run per format (the four of the application, then the services' own import layouts); "read"
// times the reads alone and "write" the file from records already read; "plain" the same rows read
// and written without any of the export's work, the floor the export is compared with.
#include "config/config.h"
#include "export/export_job.h"
#include "heavy_db.h"

#include <QFile>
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

// The floor the combined export is held against: the same rows (every invoiced line with its
// invoice, every purchase) read by one SELECT each and written to a file as plain comma-separated
// UTF-8, without figures, formatting or encoding.
void BM_plain_select_and_write(benchmark::State &state)
{
    prepare();
    const QString path = folder().filePath(QStringLiteral("plain.csv"));
    const char *const queries[] = {
        "SELECT i.id, q.id, q.issued_at, q.customer_name, q.project_name, i.product_name, i.quantity, "
        "i.unit_price, i.sale_price, i.tax_included, i.tax_class, q.tax_rounding FROM quote_items i "
        "JOIN quotes q ON q.id = i.quote_id WHERE q.document_type = '請求書' "
        "ORDER BY q.issued_at DESC, q.id DESC, i.id ASC",
        "SELECT id, purchase_date, supplier_name, item_name, quantity, total_price, tax_rate "
        "FROM purchase_mirror ORDER BY purchase_date DESC, id DESC",
    };
    int rows = 0;
    for (auto _ : state) {
        SQLite::Database db = orvane::get_connection();
        QByteArray out;
        rows = 0;
        for (const char *query : queries) {
            SQLite::Statement st(db, query);
            while (st.executeStep()) {
                for (int c = 0; c < st.getColumnCount(); ++c) {
                    if (c > 0)
                        out += ',';
                    const SQLite::Column value = st.getColumn(c);
                    out.append(value.getText(), value.getBytes());
                }
                out += "\r\n";
                ++rows;
            }
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size())
            state.SkipWithError("write failed");
    }
    state.counters["rows"] = rows;
    state.counters["bytes"] = static_cast<double>(QFileInfo(path).size());
}
BENCHMARK(BM_plain_select_and_write)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
