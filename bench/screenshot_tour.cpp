// A tour of the application's screens as a user sees them: the real main window on the screen it is
// given (scripts/screenshot_tour.sh runs it under Xvfb at 1280 × 800 with a window manager), every
// screen opened beside the quote panel, the quote preview with an eight-line quote, a message box,
// and then the other theme applied to the open tabs without reopening them. Each step writes a PNG
// of the whole screen, window frame included, and prints what it measured: the window's frame
// against the screen's available area, and for the lists the rows in view and any sideways scroll.
//
// usage: screenshot_tour OUT_DIR THEME [OTHER_THEME]
// The data folder is $ORVANE_TOUR_BASE/data (its velorande.db is used as it is).
#include "browser/app_scheme.h"
#include "browser/browser_view.h"
#include "config/config.h"
#include "db/database.h"
#include "db/masters.h"
#include "payments/payments_page.h"
#include "quotes/quote_panel.h"
#include "quotes/quote_preview_dialog.h"
#include "shell/main_window.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QMenu>
#include <QTranslator>
#include <cstdio>
#include <functional>

using namespace orvane;

namespace {

QString g_out;
QString g_prefix;

void pause_ms(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool wait_until(const std::function<bool()> &done, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        pause_ms(100);
    }
    return true;
}

QVariant run_js(BrowserView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    wait_until([&] { return done; }, 20000);
    return result;
}

void shot(const QString &name)
{
    pause_ms(400);
    QScreen *screen = QGuiApplication::primaryScreen();
    const QString path = QDir(g_out).filePath(g_prefix + name + QStringLiteral(".png"));
    // Window 0 is the whole screen: the window manager's frame and title bar are in the picture.
    if (!screen->grabWindow(0).save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else
        std::printf("shot %s\n", qPrintable(path));
}

// Rows drawn wholly inside the list's scrolling area, and whether the list scrolls sideways.
const QString MEASURE_LIST = QStringLiteral(
    "(function(){var s=document.getElementById('listScroll');"
    "var top=0,bottom=window.innerHeight,el=s||document.scrollingElement;"
    "if(s){var r=s.getBoundingClientRect();top=r.top;bottom=r.bottom;}"
    "var rows=[].filter.call(document.querySelectorAll('tbody tr'),function(tr){"
    "if(tr.classList.contains('vl-spacer')||!tr.offsetHeight)return false;"
    "var b=tr.getBoundingClientRect();return b.top>=top-1&&b.bottom<=bottom+1;}).length;"
    "return rows+' rows in view, sideways scroll: '+(el.scrollWidth>el.clientWidth+1?'YES':'none')+"
    "', page '+document.documentElement.clientWidth+'x'+document.documentElement.clientHeight;})()");

void report_window(MainWindow &window)
{
    const QRect frame = window.frameGeometry();
    const QRect available = window.screen()->availableGeometry();
    std::printf("window frame %d,%d %dx%d on available %d,%d %dx%d: %s\n", frame.x(), frame.y(),
                frame.width(), frame.height(), available.x(), available.y(), available.width(),
                available.height(), available.contains(frame) ? "inside" : "OUTSIDE");
}

void close_boxes()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(w) && w->isVisible())
            w->close();
}

LineItem line(const QString &name, double cost, double sale, std::int64_t quantity, const QString &unit)
{
    LineItem item;
    item.product_name = name;
    item.unit_price = cost;
    item.sale_price = sale;
    item.quantity = quantity;
    item.unit = unit;
    return item;
}

// The prompts open now: message boxes and file dialogs that are visible.
QList<QWidget *> open_prompts()
{
    QList<QWidget *> open;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && (qobject_cast<QMessageBox *>(w) || qobject_cast<QFileDialog *>(w)))
            open << w;
    return open;
}

QString prompt_name(QWidget *w)
{
    if (auto *box = qobject_cast<QMessageBox *>(w))
        return QStringLiteral("box 「%1」").arg(box->text().section(QLatin1Char('\n'), 0, 0));
    return QStringLiteral("file dialog 「%1」").arg(w->windowTitle());
}

