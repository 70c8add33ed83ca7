#include "startup/background_startup.h"

#include "db/purchases.h"
#include "startup/purchase_refresh.h"

#include <QLoggingCategory>
#include <QThread>
#include <atomic>
#include <exception>

Q_LOGGING_CATEGORY(lc_background_startup, "startup")

namespace orvane {

namespace {

bool s_banner = false; // GUI thread only

} // namespace

bool purchase_sync_banner_shown()
{
    return s_banner;
}

PurchaseSyncWorker::PurchaseSyncWorker(QObject *parent)
    : QObject(parent)
{}

PurchaseSyncWorker::~PurchaseSyncWorker()
{
    wait();
    s_banner = false;
}

void PurchaseSyncWorker::schedule()
{
    s_banner = true;
}

bool PurchaseSyncWorker::start()
{
    if (is_running())
        return false;
    s_banner = true;
    m_thread = QThread::create([this] {
        sync_and_match_logged("start-up");
        int pending = 0;
        try {
            pending = count_pending_purchase_matches();
        } catch (const std::exception &e) {
            qCWarning(lc_background_startup) << "counting pending matches failed:" << e.what();
        }
        m_pending = pending; // read on the GUI thread only after the thread has finished
    });
    m_thread->setParent(this);
    m_thread->setObjectName(QStringLiteral("purchase-sync"));
    connect(m_thread, &QThread::finished, this, &PurchaseSyncWorker::on_thread_finished,
            Qt::QueuedConnection);
    m_thread->start(QThread::LowPriority);
    return true;
}

bool PurchaseSyncWorker::is_running() const
{
    return m_thread != nullptr;
}

bool PurchaseSyncWorker::wait()
{
    if (m_thread)
        m_thread->wait();
    return true;
}

void PurchaseSyncWorker::on_thread_finished()
{
    if (!m_thread)
        return;
    m_thread->deleteLater();
    m_thread = nullptr;
    s_banner = false;
    Q_EMIT finished(m_pending);
}

UpdateBackupWorker::UpdateBackupWorker(PendingUpdateBackup pending, QObject *parent)
    : QObject(parent)
    , m_pending(std::move(pending))
{}

UpdateBackupWorker::~UpdateBackupWorker()
{
    wait();
}

void UpdateBackupWorker::start()
{
    if (m_thread)
        return;
    m_thread = QThread::create([this] {
        int last = -1;
        m_result = finish_version_change_backup(m_pending, [this, &last](double done) {
            const int percent = qBound(0, int(done * 100), 100);
            if (percent != last) {
                last = percent;
                // Queued: the receivers live on the GUI thread.
                QMetaObject::invokeMethod(
                    this, [this, percent] { Q_EMIT progress(percent); }, Qt::QueuedConnection);
            }
        });
    });
    m_thread->setParent(this);
    m_thread->setObjectName(QStringLiteral("update-backup"));
    connect(
        m_thread, &QThread::finished, this,
        [this] {
            if (!m_thread)
                return;
            m_thread->deleteLater();
            m_thread = nullptr;
            Q_EMIT finished(m_result);
        },
        Qt::QueuedConnection);
    m_thread->start(QThread::LowPriority);
}

bool UpdateBackupWorker::is_running() const
{
    return m_thread != nullptr;
}

void UpdateBackupWorker::wait()
{
    if (m_thread)
        m_thread->wait();
}

} // namespace orvane
