// The crash guard: an exception escaping a handler shows the dialog, is appended to the crash
// file and leaves the application running; the report mail link.
#include "shell/error_report.h"
#include "errors.h"
#include "testutil.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QUrlQuery>
#include <QtTest/QtTest>

using namespace orvane;

namespace {

QList<error_report::ErrorDialog *> open_error_dialogs()
{
    QList<error_report::ErrorDialog *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<error_report::ErrorDialog *>(w); d && d->isVisible())
            out << d;
    }
    return out;
}

QString read_text(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The decoded subject and body of a mailto link.
QPair<QString, QString> mail_fields(const QString &link)
{
    const QString query = link.mid(link.indexOf(QLatin1Char('?')) + 1);
    QString subject, body;
    for (const QString &pair : query.split(QLatin1Char('&'))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        const QString value = QUrl::fromPercentEncoding(pair.mid(eq + 1).toLatin1());
        if (pair.left(eq) == QLatin1String("subject"))
            subject = value;
        else if (pair.left(eq) == QLatin1String("body"))
            body = value;
    }
    return {subject, body};
}

class MailCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

} // namespace

class TestErrorReport : public QObject
{
    Q_OBJECT

    QString desktop_file() const
    {
        return QDir::home().filePath(QStringLiteral("Desktop/Orvane_エラー.txt"));
    }

private Q_SLOTS:
    void initTestCase() { error_report::install(QStringLiteral("Orvane"), QStringLiteral("1.1.29")); }

    void cleanup()
    {
        for (error_report::ErrorDialog *d : open_error_dialogs())
            d->close();
    }

    void exception_in_slot_is_reported_and_app_goes_on()
    {
        QFile::remove(desktop_file());
        QPushButton button(QStringLiteral("保存"));
        connect(&button, &QPushButton::clicked, this,
                [] { throw ValueError(QStringLiteral("見積の保存に失敗しました")); });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);

        QTRY_COMPARE(open_error_dialogs().size(), 1);
        error_report::ErrorDialog *dialog = open_error_dialogs().first();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Orvane エラー"));
        QCOMPARE(dialog->size(), QSize(720, 440));
        QVERIFY(dialog->isModal());
        bool names_file = false;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            names_file |= label->text().endsWith(QDir::toNativeSeparators(desktop_file()));
        QVERIFY(names_file);

        QCOMPARE(error_report::last_crash_file(), QDir::toNativeSeparators(desktop_file()));
        const QString first = read_text(desktop_file());
        QCOMPARE(first.count(QStringLiteral("\n==== ")), 1);
        QVERIFY(first.contains(QStringLiteral(" (Orvane v1.1.29) ====\nアプリ: Orvane v1.1.29\n日時: ")));
        QVERIFY(first.contains(QStringLiteral("orvane::ValueError: 見積の保存に失敗しました")));

        dialog->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
        QTRY_COMPARE(open_error_dialogs().size(), 0);

        // A second error appends a second entry; events keep being handled.
        QMetaObject::invokeMethod(
            &button, [] { throw std::runtime_error("second failure"); }, Qt::QueuedConnection);
        QTRY_COMPARE(open_error_dialogs().size(), 1);
        const QString both = read_text(desktop_file());
        QCOMPARE(both.count(QStringLiteral("\n==== ")), 2);
        QVERIFY(both.startsWith(first));
        QVERIFY(both.contains(QStringLiteral("std::runtime_error: second failure")));

        bool still_running = false;
        QMetaObject::invokeMethod(
            this, [&] { still_running = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(still_running);
        QTest::mouseClick(&button, Qt::LeftButton);
        QTRY_COMPARE(open_error_dialogs().size(), 2);
    }

    // The file is written where the error happened; the dialog comes up on the GUI thread.
    void exception_in_worker_thread_reaches_the_gui()
    {
        QFile::remove(desktop_file());
        QThread thread;
        QObject worker;
        worker.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &worker, [] { throw std::runtime_error("worker failure"); }, Qt::QueuedConnection);
        QTRY_COMPARE(open_error_dialogs().size(), 1);
        QCOMPARE(open_error_dialogs().first()->thread(), qApp->thread());
        QVERIFY(read_text(desktop_file()).contains(QStringLiteral("worker failure")));
        thread.quit();
        QVERIFY(thread.wait(5000));
    }

