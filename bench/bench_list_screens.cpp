// The list screens in the real browser engine, as the user waits for them: from the request to
// open 見積一覧 / 請求書一覧 until the rows are drawn and a typed search filters; a typed search
// alone; the update after a save with the list open; and the renderer's memory with the list
// open. Measured with a probe in the page (the list's own state read through runJavaScript).
//
// The document count is the benchmark's argument (10,000 is the heavy user's ten years).
#include "browser/app_scheme.h"
#include "browser/browser_view.h"
#include "config/config.h"
#include "db/database.h"
#include "db/quotes.h"
#include "heavy_db.h"
#include "screen_bench.h"
#include "payments/payments.h"
#include "payments/payments_page.h"
#include "screens/inventory_page.h"
#include "screens/quote_list_page.h"
#include "screens/sales_page.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTabBar>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <functional>
#include <map>

using namespace orvane;

namespace {

using bench::run_script;
using bench::wait_for;

MainWindow *g_window = nullptr;

void pause(int ms)
{
    wait_for([] { return false; }, ms);
}
QTemporaryDir *g_dir = nullptr;
int g_documents = 0;

// A database with the given number of documents (five lines each), made once per size.
void use_database(int documents)
{
    if (documents == g_documents)
        return;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(config::db_path() + QLatin1String(suffix));
    // The sized user of gen_heavy_db: customers and purchases grow with the documents.
    bench::generate_heavy_database(config::db_path(), bench::HeavyDbSize::with_documents(documents));
    g_documents = documents;
}

BrowserView *list_view(const QString &key)
{
    return qobject_cast<BrowserView *>(g_window->screen_page(key));
}

// Waits until the list has its data and rows, then for a search to have filtered them.
bool answers(BrowserView *view, const QString &query)
{
    // The document of the requested load, not the one it replaces.
    const QString probe =
        QStringLiteral("(function(){if(location.href !== %1) return false; var q=window.quoteList; "
                       "if(!q||!q.loaded) return false;"
                       "return document.querySelectorAll('#quoteTable tbody tr[data-id]').length > 0;})()")
            .arg(QLatin1Char('"') + view->page()->requestedUrl().toString() + QLatin1Char('"'));
    if (!wait_for([&] { return run_script(view, probe).toBool(); }, 120'000)) {
        qWarning() << "no rows in" << view->url();
        return false;
    }
    const QString search =
        QStringLiteral("(function(){var s=document.getElementById('searchInput'); s.value=%1;"
                       "s.dispatchEvent(new Event('input'));"
                       "return document.querySelectorAll('#quoteTable tbody tr[data-id]').length;})()")
            .arg(QLatin1Char('"') + query + QLatin1Char('"'));
    const int n = run_script(view, search).toInt();
    if (n == 0)
        qWarning() << "search found nothing" << query;
    return n > 0;
}

void BM_open_list_until_it_answers(benchmark::State &state)
{
    use_database(static_cast<int>(state.range(0)));
    const QString key = state.range(1) ? MainWindow::INVOICES : MainWindow::QUOTES;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        g_window->open_screen(key);
        if (!answers(list_view(key), QStringLiteral("-1"))) {
            state.SkipWithError("the list did not answer");
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_open_list_until_it_answers)
    ->ArgsProduct({{10000, 50000, 100000}, {0, 1}})
    ->ArgNames({"documents", "invoices_only"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Where the time of opening a list goes, step by step as the window does them, each on its own:
// the read of the rows and their JSON (on the GUI thread), the page shell loaded in a fresh view,
// the rows handed over by runJavaScript (counters: the page's own time in the script, the rest
// is the transfer and the script's compilation), the first frame drawn after them, and the first
// typed search. The screen is the second argument: 0 見積一覧, 1 売上表, 2 在庫.
struct PhaseScreen
{
    QString table;
    std::function<QString()> shell;
    std::function<QString(QElapsedTimer &, double *)> data; // the script; read time out
};

PhaseScreen phase_screen(int which)
{
    switch (which) {
    case 1:
        return {QStringLiteral("salesTable"), [] { return render_sales_page_shell(); },
                [](QElapsedTimer &t, double *read_ms) {
                    SQLite::Database db = get_connection();
                    const SalesScreenData data = read_sales_screen_data(db);
                    *read_ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
                    return sales_set_data_script(data);
                }};
    case 2:
        return {QStringLiteral("inventoryTable"), [] { return render_inventory_page_shell(); },
                [](QElapsedTimer &t, double *read_ms) {
                    SQLite::Database db = get_connection();
                    const InventoryScreenData data = read_inventory_screen_data(db);
                    *read_ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
                    return inventory_set_data_script(data);
                }};
    default:
        return {QStringLiteral("quoteTable"), [] { return render_quote_list_shell(false); },
                [](QElapsedTimer &t, double *read_ms) {
                    SQLite::Database db = get_connection();
                    const std::vector<QuoteListRow> rows = read_quote_list_rows(db, false);
                    *read_ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
                    return quote_list_set_data_script(quote_list_rows_json(rows));
                }};
    }
}

void BM_open_list_phases(benchmark::State &state)
{
    use_database(static_cast<int>(state.range(0)));
    const PhaseScreen screen = phase_screen(static_cast<int>(state.range(1)));
    std::map<std::string, double> sum;
    double rows = 0, script_mb = 0;
    for (auto _ : state) {
        BrowserView view;
        view.resize(1280, 760);
        view.show();
        QElapsedTimer total;
        total.start();
        QElapsedTimer t;
        t.start();
        double read_ms = 0;
        const QString script = screen.data(t, &read_ms);
        sum["read_ms"] += read_ms;
        sum["json_ms"] += static_cast<double>(t.nsecsElapsed()) / 1e6 - read_ms;
        script_mb = static_cast<double>(script.toUtf8().size()) / 1e6;
        t.restart();
        bool loaded = false;
        QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
        view.show_screen(screen.shell());
        if (!wait_for([&] { return loaded; }, 60'000)) {
            state.SkipWithError("the shell did not load");
            return;
        }
        sum["shell_ms"] += static_cast<double>(t.nsecsElapsed()) / 1e6;
        t.restart();
        const QVariant page_ms =
            run_script(&view, QStringLiteral("(function(){var t0=performance.now();(function(){") + script +
                                  QStringLiteral("})();return performance.now()-t0;})()"));
        const double deliver_ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        sum["in_page_ms"] += page_ms.toDouble();
        sum["transfer_compile_ms"] += deliver_ms - page_ms.toDouble();
        t.restart();
        // The first frame with the rows: a frame callback and a task after it.
        const QString frame = QStringLiteral(
            "new Promise(function(r){requestAnimationFrame(function(){setTimeout(function(){r(1);},0);});})");
        run_script(&view, frame);
        sum["first_frame_ms"] += static_cast<double>(t.nsecsElapsed()) / 1e6;
        t.restart();
        const QString search =
            QStringLiteral("(function(){var e=document.getElementById('searchInput'); e.value='-1';"
                           "e.dispatchEvent(new Event('input')); document.getElementById('%1').offsetHeight;"
                           "return document.querySelectorAll('#%1 tbody tr[data-id]').length;})()")
                .arg(screen.table);
        if (run_script(&view, search).toInt() <= 0) {
            state.SkipWithError("the search found nothing");
            return;
        }
        sum["search_ms"] += static_cast<double>(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(static_cast<double>(total.nsecsElapsed()) / 1e9);
        rows = run_script(&view, QStringLiteral(
                                     "(function(){var o=window.quoteList||window.salesPage||"
                                     "window.inventoryPage;return o&&o.list?o.list.allRows().length:-1;})()"))
                   .toDouble();
    }
    for (const auto &[name, value] : sum)
        state.counters[name] = value / static_cast<double>(state.iterations());
    state.counters["script_MB"] = script_mb;
    state.counters["rows"] = rows;
}
BENCHMARK(BM_open_list_phases)
    ->ArgsProduct({{10000, 50000, 100000}, {0, 1, 2}})
    ->ArgNames({"documents", "screen"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A search typed into the open list: the page's own time from the input event until the rows
// are filtered and laid out.
void BM_typed_search(benchmark::State &state)
{
    use_database(10000);
    g_window->open_screen(MainWindow::QUOTES);
    BrowserView *view = list_view(MainWindow::QUOTES);
    if (!answers(view, QString())) {
        state.SkipWithError("the list did not answer");
        return;
    }
    const QStringList queries = {QStringLiteral("株式"), QStringLiteral("2025"), QStringLiteral("x"),
                                 QString()};
    int i = 0;
    for (auto _ : state) {
        const QString script =
            QStringLiteral(
                "(function(){var t0=performance.now(); var s=document.getElementById('searchInput');"
                "s.value=%1; s.dispatchEvent(new Event('input'));"
                "document.getElementById('quoteTable').offsetHeight; return performance.now()-t0;})()")
                .arg(QLatin1Char('"') + queries[i++ % queries.size()] + QLatin1Char('"'));
        state.SetIterationTime(run_script(view, script).toDouble() / 1000.0);
    }
}
BENCHMARK(BM_typed_search)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// After a save with the list open: from the refresh until the page holds the new data.
void BM_update_after_save(benchmark::State &state)
{
    use_database(10000);
    g_window->open_screen(MainWindow::QUOTES);
    BrowserView *view = list_view(MainWindow::QUOTES);
    if (!answers(view, QString())) {
        state.SkipWithError("the list did not answer");
        return;
    }
    const QString stamp = QStringLiteral("window.quoteList.lastDataAt");
    for (auto _ : state) {
        const double before = run_script(view, stamp).toDouble();
        QElapsedTimer timer;
        timer.start();
        g_window->refresh_quote_lists();
        if (!wait_for([&] { return run_script(view, stamp).toDouble() != before; }, 60'000)) {
            state.SkipWithError("no update");
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_update_after_save)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A 送付 toggle with 見積一覧 and 請求書一覧 open, as the list's action does it: the write, then
// the changed row sent to both lists, until the open list's data holds the new state. The
// counter splits off the making of the two patch scripts (the reads on the GUI thread).
void BM_sent_toggle_until_list_shows(benchmark::State &state)
{
    use_database(static_cast<int>(state.range(0)));
    g_window->open_screen(MainWindow::INVOICES);
    g_window->open_screen(MainWindow::QUOTES);
    BrowserView *view = list_view(MainWindow::QUOTES);
    if (!answers(view, QString()) || !answers(list_view(MainWindow::INVOICES), QString())) {
        state.SkipWithError("the list did not answer");
        return;
    }
    SQLite::Database db = get_connection();
    const std::int64_t id =
        db.execAndGet("SELECT id FROM quotes WHERE document_type = '請求書' ORDER BY id LIMIT 1 OFFSET 500")
            .getInt64();
    bool sent = db.execAndGet("SELECT sent FROM quotes WHERE id = " + std::to_string(id)).getInt() != 0;
    double scripts_ns = 0, write_ns = 0, page_ms = 0;
    for (auto _ : state) {
        sent = !sent;
        QElapsedTimer timer;
        timer.start();
        set_quote_sent(id, sent);
        write_ns += static_cast<double>(timer.nsecsElapsed());
        QElapsedTimer t;
        t.start();
        const QString quotes_patch = quote_list_patch_script(false, {id});
        const QString invoices_patch = quote_list_patch_script(true, {id});
        scripts_ns += static_cast<double>(t.nsecsElapsed());
        g_window->patch_list_screen(MainWindow::QUOTES, quotes_patch);
        g_window->patch_list_screen(MainWindow::INVOICES, invoices_patch);
        const QString probe = QStringLiteral("(function(){var r=window.quoteList.list.rowById('%1');"
                                             "return !!(r && r[2]);})()")
                                  .arg(id);
        if (!wait_for([&] { return run_script(view, probe).toBool() == sent; }, 60'000)) {
            state.SkipWithError("no update");
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        // The page's own part: the same patch applied once more, timed in the page.
        page_ms +=
            run_script(view, QStringLiteral("(function(){var t0=performance.now();(function(){") +
                                 quotes_patch + QStringLiteral("})();return performance.now()-t0;})()"))
                .toDouble();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["patch_scripts_ms"] = scripts_ns / 1e6 / n;
    state.counters["write_ms"] = write_ns / 1e6 / n;
    state.counters["in_page_ms"] = page_ms / n;
}
BENCHMARK(BM_sent_toggle_until_list_shows)
    ->Arg(10000)
    ->Arg(50000)
    ->ArgName("documents")
    ->UseManualTime()
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond);

// 請求書一覧 with the payment state of 10,000 invoices (15,000 documents, about 20,000 payments),
// from the request until its rows are drawn and the status filter shows the overdue ones.
void BM_invoice_list_open(benchmark::State &state)
{
    use_database(static_cast<int>(state.range(0)));
    const QString overdue = QStringLiteral(
        "(function(){var s=document.getElementById('searchInput'); s.value='';"
        "s.dispatchEvent(new Event('input'));"
        "var f=document.getElementById('payFilter'); f.value='overdue'; f.dispatchEvent(new Event('change'));"
        "var n=document.querySelectorAll('#quoteTable tbody tr[data-id]').length;"
        "f.value=''; f.dispatchEvent(new Event('change')); return n;})()");
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        g_window->open_screen(MainWindow::INVOICES);
        BrowserView *view = list_view(MainWindow::INVOICES);
        if (!answers(view, QStringLiteral("-1")) || run_script(view, overdue).toInt() == 0) {
            state.SkipWithError("the list did not answer");
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_invoice_list_open)
    ->Arg(15000)
    ->ArgName("documents")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The invoice list with the payment state of 10,000 invoices (15,000 documents, about 20,000
// payments): a change of the status filter, the page's own time until the rows are laid out.
void BM_invoice_status_filter(benchmark::State &state)
{
    use_database(static_cast<int>(state.range(0)));
    g_window->open_screen(MainWindow::INVOICES);
    BrowserView *view = list_view(MainWindow::INVOICES);
    if (!answers(view, QString())) {
        state.SkipWithError("the list did not answer");
        return;
    }
    const QStringList filters = {QStringLiteral("overdue"), QStringLiteral("partial"), QStringLiteral("open"),
                                 QStringLiteral("paid"), QString()};
    int i = 0;
    double script_ms = 0; // of it, the page's script before the layout
    for (auto _ : state) {
        const QString script =
            QStringLiteral("(function(){var t0=performance.now(); var f=document.getElementById('payFilter');"
                           "f.value=%1; f.dispatchEvent(new Event('change')); var t1=performance.now();"
                           "document.getElementById('quoteTable').offsetHeight; return "
                           "[performance.now()-t0, t1-t0];})()")
                .arg(QLatin1Char('"') + filters[i++ % filters.size()] + QLatin1Char('"'));
        const QVariantList times = run_script(view, script).toList();
        state.SetIterationTime(times.value(0).toDouble() / 1000.0);
        script_ms += times.value(1).toDouble();
    }
    state.counters["invoices"] = static_cast<double>(
        run_script(view, QStringLiteral("window.quoteList.list.allRows().length")).toInt());
    state.counters["script_ms"] = script_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_invoice_status_filter)
    ->Arg(15000)
    ->ArgName("documents")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// 「入金管理」 from the request until its rows are drawn, then its overdue-only box.
void BM_payments_screen(benchmark::State &state)
{
    use_database(static_cast<int>(state.range(0)));
    const QString probe = QStringLiteral(
        "(function(){var p=window.paymentsList; if(!p||!p.loaded) return false;"
        "return document.querySelectorAll('#paymentsTable tbody tr[data-id]').length > 0;})()");
    double filter_ms = 0;
    double filter_script_ms = 0; // of it, the page's script before the layout
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        g_window->open_screen(PAYMENTS_SCREEN_KEY);
        BrowserView *view = list_view(PAYMENTS_SCREEN_KEY);
        if (!view || !wait_for([&] { return run_script(view, probe).toBool(); }, 120'000)) {
            if (view)
                qWarning() << "no rows in" << view->url()
                           << run_script(view,
                                         QStringLiteral(
                                             "JSON.stringify({href: location.href, list: typeof "
                                             "window.paymentsList, rows: "
                                             "document.querySelectorAll('#paymentsTable tbody tr').length})"))
                                  .toString();
            state.SkipWithError("the screen did not answer");
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        const QVariantList times =
            run_script(
                view,
                QStringLiteral(
                    "(function(){var t0=performance.now(); var b=document.getElementById('overdueOnly');"
                    "b.checked=!b.checked; b.dispatchEvent(new Event('change')); var t1=performance.now();"
                    "document.getElementById('paymentsTable').offsetHeight; return "
                    "[performance.now()-t0, t1-t0, window.paymentsList.list.allRows().length];})()"))
                .toList();
        filter_ms = times.value(0).toDouble();
        filter_script_ms = times.value(1).toDouble();
        rows = times.value(2).toInt();
    }
    state.counters["filter_ms"] = filter_ms;
    state.counters["filter_script_ms"] = filter_script_ms;
    state.counters["rows_shown"] = rows;
}
BENCHMARK(BM_payments_screen)
    ->Arg(15000)
    ->ArgName("documents")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// A payment recorded with the invoice list and 「入金管理」 open: from the write until the invoice
// list holds the changed row (the row alone is sent) and 「入金管理」 its new data.
void BM_payment_updates_open_lists(benchmark::State &state)
{
    use_database(15000);
    g_window->open_screen(PAYMENTS_SCREEN_KEY);
    g_window->open_screen(MainWindow::INVOICES);
    BrowserView *invoices = list_view(MainWindow::INVOICES);
    BrowserView *payments = list_view(PAYMENTS_SCREEN_KEY);
    if (!answers(invoices, QString())) {
        state.SkipWithError("the list did not answer");
        return;
    }
    SQLite::Database db = get_connection();
    const std::int64_t invoice =
        db.execAndGet("SELECT q.id FROM quotes q WHERE q.document_type = '請求書' "
                      "AND NOT EXISTS (SELECT 1 FROM payments p WHERE p.invoice_id = q.id) "
                      "ORDER BY q.id DESC LIMIT 1")
            .getInt64();
    const QString stamp = QStringLiteral("window.quoteList.lastDataAt");
    const QString payments_stamp = QStringLiteral("window.paymentsList ? window.paymentsList.lastDataAt : 0");
    for (auto _ : state) {
        const double before = run_script(invoices, stamp).toDouble();
        const double payments_before = payments ? run_script(payments, payments_stamp).toDouble() : 0;
        QElapsedTimer timer;
        timer.start();
        Payment p;
        p.invoice_id = invoice;
        p.amount = 1;
        p.paid_on = QDate::currentDate().toString(Qt::ISODate);
        record_payment(p);
        g_window->refresh_list_screen(MainWindow::INVOICES, read_quote_list_update_script({invoice}));
        g_window->refresh_list_screen(PAYMENTS_SCREEN_KEY);
        if (!wait_for([&] { return run_script(invoices, stamp).toDouble() != before; }, 60'000) ||
            (payments &&
             !wait_for([&] { return run_script(payments, payments_stamp).toDouble() != payments_before; },
                       60'000))) {
            state.SkipWithError("no update");
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_payment_updates_open_lists)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Resident memory of the engine's processes (the renderers and the GPU helper), in MiB.
double engine_memory_mib()
{
    QProcess ps;
    ps.start(QStringLiteral("ps"), {QStringLiteral("-C"), QStringLiteral("QtWebEngineProcess"),
                                    QStringLiteral("-o"), QStringLiteral("rss=")});
    ps.waitForFinished();
    double kib = 0;
    for (const QByteArray &line : ps.readAllStandardOutput().split('\n'))
        kib += line.trimmed().toDouble();
    return kib / 1024.0;
}

void BM_memory_with_list_open(benchmark::State &state)
{
    use_database(10000);
    // Only the start page: every other tab closed.
    while (g_window->tab_bar()->count() > 1)
        g_window->close_tab(g_window->tab_bar()->count() - 1);
    pause(2000);
    const double start_page = engine_memory_mib();
    g_window->open_screen(MainWindow::QUOTES);
    if (!answers(list_view(MainWindow::QUOTES), QStringLiteral("-1"))) {
        state.SkipWithError("the list did not answer");
        return;
    }
    pause(2000);
    const double with_list = engine_memory_mib();
    for (auto _ : state)
        state.SetIterationTime(0.001);
    state.counters["start_page_MiB"] = start_page;
    state.counters["with_list_MiB"] = with_list;
    state.counters["more_MiB"] = with_list - start_page;
}
BENCHMARK(BM_memory_with_list_open)->UseManualTime()->Iterations(1);

// The memory of the whole process tree (this process, the engine's renderers, its GPU and utility
// helpers), resident and proportional (shared pages split among the processes that map them), in
// MiB, from /proc; and how many processes it has.
struct TreeMemory
{
    double rss_mib = 0;
    double pss_mib = 0;
    double own_pss_mib = 0;     // this process alone (the window, its data and the generator's leftovers)
    double largest_pss_mib = 0; // the largest of the engine's processes
    int processes = 0;
};

TreeMemory process_tree_memory()
{
    std::map<qint64, qint64> parent_of;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parent_of[pid] = fields[1].toLongLong();
    }
    const qint64 self = QCoreApplication::applicationPid();
    TreeMemory m;
    for (const auto &[pid, ppid] : parent_of) {
        qint64 up = pid;
        int hops = 0;
        while (up != self && up > 1 && hops++ < 64) {
            const auto it = parent_of.find(up);
            up = it == parent_of.end() ? 0 : it->second;
        }
        if (up != self)
            continue;
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        ++m.processes;
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2)
                continue;
            const double mib = parts[1].toDouble() / 1024.0;
            if (parts[0] == "Rss:") {
                m.rss_mib += mib;
            } else if (parts[0] == "Pss:") {
                m.pss_mib += mib;
                if (pid == self)
                    m.own_pss_mib = mib;
                else
                    m.largest_pss_mib = std::max(m.largest_pss_mib, mib);
            }
        }
    }
    return m;
}

// Four list screens open at once (見積一覧, 請求書一覧, 売上表, 在庫) at the given size: the process
// tree's memory once each has answered and the engine has settled.
void BM_memory_four_lists(benchmark::State &state)
{
    use_database(static_cast<int>(state.range(0)));
    while (g_window->tab_bar()->count() > 1)
        g_window->close_tab(g_window->tab_bar()->count() - 1);
    pause(2000);
    const TreeMemory start_page = process_tree_memory();
    struct Open
    {
        QString key, object, table;
    };
    const Open screens[] = {
        {MainWindow::QUOTES, QStringLiteral("quoteList"), QStringLiteral("quoteTable")},
        {MainWindow::INVOICES, QStringLiteral("quoteList"), QStringLiteral("quoteTable")},
        {MainWindow::SALES, QStringLiteral("salesPage"), QStringLiteral("salesTable")},
        {MainWindow::INVENTORY, QStringLiteral("inventoryPage"), QStringLiteral("inventoryTable")}};
    for (const Open &o : screens) {
        g_window->open_screen(o.key);
        BrowserView *view = list_view(o.key);
        const QString probe =
            QStringLiteral("(function(){var p=window.%1; if(!p||!p.loaded) return false;"
                           "return document.querySelectorAll('#%2 tbody tr[data-id]').length > 0;})()")
                .arg(o.object, o.table);
        if (!view || !wait_for([&] { return run_script(view, probe).toBool(); }, 120'000)) {
            state.SkipWithError("a list did not answer");
            return;
        }
    }
    pause(3000);
    const TreeMemory open = process_tree_memory();
    for (auto _ : state)
        state.SetIterationTime(0.001);
    state.counters["start_page_PSS_MiB"] = start_page.pss_mib;
    state.counters["four_lists_PSS_MiB"] = open.pss_mib;
    state.counters["four_lists_RSS_MiB"] = open.rss_mib;
    state.counters["processes"] = open.processes;
    state.counters["own_PSS_MiB"] = open.own_pss_mib;
    state.counters["largest_engine_PSS_MiB"] = open.largest_pss_mib;
}
BENCHMARK(BM_memory_four_lists)->Arg(50000)->ArgName("documents")->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    g_dir = &dir;
    bench::prepare_screen_sandbox(dir);
    QApplication app(argc, argv);
    init_db();
    MainWindow window;
    window.resize(1280, 800);
    window.show();
    g_window = &window;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
