#include "maintenance/backup_dialog.h"

#include "archive/archive_screen.h"
#include "maintenance/backup_summary.h"

#include "widgets/prompts.h"

#include "config/restart.h"
#include "widgets/dialogs.h"
#include "errors.h"
#include "maintenance/backup.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(lc_backup_dialog, "backup")

const QString ZIP_FILTER = QStringLiteral("ZIP Files (*.zip)");

} // namespace

BackupDialog::BackupDialog(QWidget *parent, PromptsPtr prompts)
    : QDialog(parent)
    , m_prompts(prompts ? std::move(prompts) : standard_prompts())
{
    setWindowTitle(QStringLiteral("バックアップ"));
    resize(420, 220);

    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("見積・見積明細・顧客情報・基本設定・印鑑画像など、\n"
                                            "アプリの全データをまとめてバックアップ／復元します。"),
                             this);
    label->setWordWrap(true);
    layout->addWidget(label);

    m_create_button = new QPushButton(QStringLiteral("バックアップを作成（ZIPで保存）"), this);
    m_restore_button = new QPushButton(QStringLiteral("バックアップから復元（ZIPを読み込み）"), this);
    layout->addWidget(m_create_button);
    layout->addWidget(m_restore_button);
    layout->addStretch();

    connect(m_create_button, &QPushButton::clicked, this, &BackupDialog::on_create_requested);
    connect(m_restore_button, &QPushButton::clicked, this, &BackupDialog::on_restore_requested);
}

void BackupDialog::on_create_requested()
{
    QString start;
    try {
        start = proposed_manual_backup_path();
    } catch (const std::exception &e) {
        qCWarning(lc_backup_dialog) << "no proposed backup path:" << e.what();
    }
    const QString path =
        m_prompts->choose_save_path(this, QStringLiteral("バックアップの保存先"), start, ZIP_FILTER);
    if (path.isEmpty())
        return;
    try {
        const QString written = write_backup_zip(path);
        m_prompts->info(this, QStringLiteral("完了"),
                        QStringLiteral("バックアップを保存しました:\n") + QDir::toNativeSeparators(written));
    } catch (const std::exception &e) {
        m_prompts->tell(this, QMessageBox::Critical, QStringLiteral("バックアップに失敗しました"),
                        QStringLiteral("バックアップを作成できませんでした。\n\n") + error_message(e));
    }
}

void BackupDialog::on_restore_requested()
{
    const QString path = m_prompts->choose_open_path(this, QStringLiteral("バックアップファイルを選択"),
                                                     QString(), ZIP_FILTER);
    if (path.isEmpty())
        return;
    // Which backup this is, so that an old or wrong file is noticed before anything is replaced.
    QString described;
    if (const std::optional<BackupSummary> summary = read_backup_summary(path))
        described = QStringLiteral("\n選んだバックアップ:\n") + backup_summary_text(*summary) +
                    QStringLiteral("\n\n");
    const int answer =
        m_prompts->ask(this, QMessageBox::Warning, QStringLiteral("復元の確認"),
                       QStringLiteral("現在のデータは、バックアップの内容に置き換わります。\n"
                                      "置き換える前に、現在のデータを自動でバックアップしておきます。\n") +
                           described + QStringLiteral("続けますか？"),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    RestoreResult result;
    try {
        result = restore_from_zip(path);
    } catch (const RestoreError &e) {
        m_prompts->tell(this, QMessageBox::Critical, QStringLiteral("復元できませんでした"), e.message());
        return;
    } catch (const std::exception &e) {
        m_prompts->tell(this, QMessageBox::Critical, QStringLiteral("復元できませんでした"),
                        QStringLiteral("復元の途中で問題が起きました。\n\n") + error_message(e) +
                            QStringLiteral("\n\n現在のデータは、復元の前に自動でバックアップしてあります"
                                           "（バックアップの保存先を確認してください）。"));
        return;
    }
    QString text = QStringLiteral("復元しました。内容を反映するため、アプリを自動的に再起動します。");
    // The restored archive is checked at once: files the restored index does not know (kept since that
    // backup) or files it misses are named before the user works on.
    try {
        const ArchiveCheckReport report = run_archive_check(this);
        text += QStringLiteral("\n\n電子取引の保管庫: ") +
                (report.ok()
                     ? QStringLiteral("問題はありません（%1件）。").arg(report.files_checked)
                     : QStringLiteral("%1件の問題があります。再起動後に「電子取引の保存」→「保管庫を検査」で"
                                      "詳しく確認してください。")
                           .arg(report.problems.size()));
    } catch (const std::exception &e) {
        text += QStringLiteral("\n\n電子取引の保管庫を検査できませんでした（%1）。").arg(error_message(e));
    }
    if (result.before_restore)
        text += QStringLiteral("\n\n復元前のデータは、次のファイルに残してあります:\n") +
                QDir::toNativeSeparators(*result.before_restore);
    QPointer<BackupDialog> self(this);
    m_prompts->info(this, QStringLiteral("完了"), text, [self] {
        if (self)
            self->on_restore_finished();
    });
}

void BackupDialog::on_restore_finished()
{
    accept();
    // The running program still holds the old data in memory: start afresh on the restored one.
    request_restart();
    QCoreApplication::quit();
}

void run_daily_backup_on_close(QWidget *parent)
{
    run_daily_backup_on_close(parent, *standard_prompts());
}

void run_daily_backup_on_close(QWidget *parent, Prompts &prompts)
{
    try {
        const std::optional<QString> path = backup_if_new_day();
        if (!path)
            return;
        // Shown synchronously: a deferred box would never appear, the window is going away.
        prompts.tell(parent, QMessageBox::Information, QStringLiteral("自動バックアップ"),
                     QStringLiteral("本日分のバックアップを作成しました。\n\n") +
                         QDir::toNativeSeparators(*path));
    } catch (const std::exception &e) {
        qCWarning(lc_backup_dialog) << "daily backup on close:" << e.what();
    } catch (...) {
        qCWarning(lc_backup_dialog) << "daily backup on close failed";
    }
}

} // namespace orvane
