// Process entry: the start-up and exit sequence.
#include "browser/app_scheme.h"
#include "browser/browser_view.h"
#include "config/config.h"
#include "config/restart.h"
#include "db/database.h"
#include "db/masters.h"
#include "shell/error_report.h"
#include "widgets/dialogs.h"
#include "shell/main_window.h"
#include "maintenance/backup.h"
#include "storage/disk_space.h"
#include "startup/background_startup.h"
#include "startup/purchase_refresh.h"
#include "screens/app_stylesheet.h"
#include "screens/design_tokens.h"
#include "masters/setup_wizard.h"
#include "maintenance/updater.h"
#include "platform/platform.h"

#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStatusBar>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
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

// For timing the start-up from outside (bench/): with ORVANE_EXIT_WHEN_SHOWN set the process ends
// as soon as the window shows its loaded start page, without the exit-time work, so that the time
// of the whole process is the time until the user sees the window.
void measure_start_up_when_asked(orvane::MainWindow &window)
{
    if (qEnvironmentVariableIsEmpty("ORVANE_EXIT_WHEN_SHOWN"))
        return;
    orvane::BrowserView *home = window.start_page_view();
    if (!home) {
        std::_Exit(0);
    }
    QObject::connect(home, &QWebEngineView::loadFinished, &window, [](bool) {
        std::fflush(nullptr);
        std::_Exit(0);
    });
}

} // namespace

int main(int argc, char **argv)
{
    using namespace orvane;

    config::paths();
    error_report::install(config::APP_NAME, config::APP_VERSION);
    // A database that init_db has only just created is no earlier version's data: nothing to back up.
    const bool had_database = QFileInfo::exists(config::db_path());
    try {
        init_db();
    } catch (const std::exception &e) {
        // A data folder that is read-only or full: said in Japanese, and the process ends here,
        // before any window and without a crash report.
        std::fprintf(stderr, "database not usable: %s\n", e.what());
        const QString text = start_failure_text(config::paths().data_dir, config::db_path(), e);
        QApplication app(argc, argv);
        QMessageBox box(QMessageBox::Critical, QStringLiteral("起動できません"), text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return 1;
    }
    clear_unfinished_backups();
    // Only the database copy waits for the window; the archive is written from it afterwards, and
    // the version marker follows the complete archive.
    std::optional<PendingUpdateBackup> update_backup = begin_version_change_backup(had_database);

    // Kept as given: Qt removes the arguments it understands, a restart passes on all of them.
    const std::vector<std::string> original_arguments(argv, argv + argc);
    use_japanese_locale();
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

        // The purchase sync and the matching run after the window is shown, on a thread with its
        // own connections; the start page says so until they end.
        PurchaseSyncWorker purchase_sync;
        purchase_sync.schedule();
        std::unique_ptr<UpdateBackupWorker> backup_worker;

        // Made before the window, so it outlives it: the window holds it for the menu command.
        Updater updater;
        MainWindow window;
        window.set_updater(&updater);
        // The run's failure or skipped rows become the start page's notice when it ends.
        QObject::connect(
            &purchase_sync, &PurchaseSyncWorker::finished, &window,
            [&window, &purchase_sync](int) { window.on_purchases_synced(purchase_sync.notice()); });
        window.show();
        QTimer::singleShot(0, &purchase_sync, [&purchase_sync] { purchase_sync.start(); });
        if (update_backup) {
            backup_worker = std::make_unique<UpdateBackupWorker>(std::move(*update_backup));
            update_backup.reset();
            QObject::connect(
                backup_worker.get(), &UpdateBackupWorker::progress, &window, [&window](int percent) {
                    window.statusBar()->showMessage(
                        QStringLiteral("更新前のバックアップを作成しています… %1%").arg(percent));
                });
            QObject::connect(backup_worker.get(), &UpdateBackupWorker::finished, &window,
                             [&window](const std::optional<QString> &path) {
                                 window.statusBar()->showMessage(
                                     path ? QStringLiteral("更新前のバックアップを作成しました")
                                          : QStringLiteral("更新前のバックアップを作成できませんでした"),
                                     8000);
                             });
            backup_worker->start();
        }
        measure_start_up_when_asked(window);
        window.offer_kept_draft();
        QTimer::singleShot(UPDATE_CHECK_DELAY_MS, &window,
                           [&updater, &window] { updater.check_for_update_async(&window); });

        exit_code = app.exec();
        // The exit sync below takes the same lock as a run still going, so it waits for it; the
        // thread itself ends before its worker goes.
        purchase_sync.wait();
        if (backup_worker)
            backup_worker->wait();
    }
    sync_and_match_logged("exit");

    if (should_restart())
        restart_process(program, original_arguments, exit_code);
    return exit_code;
}
