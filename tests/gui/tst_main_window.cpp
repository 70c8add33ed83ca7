// The main window: typed addresses, tab rules and the page stack kept in step, one tab per
// screen, the toolbar underline, the right pane, and a start-page message reaching the window.
#include "app_scheme.h"
#include "browser_view.h"
#include "main_window.h"
#include "testutil.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QtTest/QtTest>
#include <memory>
#include <stdexcept>

using namespace orvane;

namespace {

constexpr int ENGINE_TIMEOUT_MS = 30'000;

QString screen_html(const QString &title)
{
    return QStringLiteral("<!doctype html><html><head><title>%1</title></head><body>%1</body></html>")
        .arg(title);
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> make_window()
    {
        auto window = std::make_unique<MainWindow>();
        // Closing must not make backups or open dialogs in a test.
        window->set_close_hook({});
        window->set_reference_file_chooser({});
        return window;
    }

    // A window with renderers for three screens, each counting its renders.
    std::unique_ptr<MainWindow> make_window_with_screens(QHash<QString, int> &renders)
    {
        auto window = make_window();
        for (const QString &key : {MainWindow::QUOTES, MainWindow::PRODUCTS, MainWindow::SETTINGS}) {
            window->set_screen_renderer(key, [&renders, key] {
                ++renders[key];
                return screen_html(key);
            });
        }
        return window;
    }

private Q_SLOTS:
    void resolves_typed_addresses_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const QString search = QStringLiteral("https://www.google.com/search?q=");
        QTest::newRow("empty") << "   "
                               << "";
        QTest::newRow("bare domain") << "shop.example"
                                     << "https://shop.example";
        QTest::newRow("underscore label") << "my_shop.example.jp/item"
                                          << "https://my_shop.example.jp/item";
        QTest::newRow("ipv4 port path") << "192.168.0.10:8080/admin/x?y=1"
                                        << "https://192.168.0.10:8080/admin/x?y=1";
        QTest::newRow("localhost") << "localhost"
                                   << "https://localhost";
        QTest::newRow("localhost port") << " localhost:3000/a "
                                        << "https://localhost:3000/a";
        QTest::newRow("https kept") << "https://example.com/p?q=1"
                                    << "https://example.com/p?q=1";
        QTest::newRow("upper-case http kept") << "HTTP://example.com/"
                                              << "http://example.com/";
        QTest::newRow("single word") << "thinkpad" << search + "thinkpad";
        QTest::newRow("two words")
            << "ノートパソコン 中古"
            << search +
                   "%E3%83%8E%E3%83%BC%E3%83%88%E3%83%91%E3%82%BD%E3%82%B3%E3%83%B3%20%E4%B8%AD%E5%8F%A4";
        QTest::newRow("domain then space") << "shop.example/a b" << search + "shop.example/a%20b";
        QTest::newRow("tab inside") << "shop.example\tx" << search + "shop.example%09x";
        QTest::newRow("port not digits") << "example.com:abc" << search + "example.com%3Aabc";
    }

