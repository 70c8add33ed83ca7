// The start-up work that runs after the window is shown, each on a thread of its own: the purchase
// sync with the sales matching (its own database connections), and the archive of the backup made
// when the version changed (from the snapshot taken before the window).
#pragma once

#include "maintenance/backup.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QThread;

namespace orvane {

// Whether the start page is to say that the purchase records are being synced: from schedule()
// until the run's end has reached the GUI thread.
bool purchase_sync_banner_shown();

class PurchaseSyncWorker : public QObject
{
    Q_OBJECT
public:
    explicit PurchaseSyncWorker(QObject *parent = nullptr);
    // Waits for a running run: its thread must not outlive the object.
    ~PurchaseSyncWorker() override;

    // Marks a run as coming, before the window renders its start page.
    void schedule();
    // Starts the run on a thread of its own; false, and nothing started, while one runs.
    bool start();
    bool is_running() const;
    // Waits for the running run to end; true when none runs any more.
    bool wait();

Q_SIGNALS:
    // On the GUI thread after the run: the matches waiting for the user (0 when not countable).
    void finished(int pending);

private:
    void on_thread_finished();

    QThread *m_thread = nullptr;
    int m_pending = 0;
};

// Writes the archive of a version-change backup on a thread of its own.
class UpdateBackupWorker : public QObject
{
    Q_OBJECT
public:
    explicit UpdateBackupWorker(PendingUpdateBackup pending, QObject *parent = nullptr);
    ~UpdateBackupWorker() override;

    void start();
    bool is_running() const;
    // Waits for the archive: a backup cut off at exit would only be made again at the next start.
    void wait();

Q_SIGNALS:
    // On the GUI thread: the share written (0..100), as it grows.
    void progress(int percent);
    // On the GUI thread: the archive's path, or nothing after a failure.
    void finished(const std::optional<QString> &path);

private:
    PendingUpdateBackup m_pending;
    QThread *m_thread = nullptr;
    std::optional<QString> m_result;
};

} // namespace orvane
