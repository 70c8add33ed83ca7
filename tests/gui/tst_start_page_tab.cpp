// The start page's shortcut rules as the window applies them: the slot a new shortcut takes, the
// address proposed for the page on show, the edit dialog completing an address, and the page
// built from stored shortcuts.
#include "db/masters.h"
#include "shell/start_page_tab.h"
#include "testutil.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QtTest>
#include <optional>

using namespace orvane;

Q_DECLARE_METATYPE(std::optional<int>)

class TestStartPageTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void first_free_slot_data()
    {
        QTest::addColumn<QList<int>>("taken");
        QTest::addColumn<std::optional<int>>("expected");
        QList<int> all;
        for (int i = 0; i < 16; ++i)
            all.append(i);
        QTest::newRow("none") << QList<int>{} << std::optional<int>(0);
        QTest::newRow("gap") << QList<int>{0, 1, 3} << std::optional<int>(2);
        QTest::newRow("only last free") << all.mid(0, 15) << std::optional<int>(15);
        QTest::newRow("full") << all << std::optional<int>();
    }

    void first_free_slot()
    {
        QFETCH(QList<int>, taken);
        QFETCH(std::optional<int>, expected);
        QMap<int, Shortcut> shortcuts;
        for (int slot : taken)
            shortcuts.insert(slot, Shortcut{slot, QString(), QStringLiteral("https://a.example/")});
        QCOMPARE(first_free_shortcut_slot(shortcuts), expected);
    }

    void proposal_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("page_url");
        QTest::addColumn<bool>("proposed");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("url");
        QTest::newRow("typed bare domain") << " shop.example/item "
                                           << "https://other.example/" << true << ""
                                           << "https://shop.example/item";
        QTest::newRow("typed http kept") << "http://shop.example/"
                                         << "" << true << ""
                                         << "http://shop.example/";
        QTest::newRow("page address and title") << ""
                                                << "https://shop.example/p" << true << "ページ"
                                                << "https://shop.example/p";
        QTest::newRow("application screen") << "  "
                                            << "orvane://app/screen/3" << false << ""
                                            << "";
        QTest::newRow("local pdf") << ""
                                   << "file:///tmp/a.pdf" << false << ""
                                   << "";
    }

    void proposal()
    {
        QFETCH(QString, address);
        QFETCH(QString, page_url);
        QFETCH(bool, proposed);
        QFETCH(QString, label);
        QFETCH(QString, url);
        const std::optional<ShortcutProposal> got =
            propose_shortcut(address, QUrl(page_url), QStringLiteral("ページ"));
        QCOMPARE(got.has_value(), proposed);
        if (got) {
            QCOMPARE(got->label, label);
            QCOMPARE(got->url, url);
        }
    }

    void dialog_completes_address_on_save_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare") << " shop.example "
                              << "https://shop.example";
        QTest::newRow("http kept") << "http://shop.example"
                                   << "http://shop.example";
        QTest::newRow("upper-case kept") << "HTTPS://shop.example"
                                         << "HTTPS://shop.example";
        QTest::newRow("empty stays empty") << "  "
                                           << "";
    }

    void dialog_completes_address_on_save()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        ShortcutEditDialog dialog(QStringLiteral("  お店  "), QString());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ショートカットの編集"));
        dialog.url_edit()->setText(typed);
        dialog.save_button()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.url_edit()->text(), expected);
        QCOMPARE(dialog.get_values(), std::make_pair(QStringLiteral("お店"), expected));
    }

    void page_shows_stored_shortcuts_escaped()
    {
        test::Sandbox sandbox;
        save_shortcut(2, QStringLiteral("<b>店</b>"), QStringLiteral("https://shop.example/"));
        const QString html = build_start_page_html();
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;店&lt;/b&gt;")));
        QVERIFY(!html.contains(QStringLiteral("<b>店</b>")));
        QVERIFY(!html.contains(QStringLiteral("まだショートカットがありません")));
        QVERIFY(!html.contains(QStringLiteral("確認待ちの突合")));
    }
};

QTEST_MAIN(TestStartPageTab)
#include "tst_start_page_tab.moc"