    void resolves_typed_addresses()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromLatin1(resolve_address_input(input).toEncoded()), expected);
    }

    void japanese_domain_is_an_address()
    {
        const QUrl url = resolve_address_input(QStringLiteral("価格.com/item/1"));
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), QStringLiteral("価格.com"));
        QCOMPARE(url.path(), QStringLiteral("/item/1"));
    }

    void tab_titles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "新しいタブ";
        QTest::newRow("16 kept") << "ABCDEFGHIJKLMNOP"
                                 << "ABCDEFGHIJKLMNOP";
        QTest::newRow("17 cut") << "ABCDEFGHIJKLMNOPQ"
                                << "ABCDEFGHIJKLMNOP…";
        QTest::newRow("japanese 17") << "あいうえおかきくけこさしすせそたち"
                                     << "あいうえおかきくけこさしすせそた…";
        // A character outside the BMP counts once and is never split in half.
        QTest::newRow("surrogates") << QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀")
                                    << QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀…");
    }

    void tab_titles()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(tab_title_text(title), expected);
    }

    void start_tab_and_last_tab_stay()
    {
        auto window = make_window();
        QTabBar *tabs = window->tab_bar();
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(window->page_stack()->widget(0), window->start_page_view());
        QVERIFY(!tabs->tabButton(0, QTabBar::RightSide));
        QVERIFY(!tabs->tabButton(0, QTabBar::LeftSide));

        window->close_tab(0); // the only tab, and the start page
        QCOMPARE(tabs->count(), 1);

        QPointer<BrowserView> second = window->new_tab(QUrl(QStringLiteral("about:blank")));
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->currentIndex(), 1);
        window->close_tab(0); // the start page, even with another tab left
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(window->page_stack()->count(), 2);

        // Ctrl+W closes the current tab under the same rules.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(window->page_stack()->count(), 1);
        QCOMPARE(window->current_browser(), window->start_page_view());
        QTRY_VERIFY(second.isNull());
        QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(tabs->count(), 1);

        QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(1), QStringLiteral("新しいタブ"));
    }

    void screen_opened_twice_is_one_tab()
    {
        QHash<QString, int> renders;
        auto window = make_window_with_screens(renders);
        QVERIFY(window->toolbar_item(MainWindow::QUOTES)->isEnabled());
        QVERIFY(!window->toolbar_item(MainWindow::SALES)->isEnabled()); // no screen installed

        window->open_screen(MainWindow::QUOTES);
        QWidget *page = window->screen_page(MainWindow::QUOTES);
        QVERIFY(page);
        window->new_tab(QUrl(QStringLiteral("about:blank")));
        QCOMPARE(window->tab_bar()->count(), 3);

        window->open_screen(MainWindow::QUOTES);
        QCOMPARE(window->tab_bar()->count(), 3);
        QCOMPARE(window->screen_page(MainWindow::QUOTES), page);
        QCOMPARE(window->page_stack()->currentWidget(), page);
        QCOMPARE(renders.value(MainWindow::QUOTES), 2); // re-rendered, never stale
        QVERIFY(window->toolbar_item(MainWindow::QUOTES)->is_active());

        // Closing forgets the key: the next opening makes a new tab.
        window->close_tab(window->tab_bar()->currentIndex());
        QVERIFY(!window->screen_page(MainWindow::QUOTES));
        QVERIFY(!window->toolbar_item(MainWindow::QUOTES)->is_active());
        window->open_screen(MainWindow::QUOTES);
        QCOMPARE(window->tab_bar()->count(), 3);
        QVERIFY(window->screen_page(MainWindow::QUOTES));
        QVERIFY(window->screen_page(MainWindow::QUOTES) != page);

        // A screen without a renderer opens nothing.
        window->open_screen(MainWindow::SALES);
        QCOMPARE(window->tab_bar()->count(), 3);
    }

    void toolbar_opens_the_quote_lists()
    {
        auto window = make_window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        ToolbarItem *quotes = window->toolbar_item(MainWindow::QUOTES);
        ToolbarItem *invoices = window->toolbar_item(MainWindow::INVOICES);
        QTest::mouseClick(quotes, Qt::RightButton);
        QVERIFY(!window->screen_page(MainWindow::QUOTES));
        QTest::mouseClick(quotes, Qt::LeftButton);
        QVERIFY(window->screen_page(MainWindow::QUOTES));
        QVERIFY(quotes->is_active());
        QCOMPARE(quotes->property("active").toString(), QStringLiteral("true"));
        QCOMPARE(quotes->label()->property("active").toString(), QStringLiteral("true"));

        QTest::mouseClick(invoices, Qt::LeftButton);
        QVERIFY(window->screen_page(MainWindow::INVOICES));
        QVERIFY(invoices->is_active());
        QVERIFY(!quotes->is_active());
        QCOMPARE(quotes->label()->property("active").toString(), QStringLiteral("false"));
        QCOMPARE(window->tab_bar()->count(), 3);
    }

    void failing_screen_leaves_no_tab()
    {
        auto window = make_window();
        window->set_screen_renderer(MainWindow::SETTINGS,
                                    []() -> QString { throw std::runtime_error("db gone"); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, window->open_screen(MainWindow::SETTINGS));
        QCOMPARE(window->tab_bar()->count(), 1);
        QVERIFY(!window->screen_page(MainWindow::SETTINGS));
    }

    void dragged_tabs_keep_their_pages()
    {
        QHash<QString, int> renders;
        auto window = make_window_with_screens(renders);
        window->open_screen(MainWindow::QUOTES);
        window->open_screen(MainWindow::PRODUCTS);
        window->open_screen(MainWindow::SETTINGS);
        QWidget *quotes = window->screen_page(MainWindow::QUOTES);
        QWidget *products = window->screen_page(MainWindow::PRODUCTS);
        QWidget *settings = window->screen_page(MainWindow::SETTINGS);
        QWidget *home = window->start_page_view();
        QTabBar *tabs = window->tab_bar();
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, QString::number(quintptr(window->page_stack()->widget(i))));

        tabs->moveTab(1, 3); // quotes to the end
        tabs->moveTab(0, 2); // the start page into the middle
        const QList<QWidget *> expected = {products, settings, home, quotes};
        QCOMPARE(window->page_stack()->count(), 4);
        for (int i = 0; i < tabs->count(); ++i) {
            QCOMPARE(window->page_stack()->widget(i), expected.at(i));
            QCOMPARE(tabs->tabText(i), QString::number(quintptr(expected.at(i))));
        }

        const QHash<QWidget *, QString> key_of = {
            {quotes, MainWindow::QUOTES}, {products, MainWindow::PRODUCTS}, {settings, MainWindow::SETTINGS}};
        for (int i : {3, 0, 2, 1}) {
            tabs->setCurrentIndex(i);
            QCOMPARE(window->page_stack()->currentWidget(), expected.at(i));
            for (const QString &key : {MainWindow::QUOTES, MainWindow::PRODUCTS, MainWindow::SETTINGS})
                QCOMPARE(window->toolbar_item(key)->is_active(), key_of.value(expected.at(i)) == key);
        }

        // Closing a moved tab removes its own page.
        window->close_tab(3);
        QVERIFY(!window->screen_page(MainWindow::QUOTES));
        QCOMPARE(window->page_stack()->indexOf(quotes), -1);
        QCOMPARE(window->page_stack()->widget(0), products);
    }

    void right_pane_hides_and_comes_back()
    {
        auto window = make_window();
        window->setWindowState(Qt::WindowNoState);
        window->resize(1400, 900);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QSplitter *splitter = window->splitter();
        QPushButton *toggle = window->pane_toggle_button();
        const int shown_width = splitter->sizes().at(1);
        QVERIFY(shown_width > 0);
        QCOMPARE(toggle->text(), QStringLiteral("パネルを格納 ▶"));

        toggle->click();
        QCOMPARE(splitter->sizes().at(1), 0);
        QCOMPARE(window->remembered_right_pane_width(), shown_width);
        QCOMPARE(toggle->text(), QStringLiteral("◀ パネルを表示"));
        window->hide_right_pane(); // already hidden: the remembered width stays
        QCOMPARE(window->remembered_right_pane_width(), shown_width);

        toggle->click();
        QCOMPARE(splitter->sizes().at(1), shown_width);
        QCOMPARE(toggle->text(), QStringLiteral("パネルを格納 ▶"));

        // Any change of tab brings a hidden pane back.
        toggle->click();
        window->new_tab(QUrl(QStringLiteral("about:blank")));
        QCOMPARE(splitter->sizes().at(1), shown_width);
    }

    void closing_runs_the_close_hook_once()
    {
        auto window = make_window();
        QList<QWidget *> calls;
        window->set_close_hook([&calls](QWidget *parent) { calls.append(parent); });
        window->show();
        QVERIFY(window->close());
        QCOMPARE(calls, QList<QWidget *>{window.get()});

        // A failing backup never keeps the window open.
        window->set_close_hook([](QWidget *) { throw std::runtime_error("disk full"); });
        window->show();
        QVERIFY(window->close());
        QVERIFY(!window->isVisible());
    }

    void small_screen_starts_maximized()
    {
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        auto window = make_window();
        const bool small = available.width() < 1280 || available.height() < 800;
        QCOMPARE(bool(window->windowState() & Qt::WindowMaximized), small);
        QCOMPARE(window->size(), QSize(std::min(1280, available.width()), std::min(800, available.height())));
        QCOMPARE(window->windowTitle(), QStringLiteral("Orvane"));
    }

    void typed_address_on_start_tab_opens_new_tab()
    {
        auto window = make_window();
        window->address_field()->setText(QStringLiteral("  127.0.0.1:9/nothing  "));
        window->go_to_address();
        QCOMPARE(window->tab_bar()->count(), 2);
        QCOMPARE(window->page_stack()->widget(0), window->start_page_view());
        BrowserView *opened = window->current_browser();
        QVERIFY(opened != window->start_page_view());
        QCOMPARE(opened->url(), QUrl(QStringLiteral("https://127.0.0.1:9/nothing")));

        // On any other tab the same tab navigates.
        window->address_field()->setText(QStringLiteral("about:blank"));
        window->go_to_address();
        QCOMPARE(window->tab_bar()->count(), 2);
    }

    void start_page_message_reaches_window_and_titles_follow_pages()
    {
        QHash<QString, int> renders;
        auto window = make_window_with_screens(renders);
        BrowserView *home = window->start_page_view();
        QSignalSpy loaded(home, &QWebEngineView::loadFinished);
        window->show_start_page();
        QVERIFY(loaded.wait(ENGINE_TIMEOUT_MS));
        QVERIFY(is_app_url(home->url()));
        QVERIFY(window->address_field()->text().isEmpty()); // no address for application screens
        QTRY_COMPARE_WITH_TIMEOUT(window->tab_bar()->tabText(0), QStringLiteral("ホーム"), ENGINE_TIMEOUT_MS);

        home->page()->runJavaScript(QStringLiteral("console.log('velorande:open:products')"));
        QTRY_VERIFY_WITH_TIMEOUT(window->screen_page(MainWindow::PRODUCTS), ENGINE_TIMEOUT_MS);
        QCOMPARE(renders.value(MainWindow::PRODUCTS), 1);
        // The start page opens only its own screens: "sales" is not among them.
        window->set_screen_renderer(MainWindow::SALES, [] { return screen_html(QStringLiteral("sales")); });
        home->page()->runJavaScript(QStringLiteral("console.log('velorande:open:sales')"));

        // The products tab takes its page's title, cut to 16 characters.
        auto *products = qobject_cast<BrowserView *>(window->screen_page(MainWindow::PRODUCTS));
        products->setHtml(screen_html(QStringLiteral("商品マスタ・固定価格の品目とその単価一覧")));
        const int index = window->page_stack()->indexOf(products);
        QTRY_COMPARE_WITH_TIMEOUT(window->tab_bar()->tabText(index),
                                  QStringLiteral("商品マスタ・固定価格の品目とその…"), ENGINE_TIMEOUT_MS);
        QCOMPARE(window->tab_bar()->count(), 2);
        QVERIFY(!window->screen_page(MainWindow::SALES));
    }
};

int main(int argc, char **argv)
{
    orvane::test::Sandbox sandbox;
    orvane::prepare_web_engine();
    QApplication app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_main_window.moc"
