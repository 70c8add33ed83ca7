// Backing up a heavy user's data folder, against the reference of SQLite's own ".backup"
// followed by "zip -r" of the same folder (both command-line tools, run here).
// Two folders: the heavy database with its seal image alone, and the same filled up to 200 MB
// with scanned documents and exports that users keep beside their data.
#include "config/config.h"
#include "db/database.h"
#include "heavy_db.h"
#include "maintenance/backup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

using namespace orvane;

namespace {

constexpr qint64 FULL_FOLDER_BYTES = 200'000'000;

QTemporaryDir *s_root = nullptr;

config::Environment environment(int folder)
{
    const QString base = s_root->filePath(QStringLiteral("folder%1").arg(folder));
    config::Environment env;
    env.packaged = true;
    env.base_dir = base + QStringLiteral("/exe");
    env.local_app_data = base + QStringLiteral("/local");
    env.app_data = base + QStringLiteral("/roaming");
    return env;
}

void write_file(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

qint64 folder_bytes(const QString &dir)
{
    qint64 total = 0;
    for (const QFileInfo &fi :
         QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        total += fi.isDir() ? folder_bytes(fi.absoluteFilePath()) : fi.size();
    return total;
}

QByteArray noise(qsizetype bytes, quint32 seed)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    return data;
}

// A CSV export: compresses like text does.
QByteArray export_text(qsizetype bytes, int seed)
{
    QByteArray out;
    QRandomGenerator rng{quint32(seed)};
    for (int row = 0; out.size() < bytes; ++row)
        out += QStringLiteral("%1,2021-%2-%3,株式会社サンプル商事 %4,SSD 1TB NVMe M.2,%5,%6\r\n")
                   .arg(row)
                   .arg(1 + row % 12, 2, 10, QLatin1Char('0'))
                   .arg(1 + row % 28, 2, 10, QLatin1Char('0'))
                   .arg(rng.bounded(3000))
                   .arg(rng.bounded(100000))
                   .arg(rng.bounded(10))
                   .toUtf8();
    return out;
}

void prepare_folder(int folder)
{
    config::initialize(environment(folder));
    bench::generate_heavy_database(config::db_path());
    {
        SQLite::Database db(config::db_path().toStdString(), SQLite::OPEN_READWRITE);
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    write_file(QDir(config::assets_dir()).filePath(QStringLiteral("seal.png")), noise(300 * 1024, 1));
    write_file(config::paths().last_version_marker, config::APP_VERSION.toUtf8());
    if (folder == 1) {
        // Half scans (incompressible), half exports, 4 MB each, until the folder holds 200 MB.
        for (int i = 0; folder_bytes(config::data_dir()) < FULL_FOLDER_BYTES; ++i) {
            const QString name =
                i % 2 ? QStringLiteral("documents/scan_%1.jpg") : QStringLiteral("documents/export_%1.csv");
            write_file(QDir(config::data_dir()).filePath(name.arg(i)),
                       i % 2 ? noise(4 << 20, quint32(i)) : export_text(4 << 20, i));
        }
    }
    std::fprintf(stderr, "folder %d: database %.1f MB, data folder %.1f MB\n", folder,
                 double(QFileInfo(config::db_path()).size()) / 1e6,
                 double(folder_bytes(config::data_dir())) / 1e6);
}

bool run_tool(const QString &program, const QStringList &args, const QString &cwd = QString())
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    if (!cwd.isEmpty())
        p.setWorkingDirectory(cwd);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start();
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void BM_write_backup_zip(benchmark::State &state)
{
    config::initialize(environment(int(state.range(0))));
    const QString target = s_root->filePath(QStringLiteral("ours.zip"));
    for (auto _ : state) {
        write_backup_zip(target);
        state.PauseTiming();
        state.counters["zip_MB"] = double(QFileInfo(target).size()) / 1e6;
        QFile::remove(target);
        state.ResumeTiming();
    }
}

void BM_sqlite_backup_then_zip_r(benchmark::State &state)
{
    config::initialize(environment(int(state.range(0))));
    const QString snap_dir = s_root->filePath(QStringLiteral("ref_snapshot"));
    const QString target = s_root->filePath(QStringLiteral("ref.zip"));
    for (auto _ : state) {
        QDir().mkpath(snap_dir);
        const QString snap = QDir(snap_dir).filePath(QStringLiteral("velorande.db"));
        if (!run_tool(QStringLiteral("sqlite3"),
                      {config::db_path(), QStringLiteral(".backup '%1'").arg(snap)}) ||
            !run_tool(QStringLiteral("zip"),
                      {QStringLiteral("-r"), QStringLiteral("-q"), target, QStringLiteral(".")},
                      config::data_dir())) {
            state.SkipWithError("sqlite3 or zip failed");
            break;
        }
        state.PauseTiming();
        state.counters["zip_MB"] = double(QFileInfo(target).size()) / 1e6;
        QFile::remove(target);
        QDir(snap_dir).removeRecursively();
        state.ResumeTiming();
    }
}

// Argument: 0 = the heavy database and seal only, 1 = the same folder filled up to 200 MB.
BENCHMARK(BM_write_backup_zip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_sqlite_backup_then_zip_r)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Keeps each run's real time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (!r.error_occurred)
                m_ms[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void print_ratios() const
    {
        for (const char *arg : {"0", "1"}) {
            const auto ours =
                m_ms.find(std::string("BM_write_backup_zip/") + arg + "/iterations:3/real_time");
            const auto ref =
                m_ms.find(std::string("BM_sqlite_backup_then_zip_r/") + arg + "/iterations:3/real_time");
            if (ours == m_ms.end() || ref == m_ms.end())
                continue;
            std::printf("folder %s: write_backup_zip %.0f ms, sqlite3 .backup + zip -r %.0f ms, ratio %.2f "
                        "(budget 1.30)\n",
                        arg, ours->second, ref->second, ours->second / ref->second);
        }
    }

private:
    std::map<std::string, double> m_ms;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    s_root = new QTemporaryDir(QDir::temp().filePath(QStringLiteral("orvane_bench_backup_XXXXXX")));
    prepare_folder(0);
    prepare_folder(1);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios();
    benchmark::Shutdown();
    delete s_root;
    return 0;
}
