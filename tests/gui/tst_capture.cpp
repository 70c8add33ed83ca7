// Capture from a shop page into the quote panel with the real browser engine: a page served on
// 127.0.0.1, its text selected by script and sent through the view's context-menu items.
#include "browser/app_scheme.h"
#include "browser/browser_view.h"
#include "db/database.h"
#include "quotes/quote_panel.h"
#include "local_http_server.h"
#include "testutil.h"
#include "widgets/widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEngineProfile>
#include <QtTest/QtTest>
#include <memory>

using namespace orvane;

namespace {

constexpr int ENGINE_TIMEOUT_MS = 30'000;

const QByteArray ITEM_PAGE = QByteArrayLiteral(
    "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\"><title>商品</title></head><body>"
    "<h1 id=\"name\">  USBメモリ 64GB  </h1>"
    "<p id=\"price\">税込1,980円 (税抜1,800円)</p>"
    "<p id=\"shop\">販売: <span id=\"seller\">テスト  ストア</span></p>"
    "</body></html>");
const QByteArray OTHER_PAGE =
    QByteArrayLiteral("<!DOCTYPE html><html><head><meta "
                      "charset=\"utf-8\"><title>他</title></head><body>他のページ</body></html>");

} // namespace

class TestCapture : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_storage;
    QWebEngineProfile *m_profile = nullptr;
    test::LocalHttpServer m_server;

    static bool load(BrowserView *view, const QUrl &url)
    {
        QSignalSpy finished(view, &QWebEngineView::loadFinished);
        view->setUrl(url);
        return finished.wait(ENGINE_TIMEOUT_MS) && finished.last().at(0).toBool();
    }

    // Selects the element's text in the page, as the user would with the mouse, and returns the
    // selection the engine reports.
    static QString select_element(BrowserView *view, const QString &id)
    {
        QString selected;
        bool done = false;
        view->page()->runJavaScript(
            QStringLiteral(
                "(function(){var "
                "r=document.createRange();r.selectNodeContents(document.getElementById('%1'));"
                "var s=window.getSelection();s.removeAllRanges();s.addRange(r);return s.toString();})()")
                .arg(id),
            [&](const QVariant &result) {
                selected = result.toString();
                done = true;
            });
        if (!QTest::qWaitFor([&] { return done; }, ENGINE_TIMEOUT_MS))
            return {};
        return selected;
    }

    // Chooses the context-menu item that sends the selection to the field with this menu suffix.
    static bool send_selection(BrowserView *view, const QString &selection, const QString &suffix)
    {
        QMenu menu;
        ContextTarget target;
        target.selected_text = selection;
        view->populate_context_menu(&menu, target);
        for (QAction *action : menu.actions()) {
            if (action->text().endsWith(suffix)) {
                action->trigger();
                return true;
            }
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        m_server.set_page(QStringLiteral("/item/42"), ITEM_PAGE);
        m_server.set_page(QStringLiteral("/other"), OTHER_PAGE);
        m_profile = create_browser_profile(m_storage.filePath(QStringLiteral("VelorandeBrowser")), this);
        init_db();
        Settings settings = get_settings();
        settings[QStringLiteral("default_margin_rate")] = QStringLiteral("25");
        save_settings(settings);
    }

    void price_with_two_amounts_sets_cost_and_sale_price()
    {
        BrowserView view(m_profile);
        view.resize(800, 600);
        view.show();
        QuotePanel panel;
        panel.round_unit_spin()->setValue(100);
        connect(&view, &BrowserView::send_selection_to_field, &panel, &QuotePanel::set_field);

        const QUrl page = m_server.url(QStringLiteral("/item/42"));
        QVERIFY(load(&view, page));

        const QString name = select_element(&view, QStringLiteral("name"));
        QVERIFY(name.contains(QStringLiteral("USBメモリ 64GB")));
        QVERIFY(send_selection(&view, name, QStringLiteral("を商品名欄へ")));
        QCOMPARE(panel.product_name_edit()->text(), QStringLiteral("USBメモリ 64GB"));

        const QString seller = select_element(&view, QStringLiteral("seller"));
        QVERIFY(send_selection(&view, seller, QStringLiteral("を購入店名欄へ")));
        QCOMPARE(panel.shop_edit()->text(), QStringLiteral("テスト ストア"));

        const QString price = select_element(&view, QStringLiteral("price"));
        QCOMPARE(price, QStringLiteral("税込1,980円 (税抜1,800円)"));
        QStringList offered;
        auto *answer = new QTimer(this);
        answer->setInterval(10);
        connect(answer, &QTimer::timeout, this, [&offered, answer] {
            auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            answer->stop();
            offered = dialog->comboBoxItems();
            auto *combo = dialog->findChild<QComboBox *>();
            combo->setCurrentIndex(combo->findText(QStringLiteral("税抜 1,800円")));
            dialog->accept();
        });
        answer->start();
        QVERIFY(send_selection(&view, price, QStringLiteral("を価格欄へ")));
        answer->deleteLater();

        QCOMPARE(offered, (QStringList{QStringLiteral("税込 1,980円"), QStringLiteral("税抜 1,800円")}));
        QCOMPARE(panel.cost_spin()->value(), 1800.0);
        // 1,800 + 25 % = 2,250, up to the next 100.
        QCOMPARE(panel.sale_spin()->value(), 2300.0);
        QCOMPARE(panel.formula_label()->text(),
                 QStringLiteral(
                     "原価 1,800円 ＋ 原価の25%を上乗せ ＝ 2,250円 → 100円単位で切り上げ → 売価 2,300円"));
        QCOMPARE(panel.source_label()->text(), QStringLiteral("仕入先URL: ") + page.toString());

        // The line keeps the address the text came from, not where the tab is when it is added.
        QVERIFY(load(&view, m_server.url(QStringLiteral("/other"))));
        panel.add_button()->click();
        QCOMPARE(panel.get_items().size(), std::size_t(1));
        const LineItem item = panel.get_items().at(0);
        QCOMPARE(item.source_url, page.toString());
        QCOMPARE(item.unit_price, 1800.0);
        QCOMPARE(item.sale_price, 2300.0);
        QCOMPARE(item.shop_name, QStringLiteral("テスト ストア"));
        QCOMPARE(panel.total_label()->text(), QStringLiteral("合計: 2,300円"));
    }
};

int main(int argc, char **argv)
{
    orvane::test::Sandbox sandbox;
    orvane::prepare_web_engine();
    QApplication app(argc, argv);
    TestCapture test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_capture.moc"
