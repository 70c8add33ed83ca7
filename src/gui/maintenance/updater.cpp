#include "maintenance/updater.h"

#include "widgets/dialogs.h"
#include "errors.h"
#include "maintenance/backup.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QProgressDialog>

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(lc_updater, "updater")

const QString TITLE_CHECK = QStringLiteral("アップデート確認");
const QString TITLE_CHECK_FAILED = QStringLiteral("アップデート確認失敗");
const QString TITLE_UPDATE = QStringLiteral("アップデート");

QString lines(std::initializer_list<QString> parts)
{
    return QStringList(parts).join(QLatin1Char('\n'));
}

} // namespace

// --- worker threads -------------------------------------------------------------------------

UpdateCheckThread::UpdateCheckThread(const UpdaterSetup &setup, QObject *parent)
    : QThread(parent)
    , m_setup(setup)
{}

void UpdateCheckThread::run()
{
    try {
        const QByteArray raw =
            fetch_manifest(m_setup.manifest_url, update_user_agent(), std::chrono::seconds(8),
                           MANIFEST_TOTAL_LIMIT, [this] { return m_cancel.load(); });
        const auto info = verify_manifest(raw, m_setup.app_id, m_setup.public_keys, m_setup.releases_url,
                                          m_setup.installer_name, m_setup.current_version);
        if (info)
            Q_EMIT update_available(*info);
        else
            Q_EMIT no_update();
    } catch (const UpdateError &e) {
        Q_EMIT failed(e.kind(), e.message());
    } catch (const std::exception &e) {
        Q_EMIT failed(QStringLiteral("network"), error_message(e));
    } catch (...) {
        Q_EMIT failed(QStringLiteral("network"), QStringLiteral("不明なエラーです"));
    }
}

InstallerDownloadThread::InstallerDownloadThread(const UpdaterSetup &setup, const UpdateInfo &info,
                                                 QObject *parent)
    : QThread(parent)
    , m_setup(setup)
    , m_info(info)
{}

void InstallerDownloadThread::run()
{
    try {
        const QString folder =
            m_setup.download_folder.isEmpty() ? updates_dir(m_setup.app_id) : m_setup.download_folder;
        const QString path = download_installer(
            m_info, folder, update_user_agent(),
            [this](qint64 received, qint64 total) { Q_EMIT progress(received, total); },
            [this] { return m_cancel.load(); }, std::chrono::seconds(30), m_setup.releases_url);
        Q_EMIT succeeded(path);
    } catch (const UpdateError &e) {
        Q_EMIT failed(e.kind(), e.message());
    } catch (const std::exception &e) {
        Q_EMIT failed(QStringLiteral("network"),
                      QStringLiteral("ダウンロードできませんでした: ") + error_message(e));
    } catch (...) {
        Q_EMIT failed(QStringLiteral("network"),
                      QStringLiteral("ダウンロードできませんでした: 不明なエラーです"));
    }
}

InstallerCheckThread::InstallerCheckThread(const QString &path, const UpdateInfo &info, QObject *parent)
    : QThread(parent)
    , m_path(path)
    , m_info(info)
{}

void InstallerCheckThread::run()
{
    try {
        verify_saved_installer(m_path, m_info, [this] { return m_cancel.load(); });
        Q_EMIT matched(m_path);
    } catch (const UpdateError &e) {
        Q_EMIT failed(e.kind(), e.message());
    } catch (const std::exception &e) {
        Q_EMIT failed(QStringLiteral("launch"), error_message(e));
    } catch (...) {
        Q_EMIT failed(QStringLiteral("launch"), QStringLiteral("不明なエラーです"));
    }
}

// --- the updater ----------------------------------------------------------------------------

Updater::Updater(const UpdaterSetup &setup, QObject *parent)
    : QObject(parent)
    , m_setup(setup)
{
    qRegisterMetaType<orvane::UpdateInfo>();
}

Updater::~Updater()
{
    shutdown();
}

void Updater::shutdown(std::chrono::milliseconds grace)
{
    const QList<QPointer<QThread>> threads = {m_check_thread.data(), m_download_thread.data(),
                                              m_installer_check_thread.data()};
    if (m_check_thread)
        m_check_thread->cancel();
    if (m_download_thread)
        m_download_thread->cancel();
    if (m_installer_check_thread)
        m_installer_check_thread->cancel();
    // Every worker polls its flag at least ten times a second, so they normally end at once; one
    // that is stuck (a file that does not answer, say) must not keep the process alive.
    QDeadlineTimer deadline(grace);
    for (const QPointer<QThread> &thread : threads) {
        if (!thread)
            continue;
        QObject::disconnect(thread, nullptr, this, nullptr);
        if (!thread->wait(deadline)) {
            qCWarning(lc_updater) << "update worker still running at exit; left to the end of the process";
            // Not deleted with this object: destroying a running QThread ends the process.
            thread->setParent(nullptr);
        }
    }
    m_check_thread = nullptr;
    m_download_thread = nullptr;
    m_installer_check_thread = nullptr;
    m_check_busy = false;
    m_download_busy = false;
}

