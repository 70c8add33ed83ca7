// Process entry: the start-up and exit sequence.
#include "browser/app_scheme.h"
#include "config/config.h"
#include "config/restart.h"
#include "db/database.h"
#include "db/masters.h"
#include "shell/error_report.h"
#include "widgets/dialogs.h"
#include "shell/main_window.h"
#include "maintenance/backup.h"
#include "purchases/haverlit_sync.h"
#include "purchases/sales_matching.h"
#include "screens/app_stylesheet.h"
#include "screens/design_tokens.h"
#include "masters/setup_wizard.h"
#include "maintenance/updater.h"
#include "platform/platform.h"

#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr int UPDATE_CHECK_DELAY_MS = 1500;

// The browser engine's sandbox refuses to run as root; only then is it switched off.
void allow_browser_without_sandbox_when_root()
{
    if (orvane::platform::running_as_root())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void apply_stored_theme()
{
    const orvane::Settings settings = orvane::get_settings();
    QString theme = settings.value(QStringLiteral("theme"));
    if (theme.isEmpty())
        theme = orvane::DEFAULT_THEME;
    orvane::apply_app_theme(theme, settings.value(QStringLiteral("font_scale")));
}

// Starts the program again with the arguments it was given (before Qt took its own out of them).
[[noreturn]] void restart_process(const QString &program, const std::vector<std::string> &arguments,
                                  int exit_code)
{
    QString error;
    if (!orvane::platform::restart_program(program, arguments, &error))
        std::fprintf(stderr, "restart failed: %s\n", error.toLocal8Bit().constData());
    std::exit(exit_code);
}

// Brings in new purchases, drops cancelled ones and matches them, at start and at exit. Failures go
// to standard error only; start-up and exit go on. The matching runs over what is stored even when
// the sync failed.
void sync_and_match(const char *when)
{
    try {
        orvane::sync_purchases();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "purchase sync failed (%s): %s\n", when, e.what());
    } catch (...) {
        std::fprintf(stderr, "purchase sync failed (%s): unknown error\n", when);
    }
    try {
        orvane::match_sales();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "sales matching failed (%s): %s\n", when, e.what());
    } catch (...) {
        std::fprintf(stderr, "sales matching failed (%s): unknown error\n", when);
    }
}

} // namespace

int main(int argc, char **argv)
{
    using namespace orvane;

    config::paths();
    error_report::install(config::APP_NAME, config::APP_VERSION);
    // A database that init_db has only just created is no earlier version's data: nothing to back up.
    const bool had_database = QFileInfo::exists(config::db_path());
    init_db();
    clear_unfinished_backups();
    run_version_change_backup(had_database);

    // Kept as given: Qt removes the arguments it understands, a restart passes on all of them.
    const std::vector<std::string> original_arguments(argv, argv + argc);
    // Japanese whatever the system says: dates as 2026/12/21 in every field, and the browser
    // engine, which takes its language from the default locale when it starts, shows its date
    // inputs and error pages in Japanese.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    allow_browser_without_sandbox_when_root();
    prepare_web_engine();

    int exit_code = 0;
    QString program;
    {
        OrvaneApplication app(argc, argv);
        program = QCoreApplication::applicationFilePath();
        // Standard buttons and Qt's own dialogs speak Japanese like the rest of the application.
        QTranslator qt_translator;
        if (qt_translator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                               QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            app.installTranslator(&qt_translator);
        if (QFileInfo::exists(config::paths().icon_path))
            app.setWindowIcon(QIcon(config::paths().icon_path));
        // Ties the windows to the installed desktop entry, whose icon Wayland desktops show.
        QGuiApplication::setDesktopFileName(QStringLiteral(ORVANE_DESKTOP_FILE_NAME));
        apply_stored_theme();
        // Until the wizard has once been completed it opens at every start; start-up goes on the
        // same way however it was left.
        if (!is_setup_wizard_completed()) {
            SetupWizard wizard;
            wizard.exec();
        }

        sync_and_match("start-up");

        // Made before the window, so it outlives it: the window holds it for the menu command.
        Updater updater;
        MainWindow window;
        window.set_updater(&updater);
        window.show();
        window.offer_kept_draft();
        QTimer::singleShot(UPDATE_CHECK_DELAY_MS, &window,
                           [&updater, &window] { updater.check_for_update_async(&window); });

        exit_code = app.exec();
    }
    sync_and_match("exit");

    if (should_restart())
        restart_process(program, original_arguments, exit_code);
    return exit_code;
}
