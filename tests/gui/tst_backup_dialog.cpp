// The backup dialog driven end to end (file choosers replaced, message boxes answered by a timer)
// and the daily backup box when the window closes.
#include "maintenance/backup_dialog.h"
#include "config/restart.h"
#include "db/database.h"
#include "db/masters.h"
#include "db/quotes.h"
#include "maintenance/backup.h"
#include "recording_prompts.h"
#include "testutil.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QtTest>

using namespace orvane;

namespace {

void put_file(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestBackupDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_sandbox = std::make_unique<test::Sandbox>();
        init_db();
        m_seal = QDir(config::assets_dir()).filePath(QStringLiteral("seal.png"));
        put_file(m_seal, "original seal");
    }
    void cleanup() { m_sandbox.reset(); }

    void create_reports_success_and_failure()
    {
        auto prompts = std::make_shared<test::RecordingPrompts>();
        BackupDialog dlg(nullptr, prompts);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("バックアップ"));
        QCOMPARE(dlg.create_button()->text(), QStringLiteral("バックアップを作成（ZIPで保存）"));
        QCOMPARE(dlg.restore_button()->text(), QStringLiteral("バックアップから復元（ZIPを読み込み）"));

        QString target = m_sandbox->path(QStringLiteral("manual.zip"));
        prompts->save_answer = target;
        dlg.create_button()->click();
        QCOMPARE(prompts->boxes.size(), 1);
        QCOMPARE(prompts->dialog_titles, QStringList{QStringLiteral("バックアップの保存先")});
        const QString proposed = prompts->save_starts.value(0);
        QCOMPARE(QFileInfo(proposed).path(), config::backup_dir());
        QVERIFY(QFileInfo(proposed).fileName().startsWith(QStringLiteral("velorande_backup_")));
        QCOMPARE(
            prompts->infos.first(),
            (test::Shown{QStringLiteral("完了"), QStringLiteral("バックアップを保存しました:\n") + target}));
        QVERIFY(QFile::exists(target));

        target = m_sandbox->path(QStringLiteral("missing/folder/manual.zip"));
        prompts->save_answer = target;
        dlg.create_button()->click();
        QCOMPARE(prompts->boxes.size(), 2);
        QCOMPARE(prompts->warnings.size(), 1);
        QCOMPARE(prompts->warnings.at(0).title, QStringLiteral("バックアップに失敗しました"));
        QVERIFY(prompts->warnings.at(0).text.startsWith(
            QStringLiteral("バックアップを作成できませんでした。\n\n")));
    }

    void restore_declined_changes_nothing()
    {
        Customer customer;
        customer.name = QStringLiteral("山田商事");
        create_customer(customer);
        create_quote(QStringLiteral("山田商事"), QStringLiteral("PC入替"));
        const QString backup = create_backup();
        put_file(m_seal, "changed seal");
        auto prompts = std::make_shared<test::RecordingPrompts>();
        prompts->open_answer = backup;
        prompts->answer_no();
        BackupDialog dlg(nullptr, prompts);
        dlg.restore_button()->click();
        QCOMPARE(prompts->all.size(), 1);
        QCOMPARE(prompts->questions.at(0).title, QStringLiteral("復元の確認"));
        // Which backup it is: when it was made, by which version, what it holds.
        const QString asked = prompts->questions.at(0).text;
        QVERIFY(asked.contains(QStringLiteral("作成日時: ") +
                               QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"))));
        QVERIFY(asked.contains(QStringLiteral("作成したバージョン: ") + config::APP_VERSION));
        QVERIFY(asked.contains(QStringLiteral("内容: 見積 1件、請求書 0件、顧客 1件、商品 0件")));
        QCOMPARE(prompts->defaults, QList<QMessageBox::StandardButton>{QMessageBox::No});
        QCOMPARE(read_all(m_seal), QByteArray("changed seal"));
        QVERIFY(!should_restart());
    }

    void restore_requests_restart()
    {
        const QString backup = create_backup();
        put_file(m_seal, "changed seal");
        auto prompts = std::make_shared<test::RecordingPrompts>();
        prompts->open_answer = backup;
        prompts->answer_yes();
        BackupDialog dlg(nullptr, prompts);
        dlg.restore_button()->click();
        QCOMPARE(read_all(m_seal), QByteArray("original seal"));
        QVERIFY(!should_restart()); // not before the user has read the message
        prompts->run_closes();
        QVERIFY(should_restart());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(prompts->all.size(), 2);
        QCOMPARE(prompts->all.at(0).title, QStringLiteral("復元の確認"));
        QCOMPARE(prompts->all.at(1).title, QStringLiteral("完了"));
        QVERIFY(prompts->all.at(1).text.startsWith(
            QStringLiteral("復元しました。内容を反映するため、アプリを自動的に再起動します。\n\n"
                           "電子取引の保管庫: ")));
        // The restored archive's check comes before the place of the data from before the restore.
        QVERIFY(prompts->all.at(1).text.contains(
            QStringLiteral("。\n\n復元前のデータは、次のファイルに残してあります:\n")));
        QVERIFY(prompts->all.at(1).text.endsWith(QStringLiteral("_before_restore.zip")));
    }

    void daily_box_when_closing_once_a_day()
    {
        test::RecordingPrompts prompts;
        run_daily_backup_on_close(nullptr, prompts);
        QCOMPARE(prompts.infos.size(), 1);
        QCOMPARE(prompts.infos.first().title, QStringLiteral("自動バックアップ"));
        const QString prefix = QStringLiteral("本日分のバックアップを作成しました。\n\n");
        QVERIFY(prompts.infos.first().text.startsWith(prefix));
        QVERIFY(QFile::exists(prompts.infos.first().text.mid(prefix.size())));
        run_daily_backup_on_close(nullptr, prompts);
        QCOMPARE(prompts.all.size(), 1);
    }

private:
    std::unique_ptr<test::Sandbox> m_sandbox;
    QString m_seal;
};

QTEST_MAIN(TestBackupDialog)
#include "tst_backup_dialog.moc"