void Updater::set_setup(const UpdaterSetup &setup)
{
    m_setup = setup;
}

QMessageBox::StandardButton Updater::ask(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                         const QString &text, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button)
{
    // Shown at once: the outcome of a check or download is read before anything goes on.
    Prompts &prompts = m_setup.prompts ? *m_setup.prompts : *standard_prompts();
    return prompts.ask(parent, icon, title, text, buttons, default_button);
}

void Updater::inform(QWidget *parent, const QString &title, const QString &text)
{
    ask(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void Updater::warn(QWidget *parent, const QString &title, const QString &text)
{
    ask(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void Updater::check_for_update_async(QWidget *parent, bool silent)
{
    if (m_setup.manifest_url.isEmpty()) {
        if (!silent)
            inform(parent, TITLE_CHECK, QStringLiteral("このビルドではアップデート確認は無効です。"));
        return;
    }
    if (m_check_busy || m_download_busy) {
        if (!silent)
            inform(parent, TITLE_CHECK, QStringLiteral("確認中です。しばらくお待ちください。"));
        return;
    }
    m_check_busy = true;
    m_silent = silent;
    m_check_parent = parent;

    auto *thread = new UpdateCheckThread(m_setup, this);
    connect(thread, &UpdateCheckThread::update_available, this, &Updater::on_update_available,
            Qt::QueuedConnection);
    connect(thread, &UpdateCheckThread::no_update, this, &Updater::on_no_update, Qt::QueuedConnection);
    connect(thread, &UpdateCheckThread::failed, this, &Updater::on_check_failed, Qt::QueuedConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_check_thread = thread;
    thread->start();
}

void Updater::end_check()
{
    m_check_busy = false;
    Q_EMIT check_finished();
}

void Updater::on_update_available(const UpdateInfo &info)
{
    QWidget *parent = m_check_parent;
    const QString text =
        lines({QStringLiteral("新しいバージョンが公開されています。"), QString(),
               QStringLiteral("現在のバージョン: ") + m_setup.current_version,
               QStringLiteral("最新バージョン:   ") + info.version, QString(),
               QStringLiteral("アップデートの前に現在のデータを自動的にバックアップします。"),
               QStringLiteral("ダウンロードして更新しますか？"),
               QStringLiteral(
                   "（インストーラーは、Kestova が公開したものと一致することを確かめてから起動します）")});
    const auto answer = ask(parent, QMessageBox::Information, QStringLiteral("アップデートのお知らせ"), text,
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes && backup_before_update(parent)) {
        // Hand over to the download before the check counts as ended, so nothing slips in between.
        download_and_launch(parent, info);
    }
    end_check();
}

void Updater::on_no_update()
{
    if (!m_silent) {
        inform(m_check_parent, TITLE_CHECK,
               QStringLiteral("現在のバージョン ") + m_setup.current_version +
                   QStringLiteral(" は最新版です。"));
    }
    end_check();
}

void Updater::on_check_failed(const QString &kind, const QString &message)
{
    if (m_silent) {
        qCWarning(lc_updater) << "update check failed:" << kind << message;
    } else if (kind == QLatin1String("verify")) {
        warn(m_check_parent, TITLE_CHECK_FAILED,
             lines({QStringLiteral("更新情報が Kestova の署名と一致しませんでした。"),
                    QStringLiteral("安全のため、アップデートは行いません。"), QString(),
                    QStringLiteral("（") + message + QStringLiteral("）"), QString(),
                    installed_version_line()}));
    } else {
        warn(m_check_parent, TITLE_CHECK_FAILED,
             lines({QStringLiteral("バージョン情報を取得できませんでした。"), QString(), message, QString(),
                    installed_version_line()}));
    }
    end_check();
}

bool Updater::backup_before_update(QWidget *parent)
{
    try {
        const QString path =
            m_setup.create_backup ? m_setup.create_backup() : create_backup(QStringLiteral("pre-update"));
        inform(parent, QStringLiteral("バックアップ完了"),
               lines({QStringLiteral("データのバックアップが完了しました。"), QString(),
                      QStringLiteral("保存先:"), path, QString(),
                      QStringLiteral("続けてインストーラーをダウンロードします。")}));
        return true;
    } catch (const std::exception &e) {
        const auto answer = ask(parent, QMessageBox::Warning, QStringLiteral("バックアップ失敗"),
                                lines({QStringLiteral("バックアップの作成に失敗しました:"), error_message(e),
                                       QString(), QStringLiteral("バックアップなしで更新を続けますか？")}),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        return answer == QMessageBox::Yes;
    }
}

void Updater::download_and_launch(QWidget *parent, const UpdateInfo &info)
{
    if (m_download_busy)
        return;
    m_download_busy = true;
    m_download_parent = parent;
    m_download_info = info;

    auto *dialog = new QProgressDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setWindowTitle(TITLE_UPDATE);
    dialog->setLabelText(QStringLiteral("インストーラーをダウンロードしています…"));
    dialog->setCancelButtonText(QStringLiteral("中止"));
    dialog->setRange(0, 100);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    dialog->setValue(0);
    dialog->show();
    m_progress = dialog;

    auto *thread = new InstallerDownloadThread(m_setup, info, this);
    connect(
        dialog, &QProgressDialog::canceled, thread, [thread] { thread->cancel(); }, Qt::DirectConnection);
    connect(thread, &InstallerDownloadThread::progress, this, &Updater::on_download_progress,
            Qt::QueuedConnection);
    connect(thread, &InstallerDownloadThread::succeeded, this, &Updater::on_download_succeeded,
            Qt::QueuedConnection);
    connect(thread, &InstallerDownloadThread::failed, this, &Updater::on_download_failed,
            Qt::QueuedConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_download_thread = thread;
    thread->start();
}

void Updater::on_download_progress(qint64 received, qint64 total)
{
    if (m_progress)
        m_progress->setValue(total > 0 ? int(received * 100 / total) : 0);
}

void Updater::end_download()
{
    if (m_progress)
        m_progress->close();
    m_download_busy = false;
    Q_EMIT download_finished();
}

void Updater::on_download_succeeded(const QString &path)
{
    if (m_progress)
        m_progress->close();
    QWidget *parent = m_download_parent;
    const auto answer = ask(
        parent, QMessageBox::Information, TITLE_UPDATE,
        lines(
            {QStringLiteral(
                 "インストーラーのダウンロードと照合が済みました（Kestova が公開したものと一致しました）。"),
             QString(),
             QStringLiteral("このあとインストーラーを起動します。画面の案内に沿って更新してください。")}),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    if (answer != QMessageBox::Ok) {
        end_download();
        return;
    }
    // The file could have been replaced since it was saved: it is read once more, on a worker, and
    // opened when that check comes back. The download counts as running until then.
    auto *thread = new InstallerCheckThread(path, m_download_info, this);
    connect(thread, &InstallerCheckThread::matched, this, &Updater::on_installer_matched,
            Qt::QueuedConnection);
    connect(thread, &InstallerCheckThread::failed, this, &Updater::on_installer_check_failed,
            Qt::QueuedConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_installer_check_thread = thread;
    thread->start();
}

void Updater::on_installer_matched(const QString &path)
{
    try {
        open_installer(path, m_setup.open_installer);
    } catch (const std::exception &e) {
        on_installer_check_failed(QStringLiteral("launch"), error_message(e));
        return;
    }
    end_download();
}

QString Updater::installed_version_line() const
{
    return QStringLiteral("お使いのバージョン: ") + m_setup.current_version;
}

void Updater::on_installer_check_failed(const QString &, const QString &message)
{
    warn(m_download_parent, QStringLiteral("インストーラーを起動できませんでした"),
         lines({QStringLiteral("インストーラーを起動できませんでした。"), QString(), message, QString(),
                installed_version_line()}));
    end_download();
}

void Updater::on_download_failed(const QString &kind, const QString &message)
{
    if (m_progress)
        m_progress->close();
    QWidget *parent = m_download_parent;
    if (kind == QLatin1String("cancelled")) {
        // The user asked for it: nothing more to say.
    } else if (kind == QLatin1String("mismatch")) {
        warn(parent, QStringLiteral("アップデートを中止しました"),
             lines({QStringLiteral(
                        "ダウンロードしたインストーラーが、Kestova が公開したものと一致しませんでした。"),
                    QStringLiteral(
                        "改ざんの可能性があるため、安全のため更新を中止しました（ファイルは削除しました）。"),
                    QString(),
                    QStringLiteral("しばらくしてからもう一度お試しいただくか、サポートへご連絡ください。"),
                    QString(), QStringLiteral("（") + message + QStringLiteral("）"), QString(),
                    installed_version_line()}));
    } else {
        warn(parent, QStringLiteral("ダウンロードできませんでした"),
             lines({QStringLiteral("インストーラーをダウンロードできませんでした。"),
                    QStringLiteral("通信環境をご確認のうえ、もう一度お試しください。"), QString(), message,
                    QString(), installed_version_line()}));
    }
    end_download();
}

} // namespace orvane
