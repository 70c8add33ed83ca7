// The update check and the installer download: worker threads (at most one of each, and the check of
// the saved installer before it opens) whose results come back to the GUI thread as queued
// signals, and every dialog of the update.
#pragma once

#include "config/config.h"
#include "maintenance/update_verify.h"
#include "widgets/prompts.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>

class QProgressDialog;

namespace orvane {

// What the updater works with. The product uses the build settings; tests put in their own keys,
// addresses and recording prompts.
struct UpdaterSetup
{
    QString manifest_url = config::UPDATE_MANIFEST_URL;
    QString releases_url = config::UPDATE_RELEASES_URL;
    QString app_id = config::UPDATE_APP_ID;
    QString installer_name = config::UPDATE_INSTALLER_NAME;
    QStringList public_keys = config::UPDATE_PUBLIC_KEYS;
    QString current_version = config::APP_VERSION;
    QString download_folder;                // empty: updates_dir(app_id)
    PromptsPtr prompts;                     // empty: the application's boxes
    std::function<QString()> create_backup; // empty: the "pre-update" backup; throws on failure
    InstallerOpener open_installer;         // empty: the desktop's default action
};

// Fetches and verifies the manifest off the GUI thread; cancel() may be called from any thread.
class UpdateCheckThread : public QThread
{
    Q_OBJECT
public:
    explicit UpdateCheckThread(const UpdaterSetup &setup, QObject *parent = nullptr);
    void cancel() { m_cancel.store(true); }

Q_SIGNALS:
    void update_available(const orvane::UpdateInfo &info);
    void no_update();
    void failed(const QString &kind, const QString &message);

protected:
    void run() override;

private:
    UpdaterSetup m_setup;
    std::atomic<bool> m_cancel{false};
};

// Downloads and checks the installer off the GUI thread; cancel() may be called from any thread.
class InstallerDownloadThread : public QThread
{
    Q_OBJECT
public:
    InstallerDownloadThread(const UpdaterSetup &setup, const UpdateInfo &info, QObject *parent = nullptr);
    void cancel() { m_cancel.store(true); }

Q_SIGNALS:
    void progress(qint64 received, qint64 total);
    void succeeded(const QString &path);
    void failed(const QString &kind, const QString &message);

protected:
    void run() override;

private:
    UpdaterSetup m_setup;
    UpdateInfo m_info;
    std::atomic<bool> m_cancel{false};
};

// Checks the saved installer once more right before it opens: reading a large installer would
// freeze the window.
class InstallerCheckThread : public QThread
{
    Q_OBJECT
public:
    InstallerCheckThread(const QString &path, const UpdateInfo &info, QObject *parent = nullptr);
    void cancel() { m_cancel.store(true); }

Q_SIGNALS:
    void matched(const QString &path);
    void failed(const QString &kind, const QString &message);

protected:
    void run() override;

private:
    QString m_path;
    UpdateInfo m_info;
    std::atomic<bool> m_cancel{false};
};

// The updater: owns the worker threads and runs every dialog on the GUI thread. The process
// entry makes the one of the application and hands it to the main window; at most one check and
// one download run at a time.
class Updater : public QObject
{
    Q_OBJECT
public:
    explicit Updater(const UpdaterSetup &setup = {}, QObject *parent = nullptr);
    // shutdown(): the program does not wait on a server when it closes.
    ~Updater() override;

    void set_setup(const UpdaterSetup &setup);
    const UpdaterSetup &setup() const { return m_setup; }

    // Starts an update check: silent for the automatic check at start (only an available update
    // is shown), not silent for the menu command (every outcome is shown).
    void check_for_update_async(QWidget *parent, bool silent = true);
    void download_and_launch(QWidget *parent, const UpdateInfo &info);

    // From the start of a check or download until its outcome has been handled.
    bool check_running() const { return m_check_busy; }
    bool download_running() const { return m_download_busy; }

    // For the end of the program: asks every worker to stop and waits at most grace in all; a
    // worker that has not ended by then is left to the end of the process, so that closing the
    // window never waits on a server. Nothing is reported afterwards.
    void shutdown(std::chrono::milliseconds grace = std::chrono::seconds(1));

Q_SIGNALS:
    void check_finished();
    void download_finished();

private:
    void on_update_available(const UpdateInfo &info);
    void on_no_update();
    void on_check_failed(const QString &kind, const QString &message);
    void on_download_progress(qint64 received, qint64 total);
    void on_download_succeeded(const QString &path);
    void on_download_failed(const QString &kind, const QString &message);
    void on_installer_matched(const QString &path);
    void on_installer_check_failed(const QString &kind, const QString &message);
    void end_check();
    // 「お使いのバージョン: 1.1.29」: what the user tells support after a failed update.
    QString installed_version_line() const;
    void end_download();

    bool backup_before_update(QWidget *parent);
    QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                    const QString &text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton default_button);
    void inform(QWidget *parent, const QString &title, const QString &text);
    void warn(QWidget *parent, const QString &title, const QString &text);

    UpdaterSetup m_setup;
    QPointer<UpdateCheckThread> m_check_thread;
    QPointer<InstallerDownloadThread> m_download_thread;
    QPointer<InstallerCheckThread> m_installer_check_thread;
    bool m_check_busy = false;
    bool m_download_busy = false;
    bool m_silent = true;
    QPointer<QWidget> m_check_parent;
    QPointer<QWidget> m_download_parent;
    QPointer<QProgressDialog> m_progress;
    UpdateInfo m_download_info;
};

} // namespace orvane