// Chooses 名前を付けて保存 from the preview's PDF menu and answers each prompt as it comes: a
// shot of it, the number of prompts open beside it, then OK, or the file name for the dialog.
// The prompts run their own event loops, so they are answered from a timer.
void pdf_save_as_sequence(QuotePreviewDialog *preview, const QString &pdf_path, int &n)
{
    QToolButton *pdf_button = nullptr;
    for (QToolButton *b : preview->findChildren<QToolButton *>())
        if (b->text().startsWith(QStringLiteral("PDF")))
            pdf_button = b;
    QAction *save_as = nullptr;
    if (pdf_button && pdf_button->menu())
        for (QAction *a : pdf_button->menu()->actions())
            if (a->text().startsWith(QStringLiteral("名前を付けて保存")))
                save_as = a;
    if (!save_as) {
        std::printf("pdf save as: no menu item found\n");
        return;
    }
    QFile::remove(pdf_path);
    int answered = 0;
    QWidget *last = nullptr;
    QTimer driver;
    driver.setInterval(300);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        const QList<QWidget *> open = open_prompts();
        if (open.isEmpty() || open.first() == last)
            return;
        QWidget *prompt = open.first();
        last = prompt;
        driver.stop();
        pause_ms(600);
        std::printf("pdf save as, step %d: %s, %lld prompt(s) open\n", answered + 1,
                    qPrintable(prompt_name(prompt)), qlonglong(open_prompts().size()));
        shot(QStringLiteral("%1_pdf_save_as_%2").arg(n, 2, 10, QLatin1Char('0')).arg(answered + 1));
        ++answered;
        if (auto *dialog = qobject_cast<QFileDialog *>(prompt)) {
            // Typed as a user would: the whole path into the name field.
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(pdf_path);
            else
                dialog->selectFile(pdf_path);
            // QFileDialog's own accept is protected; through QDialog it is the same call.
            static_cast<QDialog *>(dialog)->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(prompt)) {
            box->accept();
            box->close();
        }
        driver.start();
    });
    driver.start();
    save_as->trigger();
    // After the last box the sequence ends; its box is answered from the timer too.
    wait_until([&] { return answered >= 3 && open_prompts().isEmpty(); }, 30000);
    driver.stop();
    ++n;
    std::printf("pdf save as: %d prompts one after another, %s written\n", answered,
                QFile::exists(pdf_path) ? "PDF" : "NO PDF");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT_DIR THEME [OTHER_THEME]\n", argv[0]);
        return 2;
    }
    const QString base = qEnvironmentVariable("ORVANE_TOUR_BASE");
    if (base.isEmpty()) {
        std::fprintf(stderr, "ORVANE_TOUR_BASE is not set\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    const QString theme = QString::fromLatin1(argv[2]);
    const QString other = argc > 3 ? QString::fromLatin1(argv[3]) : QString();
    g_prefix = theme + QLatin1Char('_');

    config::Environment env;
    env.packaged = false;
    env.base_dir = base;
    env.resources_dir = QStringLiteral(ORVANE_BENCH_SOURCE_DIR "/..");
    env.local_app_data = base + QStringLiteral("/local");
    env.app_data = base + QStringLiteral("/roaming");
    config::initialize(env);
    init_db();
    use_japanese_locale();
    prepare_web_engine();

    QApplication app(argc, argv);
    QTranslator qt_translator;
    if (qt_translator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                           QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qt_translator);
    Settings settings = get_settings();
    settings.insert(QStringLiteral("theme"), theme);
    save_settings(settings);
    apply_app_theme(theme, settings.value(QStringLiteral("font_scale")));

    MainWindow window;
    window.set_close_hook({});
    window.show();
    pause_ms(2500);
    report_window(window);
    shot(QStringLiteral("01_home"));

    const QStringList keys{MainWindow::QUOTES,   MainWindow::INVOICES,  PAYMENTS_SCREEN_KEY,
                           MainWindow::SALES,    MainWindow::INVENTORY, MainWindow::CUSTOMERS,
                           MainWindow::PRODUCTS, MainWindow::SETTINGS};
    int n = 2;
    for (const QString &key : keys) {
        window.open_screen(key);
        auto *view = qobject_cast<BrowserView *>(window.screen_page(key));
        if (view) {
            wait_until(
                [&] {
                    return run_js(view, QStringLiteral("document.readyState")) == QStringLiteral("complete");
                },
                30000);
            // A list has its rows once a row or its empty note is drawn.
            wait_until(
                [&] {
                    return run_js(view, QStringLiteral("!!document.querySelector('tbody tr td')")).toBool();
                },
                30000);
            pause_ms(800);
            std::printf("%s: %s\n", qPrintable(key), qPrintable(run_js(view, MEASURE_LIST).toString()));
        } else {
            pause_ms(2000);
        }
        shot(QStringLiteral("%1_%2").arg(n++, 2, 10, QLatin1Char('0')).arg(key));
    }

    // The engine's own error pages, in Japanese whatever the system's language: a host that does
    // not resolve and a connection refused on this machine (a high port nobody listens on here).
    const QList<QPair<QString, QString>> failing{
        {QStringLiteral("error_host_not_found"), QStringLiteral("http://nonexistent.invalid/")},
        {QStringLiteral("error_refused"), QStringLiteral("http://127.0.0.1:59999/")}};
    for (const auto &[name, address] : failing) {
        BrowserView *view = window.new_tab(QUrl(address));
        wait_until(
            [&] { return run_js(view, QStringLiteral("document.readyState")) == QStringLiteral("complete"); },
            30000);
        pause_ms(1500);
        std::printf("%s: %s\n", qPrintable(name),
                    qPrintable(run_js(view, QStringLiteral("document.body ? document.body.innerText : ''"))
                                   .toString()
                                   .simplified()
                                   .left(160)));
        shot(QStringLiteral("%1_%2").arg(n++, 2, 10, QLatin1Char('0')).arg(name));
        window.close_tab(window.tab_bar()->currentIndex());
    }

    // Twelve page tabs at 1280 px: the home tab stays whole at the bar's left end.
    {
        const int before = window.tab_bar()->count();
        while (window.tab_bar()->count() < 13)
            window.new_tab(QUrl(QStringLiteral("about:blank")));
        pause_ms(1000);
        QTabBar *bar = window.tab_bar();
        const int home = int(window.page_stack()->indexOf(window.start_page_view()));
        const QRect home_rect = bar->tabRect(home);
        std::printf("%d tabs: home tab %d..%d of the bar's 0..%d: %s\n", bar->count(), home_rect.left(),
                    home_rect.right(), bar->width(), bar->rect().contains(home_rect) ? "inside" : "OUTSIDE");
        shot(QStringLiteral("%1_twelve_tabs").arg(n++, 2, 10, QLatin1Char('0')));
        while (bar->count() > before)
            window.close_tab(bar->count() - 1);
        pause_ms(500);
    }

    // A quote of eight lines with a two-line note, as the panel hands it to the preview.
    QuotePreviewRequest request;
    request.customer_name = QStringLiteral("株式会社サンプル商事");
    request.project_name = QStringLiteral("事務所PC入れ替え");
    request.notes = QStringLiteral("納期はご注文から約2週間です。\n設置作業は平日の日中に伺います。");
    request.document_type = QStringLiteral("見積書");
    request.honorific = QStringLiteral("御中");
    request.items = {line(QStringLiteral("ノートPC 14型"), 98000, 118000, 3, QStringLiteral("台")),
                     line(QStringLiteral("24型モニター"), 18980, 22800, 3, QStringLiteral("台")),
                     line(QStringLiteral("USB-Cドック"), 12800, 15400, 3, QStringLiteral("台")),
                     line(QStringLiteral("無線キーボード"), 3980, 4800, 3, QStringLiteral("個")),
                     line(QStringLiteral("LANケーブル 3m"), 698, 900, 6, QStringLiteral("本")),
                     line(QStringLiteral("データ移行作業"), 0, 15000, 3, QStringLiteral("台")),
                     line(QStringLiteral("初期設定作業"), 0, 8000, 3, QStringLiteral("台")),
                     line(QStringLiteral("出張費"), 0, 5500, 1, QStringLiteral("式"))};
    QuotePreviewDialog *preview = open_quote_preview(window.quote_panel(), request);
    pause_ms(2500);
    shot(QStringLiteral("%1_preview").arg(n++, 2, 10, QLatin1Char('0')));

    // PDF → 名前を付けて保存 on the unsaved quote: the quote is saved first and says so, then the
    // file dialog, then the PDF's own box; one at a time, each shot while it is the only prompt.
    pdf_save_as_sequence(preview, QDir(base).filePath(QStringLiteral("tour_quote.pdf")), n);
    preview->close();
    pause_ms(500);

    show_info(&window, QStringLiteral("保存完了"), QStringLiteral("基本設定を保存しました。"));
    pause_ms(1000);
    shot(QStringLiteral("%1_message_box").arg(n++, 2, 10, QLatin1Char('0')));
    close_boxes();

    if (!other.isEmpty()) {
        // The other theme as the settings screen applies it: every open tab takes it in place.
        window.apply_theme(other, settings.value(QStringLiteral("font_scale")));
        g_prefix = theme + QStringLiteral("_then_") + other + QLatin1Char('_');
        for (int i = 0; i < window.tab_bar()->count(); ++i) {
            window.tab_bar()->setCurrentIndex(i);
            pause_ms(700);
            shot(QStringLiteral("tab%1").arg(i));
        }
        show_info(&window, QStringLiteral("保存完了"), QStringLiteral("基本設定を保存しました。"));
        pause_ms(1000);
        shot(QStringLiteral("message_box"));
        close_boxes();
    }

    // The next start opens where this one is left: a smaller window, off to one side.
    const QString leave = qEnvironmentVariable("ORVANE_TOUR_LEAVE_AT");
    const QStringList parts = leave.split(QLatin1Char(','));
    if (parts.size() == 4)
        window.setGeometry(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    pause_ms(800);
    report_window(window);
    window.close();
    return 0;
}
