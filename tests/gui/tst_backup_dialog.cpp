// The backup dialog driven end to end (file choosers replaced, message boxes answered by a timer)
// and the daily backup box when the window closes.
#include "backup_dialog.h"
#include "config/restart.h"
#include "db/database.h"
#include "maintenance/backup.h"
#include "testutil.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QtTest>

using namespace orvane;

namespace {

// Presses a button on every message box that comes up and records what the boxes said.
class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(QList<QMessageBox::StandardButton> answers)
        : m_answers(std::move(answers))
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::poll);
        m_timer.start(20);
    }
    QStringList titles;
    QStringList texts;
    QList<bool> no_was_default;

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        titles << box->windowTitle();
        texts << box->text();
        no_was_default << (box->button(QMessageBox::No) &&
                           box->defaultButton() == box->button(QMessageBox::No));
        const auto answer = m_answers.isEmpty() ? QMessageBox::Ok : m_answers.takeFirst();
        QAbstractButton *button = box->button(answer);
        if (button)
            button->click();
        else
            box->reject();
    }
    QTimer m_timer;
    QList<QMessageBox::StandardButton> m_answers;
};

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
        BackupDialog dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("バックアップ"));
        QCOMPARE(dlg.create_button()->text(), QStringLiteral("バックアップを作成（ZIPで保存）"));
        QCOMPARE(dlg.restore_button()->text(), QStringLiteral("バックアップから復元（ZIPを読み込み）"));

        QString proposed;
        QString target = m_sandbox->path(QStringLiteral("manual.zip"));
        dlg.set_save_file_chooser([&](QWidget *, const QString &start) {
            proposed = start;
            return target;
        });
        BoxAnswerer answers({QMessageBox::Ok, QMessageBox::Ok});
        dlg.create_button()->click();
        QTRY_COMPARE(answers.titles.size(), 1);
        QCOMPARE(QFileInfo(proposed).path(), config::backup_dir());
        QVERIFY(QFileInfo(proposed).fileName().startsWith(QStringLiteral("velorande_backup_")));
        QCOMPARE(answers.titles.first(), QStringLiteral("完了"));
        QCOMPARE(answers.texts.first(), QStringLiteral("バックアップを保存しました:\n") + target);
        QVERIFY(QFile::exists(target));

        target = m_sandbox->path(QStringLiteral("missing/folder/manual.zip"));
        dlg.create_button()->click();
        QCOMPARE(answers.titles.size(), 2);
        QCOMPARE(answers.titles.at(1), QStringLiteral("バックアップに失敗しました"));
        QVERIFY(answers.texts.at(1).startsWith(QStringLiteral("バックアップを作成できませんでした。\n\n")));
    }

    void restore_declined_changes_nothing()
    {
        const QString backup = create_backup();
        put_file(m_seal, "changed seal");
        BackupDialog dlg;
        dlg.set_open_file_chooser([&](QWidget *, const QString &) { return backup; });
        BoxAnswerer answers({QMessageBox::No});
        dlg.restore_button()->click();
        QCOMPARE(answers.titles, QStringList{QStringLiteral("復元の確認")});
        QVERIFY(answers.no_was_default.first());
        QTest::qWait(50);
        QCOMPARE(answers.titles.size(), 1);
        QCOMPARE(read_all(m_seal), QByteArray("changed seal"));
        QVERIFY(!should_restart());
    }

    void restore_requests_restart()
    {
        const QString backup = create_backup();
        put_file(m_seal, "changed seal");
        BackupDialog dlg;
        dlg.set_open_file_chooser([&](QWidget *, const QString &) { return backup; });
        BoxAnswerer answers({QMessageBox::Yes, QMessageBox::Ok});
        dlg.restore_button()->click();
        QCOMPARE(read_all(m_seal), QByteArray("original seal"));
        QVERIFY(!should_restart()); // not before the user has read the message
        QTRY_VERIFY(should_restart());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(answers.titles, (QStringList{QStringLiteral("復元の確認"), QStringLiteral("完了")}));
        QVERIFY(answers.texts.at(1).startsWith(
            QStringLiteral("復元しました。内容を反映するため、アプリを自動的に再起動します。\n\n"
                           "復元前のデータは、次のファイルに残してあります:\n")));
        QVERIFY(answers.texts.at(1).endsWith(QStringLiteral("_before_restore.zip")));
    }

    void daily_box_when_closing_once_a_day()
    {
        BoxAnswerer answers({QMessageBox::Ok});
        run_daily_backup_on_close(nullptr);
        QCOMPARE(answers.titles, QStringList{QStringLiteral("自動バックアップ")});
        const QString prefix = QStringLiteral("本日分のバックアップを作成しました。\n\n");
        QVERIFY(answers.texts.first().startsWith(prefix));
        QVERIFY(QFile::exists(answers.texts.first().mid(prefix.size())));
        run_daily_backup_on_close(nullptr);
        QTest::qWait(50);
        QCOMPARE(answers.titles.size(), 1);
    }

private:
    std::unique_ptr<test::Sandbox> m_sandbox;
    QString m_seal;
};

QTEST_MAIN(TestBackupDialog)
#include "tst_backup_dialog.moc"
