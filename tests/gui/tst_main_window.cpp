// The main window: typed addresses, tab rules and the page stack kept in step, one tab per
// screen, the toolbar underline, the right pane, a start-page message reaching the window, and
// which page actions the window routes.
#include "browser/app_scheme.h"
#include "browser/browser_view.h"
#include "shell/main_window.h"
#include "shell/page_router.h"
#include "quotes/quote_panel.h"
#include "recording_prompts.h"
#include "maintenance/updater.h"
#include "config/restart.h"
#include "screens/app_stylesheet.h"
#include "testutil.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolBar>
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

    // Many tabs beside the quote panel at 1280 px, in the application's own style: page tabs
    // shorten their titles, the home tab stays whole and inside the bar whichever tab is current,
    // the newest tab too.
    void home_tab_keeps_its_width_among_many_data()
    {
        QTest::addColumn<int>("page_tabs");
        QTest::newRow("6 page tabs") << 6;
        QTest::newRow("11 page tabs") << 11;
        QTest::newRow("20 page tabs") << 20;
    }

    void home_tab_keeps_its_width_among_many()
    {
        QFETCH(int, page_tabs);
        qApp->setStyleSheet(build_app_stylesheet());
        auto window = make_window();
        window->setWindowState(Qt::WindowNoState);
        window->resize(1280, 760);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (window->screen()->availableGeometry().width() < 1280)
            QSKIP("the screen is narrower than 1280 px; run under openbox at 1280 x 800");
        QTabBar *tabs = window->tab_bar();
        const int home_width = tabs->tabRect(0).width();
        for (int i = 0; i < page_tabs; ++i)
            window->new_tab(QUrl(QStringLiteral("about:blank")));
        tabs->setTabText(tabs->count() - 1, QStringLiteral("とても長いページの題名がここに入ります"));
        QCoreApplication::processEvents();
        QCOMPARE(tabs->count(), page_tabs + 1);
        const int home = int(window->page_stack()->indexOf(window->start_page_view()));
        // The newest tab is current; then one in the middle, then home itself.
        for (const int current : {tabs->count() - 1, tabs->count() / 2, home}) {
            tabs->setCurrentIndex(current);
            QCoreApplication::processEvents();
            const QRect home_rect = tabs->tabRect(home);
            QVERIFY2(tabs->rect().contains(home_rect),
                     qPrintable(QStringLiteral("home tab %1..%2 outside the bar 0..%3 with tab %4 current")
                                    .arg(home_rect.left())
                                    .arg(home_rect.right())
                                    .arg(tabs->width())
                                    .arg(current)));
            QCOMPARE(home_rect.width(), home_width);
            QVERIFY(tabs->rect().contains(tabs->tabRect(current)));
        }
        QVERIFY(tabs->tabRect(tabs->count() - 1).right() <= tabs->width());
        qApp->setStyleSheet(QString());
    }

    // A window left somewhere opens there again at the next start, to the pixel: its own area and
    // the frame round it. Offscreen there is no frame; the test runs once more under openbox
    // (tst_main_window_openbox), whose title bar is not the one assumed before a window is framed.
    void kept_place_comes_back()
    {
        QRect client;
        QRect frame;
        {
            auto window = make_window();
            window->setWindowState(Qt::WindowNoState);
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            // The window has settled: framed, fitted to the screen, its labels chosen for its width.
            QTest::qWait(3500);
            // Somewhere off the first start's place, as small as the window may become.
            const QRect available = window->screen()->availableGeometry();
            const QRect left_at(available.topLeft() + QPoint(30, 50),
                                window->minimumSizeHint().expandedTo(QSize(900, 600)));
            if (!available.contains(left_at.adjusted(-10, -40, 10, 10)))
                QSKIP("the screen is smaller than the window's kept place; run under openbox at 1280 x 800");
            window->setGeometry(left_at);
            QTRY_COMPARE_WITH_TIMEOUT(window->geometry(), left_at, 5000);
            QTest::qWait(500);
            client = window->geometry();
            frame = window->frameGeometry();
            QCOMPARE(client, left_at);
            window->close();
        }
        qInfo("left at %d,%d %dx%d, frame %d,%d %dx%d", client.x(), client.y(), client.width(),
              client.height(), frame.x(), frame.y(), frame.width(), frame.height());
        auto window = make_window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(3500);
        QCOMPARE(window->geometry(), client);
        QCOMPARE(window->frameGeometry(), frame);
        QVERIFY(!window->isMaximized());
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
        QVERIFY(window->toolbar_item(MainWindow::SALES)->isEnabled());
        QVERIFY(window->toolbar_item(MainWindow::INVENTORY)->isEnabled());
        // Without its screen an entry says that it is coming and does not look clickable; once
        // installed, it is an entry.
        ToolbarItem *sales = window->toolbar_item(MainWindow::SALES);
        window->set_screen_renderer(MainWindow::SALES, {});
        QVERIFY(!sales->isEnabled());
        QVERIFY(sales->toolTip().contains(QStringLiteral("準備中")));
        QCOMPARE(sales->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(window->toolbar_item(MainWindow::QUOTES)->toolTip().isEmpty());
        QCOMPARE(window->toolbar_item(MainWindow::QUOTES)->cursor().shape(), Qt::PointingHandCursor);
        window->set_screen_renderer(MainWindow::SALES, [] { return QStringLiteral("<p>sales</p>"); });
        QVERIFY(sales->isEnabled());
        QVERIFY(sales->toolTip().isEmpty());
        QCOMPARE(sales->cursor().shape(), Qt::PointingHandCursor);
        window->set_screen_renderer(MainWindow::SALES, {});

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
        // Beside the panel the row may show the short label; the full one is the tooltip.
        QCOMPARE(toggle->toolTip(), QStringLiteral("パネルを格納 ▶"));
        QCOMPARE(toggle->text(),
                 window->nav_row_is_compact() ? QStringLiteral("格納 ▶") : QStringLiteral("パネルを格納 ▶"));

        toggle->click();
        QCOMPARE(splitter->sizes().at(1), 0);
        QCOMPARE(window->remembered_right_pane_width(), shown_width);
        QCOMPARE(toggle->toolTip(), QStringLiteral("◀ パネルを表示"));
        window->hide_right_pane(); // already hidden: the remembered width stays
        QCOMPARE(window->remembered_right_pane_width(), shown_width);

        toggle->click();
        QCOMPARE(splitter->sizes().at(1), shown_width);
        QCOMPARE(toggle->toolTip(), QStringLiteral("パネルを格納 ▶"));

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
        // The client area gives way to the title bar, so that the whole frame stays on the screen.
        const QSize wanted(std::min(1280, available.width()), std::min(800, available.height()));
        QVERIFY(window->width() <= wanted.width());
        QVERIFY(window->height() <= wanted.height());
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

        const QString shown = QStringLiteral("https://127.0.0.1:9/nothing");
        QCOMPARE(window->address_field()->text(), shown);

        // The field follows the current tab: application screens show no address.
        window->tab_bar()->setCurrentIndex(0);
        QVERIFY(window->address_field()->text().isEmpty());
        // A tab in the background moving on leaves the field alone.
        QSignalSpy moved(opened, &QWebEngineView::urlChanged);
        opened->setUrl(QUrl(QStringLiteral("https://127.0.0.1:9/elsewhere")));
        QTRY_VERIFY_WITH_TIMEOUT(!moved.isEmpty(), ENGINE_TIMEOUT_MS);
        QVERIFY(window->address_field()->text().isEmpty());
        window->tab_bar()->setCurrentIndex(1);
        QCOMPARE(window->address_field()->text(), QStringLiteral("https://127.0.0.1:9/elsewhere"));

        // On any other tab the same tab navigates.
        window->address_field()->setText(QStringLiteral("about:blank"));
        window->go_to_address();
        QCOMPARE(window->tab_bar()->count(), 2);
    }

    // The window's fixed texts, their order, and the sizes the layout promises.
    // At the default 1280 × 800 with the quote panel shown, the address keeps a readable width:
    // the row's text buttons take their short labels, every one still in the row and whole.
    void address_keeps_a_readable_width_beside_the_panel()
    {
        qApp->setStyleSheet(build_app_stylesheet());
        auto window = make_window();
        window->setWindowState(Qt::WindowNoState);
        window->resize(1280, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->size(), QSize(1280, 800));
        QVERIFY(window->splitter()->sizes().at(1) > 0);
        QLineEdit *address = window->address_field();
        QTRY_VERIFY(window->nav_row_is_compact());
        qInfo("address %d px beside a %d px panel", address->width(), window->splitter()->sizes().at(1));
        QVERIFY(address->width() >= 320);
        QWidget *pane = window->splitter()->widget(0);
        QLayout *nav_row = pane->layout()->itemAt(1)->layout();
        QStringList tooltips;
        for (int i = 0; i < nav_row->count(); ++i) {
            auto *button = qobject_cast<QPushButton *>(nav_row->itemAt(i)->widget());
            if (!button)
                continue;
            QVERIFY(button->isVisible());
            QVERIFY(pane->rect().contains(QRect(button->mapTo(pane, QPoint(0, 0)), button->size())));
            QVERIFY(button->width() >= button->sizeHint().width());
            if (!button->toolTip().isEmpty() && button->objectName() != QLatin1String("iconBtn"))
                tooltips << button->toolTip();
        }
        QCOMPARE(tooltips,
                 (QStringList{QStringLiteral("外部ブラウザ"), QStringLiteral("ショートカットに追加"),
                              QStringLiteral("ファイルを開く"), QStringLiteral("パネルを格納 ▶")}));

        // With the panel put away there is room for the full labels again.
        window->hide_right_pane();
        QTRY_VERIFY(!window->nav_row_is_compact());
        QCOMPARE(window->pane_toggle_button()->text(), QStringLiteral("◀ パネルを表示"));
        QVERIFY(address->width() >= 320);
        window->show_right_pane();
        QTRY_VERIFY(window->nav_row_is_compact());
        QCOMPARE(window->pane_toggle_button()->text(), QStringLiteral("格納 ▶"));
        qApp->setStyleSheet(QString());
    }

    // Lines nobody saved outlive the window: closing keeps the panel's draft, the next start offers
    // it back; taken, it is in the panel again, declined, it is gone.
    void unsaved_draft_is_offered_at_the_next_start_data()
    {
        QTest::addColumn<bool>("take");
        QTest::newRow("restored") << true;
        QTest::newRow("declined") << false;
    }

    void unsaved_draft_is_offered_at_the_next_start()
    {
        QFETCH(bool, take);
        remove_kept_draft();
        auto prompts = std::make_shared<test::RecordingPrompts>();
        {
            MainWindow first(prompts);
            first.set_close_hook({});
            QuotePanel *panel = first.quote_panel();
            panel->set_header(QStringLiteral("山田商事"), QStringLiteral("PC入替"));
            LineItem item;
            item.product_name = QStringLiteral("ノートPC");
            item.sale_price = 98000;
            item.quantity = 2;
            panel->add_item_row(item);
            first.show();
            QVERIFY(first.close());
        }
        QVERIFY(QFile::exists(kept_draft_path()));

        prompts->set_answers({take});
        MainWindow second(prompts);
        second.set_close_hook({});
        second.offer_kept_draft();
        QCOMPARE(prompts->questions.size(), 1);
        QCOMPARE(prompts->questions[0].title, QStringLiteral("下書きの復元"));
        QVERIFY(prompts->questions[0].text.contains(QStringLiteral("山田商事、明細1件")));
        QuotePanel *panel = second.quote_panel();
        if (take) {
            QCOMPARE(panel->get_header().customer_name, QStringLiteral("山田商事"));
            QCOMPARE(panel->get_header().project_name, QStringLiteral("PC入替"));
            QCOMPARE(panel->get_items().size(), std::size_t(1));
            QCOMPARE(panel->get_items()[0].quantity, std::int64_t(2));
            QVERIFY(QFile::exists(kept_draft_path())); // still kept until it is saved
        } else {
            QVERIFY(panel->get_items().empty());
            QVERIFY(panel->get_header().customer_name.isEmpty());
            QVERIFY(!QFile::exists(kept_draft_path()));
        }
        remove_kept_draft();
    }

    // A draft that holds only what is stored is not offered back: the header a save keeps for the
    // next document, or a stored record opened and left as it is. One that differs is.
    void draft_equal_to_what_was_saved_is_not_offered_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("offered");
        QTest::newRow("saved, header kept for the next") << QStringLiteral("saved") << false;
        QTest::newRow("saved, then the subject changed") << QStringLiteral("saved-changed") << true;
        QTest::newRow("stored record opened, unchanged") << QStringLiteral("opened") << false;
        QTest::newRow("stored record opened, a line changed") << QStringLiteral("opened-changed") << true;
    }

    void draft_equal_to_what_was_saved_is_not_offered()
    {
        QFETCH(QString, how);
        QFETCH(bool, offered);
        remove_kept_draft();
        auto prompts = std::make_shared<test::RecordingPrompts>();
        {
            MainWindow first(prompts);
            first.set_close_hook({});
            QuotePanel *panel = first.quote_panel();
            panel->set_header(QStringLiteral("山田商事"), QStringLiteral("PC入替"),
                              QStringLiteral("納期2週間"));
            LineItem item;
            item.product_name = QStringLiteral("ノートPC");
            item.unit_price = 80000;
            item.sale_price = 98000;
            item.quantity = 2;
            panel->add_item_row(item);
            if (how.startsWith(QLatin1String("saved"))) {
                QVERIFY(first.quote_actions()->save_draft());
                QVERIFY(panel->get_items().empty());
                if (how == QLatin1String("saved-changed"))
                    panel->project_edit()->setText(QStringLiteral("PC入替（追加分）"));
            } else {
                const std::optional<SavedDraft> saved = first.quote_actions()->save_draft();
                QVERIFY(saved);
                first.quote_actions()->on_quote_edit_requested(int(saved->quote_id));
                QCOMPARE(panel->get_items().size(), std::size_t(1));
                if (how == QLatin1String("opened-changed")) {
                    std::vector<LineItem> items = panel->get_items();
                    items[0].quantity = 3;
                    panel->set_items(items);
                }
            }
            first.show();
            QVERIFY(first.close());
        }
        prompts->clear();
        MainWindow second(prompts);
        second.set_close_hook({});
        second.offer_kept_draft();
        QCOMPARE(prompts->questions.size(), offered ? 1 : 0);
        if (!offered)
            QVERIFY(!QFile::exists(kept_draft_path()));
        remove_kept_draft();
    }

    void damaged_or_missing_draft_asks_nothing()
    {
        auto prompts = std::make_shared<test::RecordingPrompts>();
        MainWindow window(prompts);
        window.set_close_hook({});
        remove_kept_draft();
        window.offer_kept_draft();
        QFile file(kept_draft_path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\"format\":1,\"items\":[{\"product_name\":");
        file.close();
        window.offer_kept_draft();
        QVERIFY(prompts->questions.isEmpty());
        QVERIFY(window.quote_panel()->get_items().empty());
        remove_kept_draft();
    }

    void toolbar_and_rows_show_their_entries()
    {
        auto window = make_window();
        // Wide enough for the navigation row's full labels (a narrower window opens with the short
        // ones).
        window->setWindowState(Qt::WindowNoState);
        window->resize(1600, 800);
        window->show();
        QTRY_VERIFY(!window->nav_row_is_compact());
        QToolBar *toolbar = window->toolbar();
        QCOMPARE(toolbar->windowTitle(), QStringLiteral("操作"));
        QStringList seen;
        for (QAction *action : toolbar->actions()) {
            if (action->isSeparator()) {
                seen << QStringLiteral("|");
            } else if (const QMenu *menu = action->menu()) {
                QStringList entries;
                for (const QAction *entry : menu->actions())
                    entries << (entry->isSeparator() ? QStringLiteral("-") : entry->text());
                seen << action->text() + QLatin1Char('{') + entries.join(QLatin1Char(',')) + QLatin1Char('}');
            } else if (const auto *item = qobject_cast<ToolbarItem *>(toolbar->widgetForAction(action))) {
                const auto *badge = item->findChild<QLabel *>(QStringLiteral("toolbarBadge"));
                seen << item->label()->text() + (badge ? QLatin1Char('+') + badge->text() : QString());
            } else if (const auto *label = qobject_cast<QLabel *>(toolbar->widgetForAction(action))) {
                QCOMPARE(label->objectName(), QStringLiteral("toolbarSectionLabel"));
                seen << QLatin1Char('[') + label->text() + QLatin1Char(']');
            } else {
                QCOMPARE(toolbar->widgetForAction(action)->sizePolicy().horizontalPolicy(),
                         QSizePolicy::Expanding);
                seen << QStringLiteral("~");
            }
        }
        const QStringList expected_toolbar = {
            QStringLiteral("[書類]"),
            QStringLiteral("見積一覧"),
            QStringLiteral("請求書一覧"),
            QStringLiteral("入金管理"),
            QStringLiteral("売上表+プラス"),
            QStringLiteral("在庫+プラス"),
            QStringLiteral("電子取引の保存"),
            QStringLiteral("会計CSV一括出力+プラス"),
            QStringLiteral("|"),
            QStringLiteral("[マスタ]"),
            QStringLiteral("顧客管理"),
            QStringLiteral("商品マスタ"),
            QStringLiteral("~"),
            QStringLiteral("基本設定"),
            QStringLiteral("その他{初期設定ウィザード,アップデートを確認,-,バックアップ}")};
        QCOMPARE(seen, expected_toolbar);
        ToolbarItem *item = window->toolbar_item(MainWindow::QUOTES);
        QCOMPARE(item->objectName(), QStringLiteral("toolbarItem"));
        QCOMPARE(item->label()->objectName(), QStringLiteral("toolbarItemLabel"));
        QCOMPARE(item->layout()->contentsMargins(), QMargins(12, 7, 12, 7));
        QCOMPARE(item->layout()->spacing(), 6);
        QCOMPARE(item->cursor().shape(), Qt::PointingHandCursor);

        QCOMPARE(window->centralWidget(), window->splitter());
        QWidget *pane = window->splitter()->widget(0);
        QCOMPARE(window->splitter()->widget(1), window->right_pane());
        QCOMPARE(pane->sizePolicy().horizontalStretch(), 1);
        QCOMPARE(window->right_pane()->sizePolicy().horizontalStretch(), 0);
        QLayout *column = pane->layout();
        QCOMPARE(column->contentsMargins(), QMargins());
        QCOMPARE(column->spacing(), 0);
        QLayout *tab_row = column->itemAt(0)->layout();
        QLayout *nav_row = column->itemAt(1)->layout();
        QCOMPARE(tab_row->contentsMargins(), QMargins(4, 4, 4, 0));
        QCOMPARE(tab_row->spacing(), 2);
        QCOMPARE(column->itemAt(2)->widget(), window->page_stack());
        QVERIFY(window->tab_bar()->tabsClosable());
        QVERIFY(window->tab_bar()->isMovable());
        QVERIFY(!window->tab_bar()->expanding());

        // Each row as text, left to right, with the icon buttons' sizes.
        const auto row_of = [](QLayout *row) {
            QStringList texts;
            for (int i = 0; i < row->count(); ++i) {
                QWidget *widget = row->itemAt(i)->widget();
                if (const auto *button = qobject_cast<QPushButton *>(widget)) {
                    texts << button->text();
                    if (button->objectName() == QLatin1String("iconBtn"))
                        texts.last() += QStringLiteral("@%1x%2").arg(button->width()).arg(button->height());
                } else if (qobject_cast<QTabBar *>(widget)) {
                    texts << QStringLiteral("tabs");
                } else if (const auto *edit = qobject_cast<QLineEdit *>(widget)) {
                    texts << QStringLiteral("address:") + edit->placeholderText() +
                                 QStringLiteral("@%1").arg(edit->height());
                }
            }
            return texts;
        };
        QCOMPARE(row_of(tab_row), (QStringList{QStringLiteral("tabs"), QStringLiteral("+@36x34")}));
        QCOMPARE(row_of(nav_row),
                 (QStringList{QStringLiteral("⌂@42x38"), QStringLiteral("←@42x38"), QStringLiteral("→@42x38"),
                              QStringLiteral("⟳@42x38"), QStringLiteral("address:URLを入力してEnter@38"),
                              QStringLiteral("移動"), QStringLiteral("外部ブラウザ"),
                              QStringLiteral("ショートカットに追加"), QStringLiteral("ファイルを開く"),
                              QStringLiteral("パネルを格納 ▶")}));
        QCOMPARE(qobject_cast<QPushButton *>(tab_row->itemAt(1)->widget())->toolTip(),
                 QStringLiteral("新しいタブ (Ctrl+T)"));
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
        products->show_screen(screen_html(QStringLiteral("商品マスタ・固定価格の品目とその単価一覧")));
        const int index = window->page_stack()->indexOf(products);
        QTRY_COMPARE_WITH_TIMEOUT(window->tab_bar()->tabText(index),
                                  QStringLiteral("商品マスタ・固定価格の品目とその…"), ENGINE_TIMEOUT_MS);
        QCOMPARE(window->tab_bar()->count(), 2);
        QVERIFY(!window->screen_page(MainWindow::SALES));
    }

    // Every action of the table has its handler.
    void page_actions_of_built_screens_are_routed()
    {
        auto window = make_window();
        QStringList expected = page_action_names();
        QStringList routed = window->page_router()->routed_actions();
        expected.sort();
        routed.sort();
        QCOMPARE(routed, expected);
    }

    // The update check is the updater's that the window was given; without one it cannot start.
    void update_entry_needs_an_updater()
    {
        auto window = make_window();
        QAction *entry = nullptr;
        for (QAction *action : window->findChildren<QAction *>()) {
            if (action->text() == QStringLiteral("アップデートを確認"))
                entry = action;
        }
        QVERIFY(entry);
        QVERIFY(!entry->isEnabled());
        Updater updater;
        window->set_updater(&updater);
        QVERIFY(entry->isEnabled());
    }

    // Kept last: the restart flag, once set, stays set for the whole process.
    void closing_for_a_restart_skips_the_daily_backup()
    {
        auto window = make_window();
        int calls = 0;
        window->set_close_hook([&calls](QWidget *) { ++calls; });
        // A draft of the data a restore replaces is not kept for the restored data.
        LineItem item;
        item.product_name = QStringLiteral("ノートPC");
        window->quote_panel()->add_item_row(item);
        window->quote_panel()->keep_draft_now();
        QVERIFY(QFile::exists(kept_draft_path()));
        request_restart();
        window->show();
        QVERIFY(window->close());
        QCOMPARE(calls, 0);
        QVERIFY(!QFile::exists(kept_draft_path()));
        QTest::qWait(1000); // past the pause of the automatic write
        QVERIFY(!QFile::exists(kept_draft_path()));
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
