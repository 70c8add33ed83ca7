// Deferred message boxes, the save folder, and handing addresses to the default browser and the
// mail program.
#include "widgets/dialogs.h"
#include "screens/design_tokens.h"
#include "screens/app_stylesheet.h"
#include "browser/external_browser.h"
#include "widgets/prompts.h"
#include "testutil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QtTest>

using namespace orvane;

namespace {

QMessageBox *visible_message_box()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void show_info_is_deferred_and_waits_for_ok()
    {
        bool closed = false;
        QWidget parent;
        parent.show();
        show_info(&parent, QStringLiteral("保存"), QStringLiteral("保存しました。"), [&] { closed = true; });
        QVERIFY(!visible_message_box());

        QTRY_VERIFY(visible_message_box());
        QMessageBox *box = visible_message_box();
        QCOMPARE(box->windowTitle(), QStringLiteral("保存"));
        QCOMPARE(box->text(), QStringLiteral("保存しました。"));
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->styleSheet(), message_box_style());
        QCOMPARE(box->parentWidget(), &parent);
        QCOMPARE(box->buttons().size(), 1);
        QTest::qWait(100);
        QVERIFY(visible_message_box());
        QVERIFY(!closed);

        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(closed);
        QTRY_VERIFY(!visible_message_box());
    }

    // A file dialog after a step that told the user something waits for that box: the two never
    // stand on top of each other. Waiting with no box returns at once.
    void waiting_for_the_boxes_comes_after_them()
    {
        wait_until_boxes_closed();
        QWidget parent;
        parent.show();
        QStringList order;
        show_info(&parent, QStringLiteral("保存完了"), QStringLiteral("見積を保存しました。"),
                  [&] { order << QStringLiteral("box closed"); });
        show_warning(&parent, QStringLiteral("注意"), QStringLiteral("二つ目"));
        // Whoever reads them: the first, then the second, each once it is on show.
        QTimer reader;
        connect(&reader, &QTimer::timeout, &parent, [&] {
            if (QMessageBox *box = visible_message_box()) {
                order << box->windowTitle();
                box->button(QMessageBox::Ok)->click();
            }
        });
        reader.start(50);
        wait_until_boxes_closed();
        order << QStringLiteral("file dialog");
        reader.stop();
        QCOMPARE(order.last(), QStringLiteral("file dialog"));
        QVERIFY(order.contains(QStringLiteral("保存完了")) && order.contains(QStringLiteral("注意")));
        QVERIFY(order.indexOf(QStringLiteral("box closed")) < order.indexOf(QStringLiteral("file dialog")));
        QVERIFY(!visible_message_box());
        wait_until_boxes_closed(); // none left: at once
    }

    // Message boxes take the theme applied last: light boxes in the light theme, and a box on
    // show when the theme changes takes the new look too.
    void boxes_follow_the_theme()
    {
        apply_app_theme(QStringLiteral("white"), QStringLiteral("100"));
        QCOMPARE(message_box_style(), build_message_box_stylesheet(QStringLiteral("white")));
        QVERIFY(message_box_style().contains(THEMES[QStringLiteral("white")].surface));
        QWidget parent;
        parent.show();
        show_info(&parent, QStringLiteral("t"), QStringLiteral("x"));
        QTRY_VERIFY(visible_message_box());
        QCOMPARE(visible_message_box()->styleSheet(), message_box_style());
        apply_app_theme(QStringLiteral("default"), QStringLiteral("100"));
        QCOMPARE(visible_message_box()->styleSheet(),
                 build_message_box_stylesheet(QStringLiteral("default")));
        visible_message_box()->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!visible_message_box());
        apply_app_theme(QStringLiteral("dark"), QStringLiteral("100"));
    }

    // The application's questions: synchronous, in the fixed style, names shown as plain text, the
    // answer the button pressed; closing a box of own buttons is its reject button.
    void standard_questions()
    {
        QWidget parent;
        parent.show();
        Prompts &prompts = *standard_prompts();
        QStringList seen;
        const auto answer = [&](std::function<void(QMessageBox *)> press) {
            QTimer::singleShot(0, &parent, [&seen, press] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box)
                    return;
                seen << box->windowTitle() + QLatin1Char('|') + box->text();
                seen << QString::number(int(box->textFormat())) + QLatin1Char('|') +
                            QString::number(box->styleSheet() == message_box_style());
                press(box);
            });
        };

        answer([&seen](QMessageBox *box) {
            seen << QString::number(box->defaultButton() == box->button(QMessageBox::No));
            box->button(QMessageBox::Yes)->click();
        });
        QVERIFY(prompts.ask_yes_no(&parent, QStringLiteral("削除確認"),
                                   QStringLiteral("「<b>A</b>」を削除しますか？"), QMessageBox::No));
        QCOMPARE(seen, (QStringList{QStringLiteral("削除確認|「<b>A</b>」を削除しますか？"),
                                    QString::number(int(Qt::PlainText)) + QStringLiteral("|1"),
                                    QStringLiteral("1")}));

        const QList<PromptButton> buttons = {{QStringLiteral("戻す"), QMessageBox::AcceptRole},
                                             {QStringLiteral("削除"), QMessageBox::DestructiveRole},
                                             {QStringLiteral("キャンセル"), QMessageBox::RejectRole}};
        answer([](QMessageBox *box) {
            for (QAbstractButton *button : box->buttons())
                if (button->text() == QStringLiteral("削除"))
                    button->click();
        });
        QCOMPARE(
            prompts.choose(&parent, QStringLiteral("削除確認"), QStringLiteral("どうしますか？"), buttons, 0),
            1);
        answer([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
        QCOMPARE(
            prompts.choose(&parent, QStringLiteral("削除確認"), QStringLiteral("どうしますか？"), buttons, 0),
            2);
    }

    void show_warning_outlives_its_parent()
    {
        auto *parent = new QWidget;
        show_warning(parent, QStringLiteral("外部ブラウザで開く"), QStringLiteral("開けるURLがありません。"));
        delete parent;
        QTRY_VERIFY(visible_message_box());
        QMessageBox *box = visible_message_box();
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->text(), QStringLiteral("開けるURLがありません。"));
        box->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!visible_message_box());
    }

    void default_save_dir_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("desktop") << QStringList{QStringLiteral("Desktop"), QStringLiteral("Documents")}
                                 << QStringLiteral("Desktop");
        QTest::newRow("documents") << QStringList{QStringLiteral("Documents")} << QStringLiteral("Documents");
        QTest::newRow("home") << QStringList{} << QString();
    }
    void default_save_dir()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        QTemporaryDir home;
        qputenv("HOME", home.path().toUtf8());
        for (const QString &sub : existing)
            QVERIFY(QDir(home.path()).mkpath(sub));
        const QString dir = QDir::cleanPath(QDir(home.path()).filePath(expected));
        QCOMPARE(QDir::cleanPath(orvane::default_save_dir()), dir);
        QCOMPARE(default_save_path(QStringLiteral("見積書_20250101-1.pdf")),
                 QDir(orvane::default_save_dir()).filePath(QStringLiteral("見積書_20250101-1.pdf")));
    }

    void clean_browser_url_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "https://shop.example/item?id=1"
                               << "https://shop.example/item?id=1";
        QTest::newRow("trimmed") << "  https://shop.example/ \n"
                                 << "https://shop.example/";
        QTest::newRow("space and quote") << "https://shop.example/a b\"c"
                                         << "https://shop.example/a%20b%22c";
        QTest::newRow("tab and DEL") << "http://shop.example/a\tb\x7f"
                                     << "http://shop.example/a%09b%7F";
        QTest::newRow("Japanese kept") << "https://shop.example/検索?q=メモリ 8GB"
                                       << "https://shop.example/検索?q=メモリ%208GB";
        QTest::newRow("upper-case scheme") << "HTTPS://Shop.example/"
                                           << "HTTPS://Shop.example/";
        QTest::newRow("ftp") << "ftp://files.example/a"
                             << "";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("mailto") << "mailto:info@example.jp"
                                << "";
        QTest::newRow("no host") << "https://"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void clean_browser_url()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(orvane::clean_browser_url(url), expected);
    }

    void browser_command_line_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        QTest::newRow("with %1") << "\"C:\\Browser\\b.exe\" --single-argument %1"
                                 << "\"C:\\Browser\\b.exe\" --single-argument https://shop.example/a%20b";
        QTest::newRow("without %1") << "\"C:\\Browser\\b.exe\""
                                    << "\"C:\\Browser\\b.exe\" \"https://shop.example/a%20b\"";
    }
    void browser_command_line()
    {
        QFETCH(QString, command);
        QFETCH(QString, expected);
        QCOMPARE(orvane::browser_command_line(command, QStringLiteral("https://shop.example/a%20b")),
                 expected);
    }

    void open_in_default_browser_hands_over_only_web_addresses()
    {
        UrlCatcher browser;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
        QVERIFY(open_in_default_browser(QStringLiteral(" HTTPS://shop.example/a b ")));
        QCOMPARE(browser.urls.size(), 1);
        QCOMPARE(browser.urls.first().toEncoded(), QByteArrayLiteral("https://shop.example/a%20b"));
        QVERIFY(!open_in_default_browser(QStringLiteral("ftp://files.example/")));
        QVERIFY(!open_in_default_browser(QStringLiteral("javascript:alert(1)")));
        QCOMPARE(browser.urls.size(), 1);
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    void mailto_compose()
    {
        const QString subject = QStringLiteral("御見積書送付のご案内（株式会社サンプル 様）");
        const QString body =
            QStringLiteral("いつもお世話になっております。\n見積書をお送りします。\n\nA&B=1 100%");
        const QString link = build_mailto_compose_url(QStringLiteral("info@example.jp"), subject, body);
        QVERIFY(link.startsWith(QStringLiteral("mailto:info%40example.jp?subject=")));
        QVERIFY(!link.contains(QLatin1Char(' ')) && !link.contains(QLatin1Char('\n')));
        QVERIFY(link.contains(QStringLiteral("%0A%0A")));
        const QString query = link.mid(link.indexOf(QLatin1Char('?')) + 1);
        const QStringList pairs = query.split(QLatin1Char('&'));
        QCOMPARE(pairs.size(), 2);
        QCOMPARE(QUrl::fromPercentEncoding(pairs.at(0).mid(8).toLatin1()), subject);
        QCOMPARE(QUrl::fromPercentEncoding(pairs.at(1).mid(5).toLatin1()), body);

#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
        UrlCatcher mail;
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &mail, "open");
        QVERIFY(open_mailto_compose(QStringLiteral("info@example.jp"), subject, body));
        QCOMPARE(mail.urls.size(), 1);
        QCOMPARE(QString::fromLatin1(mail.urls.first().toEncoded()), link);
        QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
#else
        // The launcher gets the link as its one argument, and its exit status decides.
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString seen = bin.filePath(QStringLiteral("seen"));
        const QByteArray old_path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8() + ':' + old_path);
        const auto fake_launcher = [&](int exit_code) {
            QFile script(bin.filePath(QStringLiteral("xdg-open")));
            QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
            script.write(
                QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '%1'\n"
                               "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit %2\n")
                    .arg(seen)
                    .arg(exit_code)
                    .toUtf8());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        const auto seen_argument = [&] {
            QFile file(seen);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };

        fake_launcher(0);
        QVERIFY(open_mailto_compose(QStringLiteral("info@example.jp"), subject, body));
        QCOMPARE(seen_argument(), QStringLiteral("1|") + link);

        // No mail program: xdg-open ends with status 4 and nothing may claim the mail opened.
        QFile::remove(seen);
        fake_launcher(4);
        QVERIFY(!open_mailto_compose(QStringLiteral("info@example.jp"), subject, body));
        QCOMPARE(seen_argument(), QStringLiteral("1|") + link);

        // No launcher at all.
        qputenv("PATH", bin.filePath(QStringLiteral("empty")).toUtf8());
        QVERIFY(!open_mailto_compose(QStringLiteral("info@example.jp"), subject, body));
        qputenv("PATH", old_path);
#endif
    }
};

int main(int argc, char **argv)
{
    orvane::test::Sandbox sandbox;
    qunsetenv("XDG_CONFIG_HOME"); // the user folders are read from HOME's own settings
    QApplication app(argc, argv);
    TestDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogs.moc"