    void crash_file_folder_data()
    {
        QTest::addColumn<bool>("desktop_usable");
        QTest::addColumn<QString>("expected"); // relative to home
        QTest::newRow("desktop") << true << QStringLiteral("Desktop/Orvane_エラー.txt");
        QTest::newRow("no desktop folder can be made") << false << QStringLiteral("Orvane_エラー.txt");
    }
    void crash_file_folder()
    {
        QFETCH(bool, desktop_usable);
        QFETCH(QString, expected);
        QDir home = QDir::home();
        home.removeRecursively();
        QVERIFY(home.mkpath(QStringLiteral(".")));
        if (!desktop_usable) {
            QFile blocker(home.filePath(QStringLiteral("Desktop"))); // a file where the folder would be
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const QString path =
            error_report::write_crash_file(QStringLiteral("エラー本文"), QStringLiteral("環境\n"));
        QCOMPARE(path, QDir::toNativeSeparators(home.filePath(expected)));
        QVERIFY(read_text(path).endsWith(QStringLiteral("====\n環境\nエラー本文\n")));
        QFile::remove(home.filePath(QStringLiteral("Desktop")));
    }

    void report_mail_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown"); // what the mail carries of the error
        QTest::addColumn<bool>("shortened");
        const QString text = QStringLiteral("orvane::ValueError: 金額が不正です\n  発生場所: QPushButton");
        QTest::newRow("short") << QStringLiteral("\n ") + text + QStringLiteral(" \n") << text << false;
        QString tail;
        for (int i = 0; i < 1600; ++i)
            tail += QChar(u'0' + i % 10);
        const QString long_text = QStringLiteral("BEGIN") + QString(3395, QLatin1Char('a')) + tail;
        QCOMPARE(long_text.size(), 5000);
        QTest::newRow("5,000 characters") << long_text << tail << true;
    }
    void report_mail()
    {
        QFETCH(QString, error);
        QFETCH(QString, shown);
        QFETCH(bool, shortened);
        error_report::write_crash_file(error, error_report::environment_block());
        const QString crash_file = error_report::last_crash_file();
        QVERIFY(!crash_file.isEmpty());

        const QString link = error_report::build_mailto(error);
        QVERIFY(link.startsWith(QStringLiteral("mailto:support@kestova.jp?subject=")));
        QVERIFY(!link.contains(QLatin1Char(' ')));
        QVERIFY(!link.contains(QLatin1Char('\n')));
        QVERIFY(link.contains(QStringLiteral("%20")));
        QVERIFY(link.contains(QStringLiteral("%0A")));

        const auto [subject, body] = mail_fields(link);
        QCOMPARE(subject, QStringLiteral("[Orvane v1.1.29] エラー報告"));
        QVERIFY(body.startsWith(
            QStringLiteral("Kestova サポート宛：下記のエラーが発生しました。\n"
                           "（発生時の操作など、補足があればこの上に書き足してください）\n\n") +
            QString(40, QLatin1Char('-')) + QStringLiteral("\nアプリ: Orvane v1.1.29\n日時: ")));
        const QString note = QStringLiteral(
            "\n（※ 本文が長いため冒頭を省略しています。全文は下記ファイルをご確認ください）\n");
        QVERIFY(body.contains(QString(40, QLatin1Char('-')) + QStringLiteral("\n■ エラー内容\n") + shown +
                              (shortened ? note : QString()) + QStringLiteral("\n\n全文の保存先: ") +
                              crash_file));
        QVERIFY(body.endsWith(crash_file));
        QCOMPARE(body.contains(QStringLiteral("BEGIN")), false);
        QCOMPARE(body.contains(note), shortened);
    }

    void dialog_buttons()
    {
        MailCatcher mail;
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &mail, "open");
        const QString environment = error_report::environment_block();
        error_report::ErrorDialog dialog(QStringLiteral("std::runtime_error: 失敗"), QString(), environment);
        bool says_log_file = false;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            says_log_file |= label->text().endsWith(
                QStringLiteral("同じ内容を次の場所にも保存しています：\nログファイル"));
        QVERIFY(says_log_file);

        auto *copy = dialog.findChild<QPushButton *>(QStringLiteral("copyButton"));
        QCOMPARE(copy->text(), QStringLiteral("詳細をコピー"));
        copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 environment + QStringLiteral("std::runtime_error: 失敗"));
        QCOMPARE(copy->text(), QStringLiteral("コピーしました"));

        dialog.findChild<QPushButton *>(QStringLiteral("reportButton"))->click();
        QCOMPARE(mail.urls.size(), 1);
        QCOMPARE(mail.urls.first().scheme(), QStringLiteral("mailto"));
        QVERIFY(mail_fields(QString::fromLatin1(mail.urls.first().toEncoded()))
                    .second.contains(QStringLiteral("失敗")));
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    }
};

int main(int argc, char **argv)
{
    orvane::test::Sandbox sandbox;
    orvane::OrvaneApplication app(argc, argv);
    TestErrorReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_error_report.moc"
