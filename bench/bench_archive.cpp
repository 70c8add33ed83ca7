// The electronic-transaction archive at a busy shop's ten years: 30,000 kept one-page PDFs.
// Archiving one more document (what a save or send waits for), the screen's rows and a search, the
// audit export of one year (3,000 files), and the check of all files against the reference of
// "sha256sum" over the same folder (run here, both with the files in the page cache).
#include "archive/archive_check.h"
#include "archive/archive_export.h"
#include "archive/archive_page.h"
#include "archive/archive_search.h"
#include "archive/archive_store.h"
#include "config/config.h"
#include "db/database.h"
#include "documents/pdf_writer.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace orvane;

namespace {

constexpr int FILES = 30'000;
constexpr int YEARS = 10;

QTemporaryDir *s_root = nullptr;
QByteArray s_page; // a real one-page document PDF

const QStringList PARTIES = {QStringLiteral("佐藤電機"),   QStringLiteral("株式会社ヤマダ"),
                             QStringLiteral("鈴木工務店"), QStringLiteral("田中商店"),
                             QStringLiteral("高橋事務所"), QStringLiteral("伊藤歯科"),
                             QStringLiteral("渡辺設計"),   QStringLiteral("中村デザイン")};

// The page with a marker in a PDF comment, so that every file has bytes of its own.
QByteArray page_of(int n)
{
    return s_page + QByteArrayLiteral("\n% ") + QByteArray::number(n) + '\n';
}

ArchiveItem item_of(int n)
{
    ArchiveItem item;
    item.document_id = n + 1;
    item.document_type = n % 3 == 0 ? QStringLiteral("請求書") : QStringLiteral("見積書");
    // Spread over ten years, 3,000 a year.
    const QDate first(2016, 1, 1);
    item.issue_date = first.addDays((n * 365 * YEARS) / FILES);
    item.number = item.issue_date.toString(QStringLiteral("yyyyMMdd")) + u'-' + QString::number(n + 1);
    item.total = 1100 + (n * 7919) % 2'000'000;
    item.rates.net_10 = item.total * 10 / 11;
    item.rates.tax_10 = item.total - item.rates.net_10;
    item.counterparty = PARTIES.at(n % PARTIES.size()) + QString::number(n % 300);
    return item;
}

void fill_archive()
{
    SQLite::Database db = get_connection();
    db.exec("PRAGMA synchronous = OFF");
    for (int n = 0; n < FILES; ++n)
        archive_document(db, archive_root(), item_of(n), page_of(n), ArchiveEvent::Mailed,
                         QStringLiteral("a@example.jp"));
}

void BM_ArchiveOneDocument(benchmark::State &state)
{
    int n = FILES;
    for (auto _ : state) {
        SQLite::Database db = get_connection();
        benchmark::DoNotOptimize(archive_document(db, archive_root(), item_of(n), page_of(n),
                                                  ArchiveEvent::Mailed, QStringLiteral("a@example.jp")));
        ++n;
    }
    state.SetLabel("one-page PDF of " + std::to_string(s_page.size()) + " bytes into an archive of 30,000");
}

void BM_ScreenRowsAll(benchmark::State &state)
{
    for (auto _ : state) {
        SQLite::Database db = get_connection();
        const QString script = archive_set_data_script(search_archive(db, {}), {});
        benchmark::DoNotOptimize(script.size());
    }
}

void BM_SearchCombined(benchmark::State &state)
{
    const ArchiveQuery q = parse_archive_query(QStringLiteral("2020-01-01"), QStringLiteral("2022-12-31"),
                                               QStringLiteral("100000"), QStringLiteral("900000"),
                                               QStringLiteral("ヤマダ"), {}, {});
    size_t found = 0;
    for (auto _ : state) {
        SQLite::Database db = get_connection();
        const QString script = archive_set_data_script(search_archive(db, q), {});
        found = static_cast<size_t>(script.size());
        benchmark::DoNotOptimize(found);
    }
}

void BM_SearchCounterpartyOnly(benchmark::State &state)
{
    ArchiveQuery q;
    q.counterparty = QStringLiteral("鈴木工務店12");
    for (auto _ : state) {
        SQLite::Database db = get_connection();
        benchmark::DoNotOptimize(archive_set_data_script(search_archive(db, q), {}).size());
    }
}

void BM_AuditExportYear(benchmark::State &state)
{
    const QString zip = s_root->filePath(QStringLiteral("audit.zip"));
    int files = 0;
    for (auto _ : state) {
        SQLite::Database db = get_connection();
        files = export_audit_zip(db, archive_root(), QDate(2020, 1, 1), QDate(2020, 12, 31), zip).files;
    }
    state.SetLabel(std::to_string(files) + " files");
}

void BM_CheckAll(benchmark::State &state)
{
    std::int64_t bytes = 0;
    for (auto _ : state) {
        SQLite::Database db = get_connection();
        const ArchiveCheckReport r =
            check_archive(db, archive_root(), [](std::int64_t, std::int64_t) { return true; });
        if (!r.ok())
            state.SkipWithError("check found problems");
        bytes = r.bytes_read;
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

// The reference: the command-line tool over the same files, one process for all of them.
void BM_Sha256sumReference(benchmark::State &state)
{
    QStringList files;
    QDirIterator it(archive_root(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    const QString list = s_root->filePath(QStringLiteral("files.txt"));
    {
        QFile f(list);
        f.open(QIODevice::WriteOnly);
        for (const QString &p : files) {
            f.write(p.toUtf8());
            f.write("\0", 1);
        }
    }
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("xargs -0 -a \"$0\" sha256sum"), list});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            state.SkipWithError("sha256sum failed");
    }
}

} // namespace

BENCHMARK(BM_ArchiveOneDocument)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ScreenRowsAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCombined)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchCounterpartyOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AuditExportYear)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CheckAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sha256sumReference)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir root;
    s_root = &root;
    config::Environment env;
    env.packaged = true;
    env.base_dir = root.filePath(QStringLiteral("exe"));
    env.local_app_data = root.filePath(QStringLiteral("local"));
    env.app_data = root.filePath(QStringLiteral("roaming"));
    config::initialize(env);
    init_db();
    s_page =
        render_pdf(QStringLiteral("<h1>見積書</h1><p>佐藤電機 御中</p><table><tr><td>ノートPC</td><td>2</td>"
                                  "<td>200,000</td></tr></table><p>合計 220,000円</p>"));
    std::fprintf(stderr, "filling the archive with %d files...\n", FILES);
    fill_archive();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
