// The product master's save and delete against a real database: refused names, create and update
// with the cleaned fields, the question before deleting, and the page shown afterwards, both with a
// recording screen service and through the window with the page's own buttons in the browser engine.
#include "browser/app_scheme.h"
#include "browser/browser_view.h"
#include "db/database.h"
#include "shell/main_window.h"
#include "masters/product_actions.h"
#include "screens/product_page.h"
#include "recording_prompts.h"
#include "recording_screens.h"
#include "run_script.h"
#include "testutil.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QtTest/QtTest>
#include <memory>

using namespace orvane;
using orvane::test::run_script;

namespace {

constexpr int ENGINE_TIMEOUT_MS = 30'000;

using Message = test::Shown;

class Host : public test::RecordingScreens
{
public:
    // The product pages shown, in order.
    QStringList shown() const { return texts(QStringLiteral("show"), screen_keys::PRODUCTS); }
};

QString form_json(const QJsonValue &id, const QString &name, const QJsonValue &price, const QJsonValue &cost,
                  const QString &unit = QStringLiteral("式"), const QString &notes = {})
{
    const QJsonObject form{{QStringLiteral("id"), id},       {QStringLiteral("name"), name},
                           {QStringLiteral("price"), price}, {QStringLiteral("cost"), cost},
                           {QStringLiteral("unit"), unit},   {QStringLiteral("notes"), notes}};
    return QString::fromUtf8(QJsonDocument(form).toJson(QJsonDocument::Compact));
}

} // namespace

class TestProductActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Sandbox> m_sandbox;
    std::shared_ptr<test::RecordingPrompts> m_prompts = std::make_shared<test::RecordingPrompts>();

    PromptsPtr recording_prompts() { return m_prompts; }

    static const inline Message SAVED{QStringLiteral("保存完了"),
                                      QStringLiteral("商品マスタを保存しました。")};
    static const inline Message DELETE_QUESTION{QStringLiteral("削除確認"),
                                                QStringLiteral("この商品マスタを削除しますか？")};

private Q_SLOTS:
    void init()
    {
        m_prompts = std::make_shared<test::RecordingPrompts>();
        m_sandbox = std::make_unique<test::Sandbox>();
        init_db();
    }
    void cleanup() { m_sandbox.reset(); }

    void empty_name_stores_nothing_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("empty") << form_json(QJsonValue::Null, QString(), 100, 0);
        QTest::newRow("blanks") << form_json(QJsonValue::Null, QStringLiteral(" \u3000 "), 100, 0);
        QTest::newRow("update with blank name") << form_json(1, QStringLiteral("  "), 100, 0);
        QTest::newRow("not json") << QStringLiteral("{name: 出張費");
        QTest::newRow("not an object") << QStringLiteral("[\"出張費\"]");
    }
    void empty_name_stores_nothing()
    {
        QFETCH(QString, json);
        const std::int64_t kept = create_product(QStringLiteral("出張費"), 3000);
        Host host;
        ProductActions actions(host, recording_prompts());
        actions.on_product_save_requested(json);
        QCOMPARE(m_prompts->warnings, (QList<Message>{{QStringLiteral("入力エラー"),
                                                       QStringLiteral("名称を入力してください。")}}));
        QVERIFY(m_prompts->infos.isEmpty());
        QVERIFY(host.shown().isEmpty()); // the page stays as it is
        const std::vector<Product> products = list_products();
        QCOMPARE(products.size(), std::size_t(1));
        QCOMPARE(products[0].id, kept);
        QCOMPARE(products[0].name, QStringLiteral("出張費"));
        QCOMPARE(products[0].price, 3000.0);
    }

    void create_then_update()
    {
        Host host;
        ProductActions actions(host, recording_prompts());
        actions.on_product_save_requested(form_json(QJsonValue::Null, QStringLiteral("  出張費 "), 3000.5,
                                                    QJsonValue::Null, QStringLiteral("  "),
                                                    QStringLiteral(" 遠方は別途 \n")));
        QVERIFY(m_prompts->warnings.isEmpty());
        QCOMPARE(m_prompts->infos, QList<Message>{SAVED});
        std::vector<Product> products = list_products();
        QCOMPARE(products.size(), std::size_t(1));
        const Product created = products[0];
        QCOMPARE(created.name, QStringLiteral("出張費"));
        QCOMPARE(created.price, 3000.5);
        QCOMPARE(created.cost, 0.0);
        QCOMPARE(created.unit, QStringLiteral("式"));
        QCOMPARE(created.notes, QStringLiteral("遠方は別途"));
        QCOMPARE(host.shown(), QStringList{render_product_page_html(created.id)});

        // The same id updates in place; missing amounts are 0.
        actions.on_product_save_requested(
            QStringLiteral("{\"id\": %1, \"name\": \"出張費（近郊）\", \"unit\": \" 回 \"}").arg(created.id));
        products = list_products();
        QCOMPARE(products.size(), std::size_t(1));
        QCOMPARE(products[0].id, created.id);
        QCOMPARE(products[0].name, QStringLiteral("出張費（近郊）"));
        QCOMPARE(products[0].price, 0.0);
        QCOMPARE(products[0].unit, QStringLiteral("回"));
        QCOMPARE(products[0].notes, QString());
        QCOMPARE(products[0].created_at, created.created_at);
        QCOMPARE(m_prompts->infos, (QList<Message>{SAVED, SAVED}));
        QCOMPARE(host.shown().size(), 2);
        QCOMPARE(host.shown().last(), render_product_page_html(created.id));
    }

    void typed_amounts_are_read_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<double>("stored_price");
        QTest::addColumn<double>("stored_cost");
        QTest::newRow("thousands separators") << "3,000"
                                              << "1,000" << 3000.0 << 1000.0;
        QTest::newRow("full-width from the input method") << "３０００"
                                                          << "１，０００" << 3000.0 << 1000.0;
        QTest::newRow("yen sign and 円") << "￥3,000"
                                         << "1000円" << 3000.0 << 1000.0;
        QTest::newRow("empty cost") << "12.5"
                                    << "" << 12.5 << 0.0;
        QTest::newRow("a fixed discount") << "-1,000"
                                          << "0" << -1000.0 << 0.0;
    }
    void typed_amounts_are_read()
    {
        QFETCH(QString, price);
        QFETCH(QString, cost);
        QFETCH(double, stored_price);
        QFETCH(double, stored_cost);
        Host host;
        ProductActions actions(host, recording_prompts());
        actions.on_product_save_requested(form_json(QJsonValue::Null, QStringLiteral("出張費"), price, cost));
        QVERIFY(m_prompts->warnings.isEmpty());
        QCOMPARE(m_prompts->infos, QList<Message>{SAVED});
        const std::vector<Product> products = list_products();
        QCOMPARE(products.size(), std::size_t(1));
        QCOMPARE(products[0].price, stored_price);
        QCOMPARE(products[0].cost, stored_cost);
    }

    void unreadable_amounts_store_nothing_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("field");
        QTest::newRow("letters") << "abc"
                                 << "0"
                                 << "「金額(円)」";
        QTest::newRow("23 digits") << "12345678901234567890123"
                                   << "0"
                                   << "「金額(円)」";
        QTest::newRow("misplaced comma in the cost") << "3000"
                                                     << "1,00"
                                                     << "「原価(円)」";
        QTest::newRow("negative cost") << "3000"
                                       << "-1"
                                       << "「原価(円)」";
    }
    void unreadable_amounts_store_nothing()
    {
        QFETCH(QString, price);
        QFETCH(QString, cost);
        QFETCH(QString, field);
        const std::int64_t kept = create_product(QStringLiteral("出張費"), 3000);
        Host host;
        ProductActions actions(host, recording_prompts());
        actions.on_product_save_requested(
            form_json(qint64(kept), QStringLiteral("出張費（改）"), price, cost));
        QVERIFY(m_prompts->infos.isEmpty());
        QCOMPARE(m_prompts->warnings.size(), 1);
        QCOMPARE(m_prompts->warnings[0].title, QStringLiteral("入力エラー"));
        QVERIFY2(m_prompts->warnings[0].text.contains(field), qPrintable(m_prompts->warnings[0].text));
        QVERIFY(m_prompts->warnings[0].text.contains(QStringLiteral("保存していません")));
        QVERIFY(host.shown().isEmpty());
        const std::vector<Product> products = list_products();
        QCOMPARE(products.size(), std::size_t(1));
        QCOMPARE(products[0].name, QStringLiteral("出張費"));
        QCOMPARE(products[0].price, 3000.0);
    }

    void saving_a_product_deleted_meanwhile_keeps_the_form()
    {
        const std::int64_t gone = create_product(QStringLiteral("旧品"), 100);
        delete_product(gone);
        Host host;
        ProductActions actions(host, recording_prompts());
        actions.on_product_save_requested(
            form_json(qint64(gone), QStringLiteral("設置費"), 8000, 2000, QStringLiteral("台")));
        const std::vector<Product> products = list_products();
        QCOMPARE(products.size(), std::size_t(1));
        QCOMPARE(products[0].name, QStringLiteral("設置費"));
        QCOMPARE(products[0].cost, 2000.0);
        QCOMPARE(m_prompts->infos, QList<Message>{SAVED});
        QCOMPARE(host.shown(), QStringList{render_product_page_html(products[0].id)});
    }

    void delete_asks_first()
    {
        const std::int64_t keep = create_product(QStringLiteral("作業費"), 5000);
        const std::int64_t drop = create_product(QStringLiteral("出張費"), 3000);
        Host host;
        ProductActions actions(host, recording_prompts());

        m_prompts->set_answers({false});
        actions.on_product_delete_requested(int(drop));
        QCOMPARE(m_prompts->questions, QList<Message>{DELETE_QUESTION});
        QCOMPARE(list_products().size(), std::size_t(2));
        QVERIFY(host.shown().isEmpty());

        m_prompts->set_answers({true});
        actions.on_product_delete_requested(int(drop));
        QCOMPARE(m_prompts->questions, (QList<Message>{DELETE_QUESTION, DELETE_QUESTION}));
        const std::vector<Product> products = list_products();
        QCOMPARE(products.size(), std::size_t(1));
        QCOMPARE(products[0].id, keep);
        QCOMPARE(host.shown(), QStringList{render_product_page_html(std::nullopt)});
        QVERIFY(m_prompts->warnings.isEmpty());
    }

    void window_tab_follows_save_and_delete()
    {
        MainWindow window(recording_prompts(), DocumentOutputHooks{});
        window.set_close_hook({});
        QVERIFY(window.has_screen(MainWindow::PRODUCTS));
        QVERIFY(window.toolbar_item(MainWindow::PRODUCTS)->isEnabled());

        window.open_screen(MainWindow::PRODUCTS);
        auto *view = qobject_cast<BrowserView *>(window.screen_page(MainWindow::PRODUCTS));
        QVERIFY(view);
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(ENGINE_TIMEOUT_MS));
        QCOMPARE(
            run_script(view, QStringLiteral("document.querySelector('td.empty').textContent")).toString(),
            QStringLiteral("まだ登録がありません"));

        // The page's own save button, through the bridge to the window. The mark tells the old
        // page from the one rendered afterwards.
        run_script(view, QStringLiteral("window.oldPage = true;"
                                        "document.getElementById('productName').value = '出張費';"
                                        "document.getElementById('productPrice').value = '1,000';"
                                        "document.getElementById('saveBtn').click(); true"));
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts->infos, QList<Message>{SAVED}, ENGINE_TIMEOUT_MS);
        const std::vector<Product> products = list_products();
        QCOMPARE(products.size(), std::size_t(1));
        QCOMPARE(products[0].price, 1000.0);

        // The same tab shows the page again with the new product loaded and its row marked.
        QTRY_VERIFY_WITH_TIMEOUT(run_script(view, QStringLiteral("window.oldPage === undefined")).toBool(),
                                 ENGINE_TIMEOUT_MS);
        QCOMPARE(run_script(view, QStringLiteral("document.getElementById('productName').value")).toString(),
                 QStringLiteral("出張費"));
        QCOMPARE(window.screen_page(MainWindow::PRODUCTS), view);
        QCOMPARE(run_script(view, QStringLiteral("document.getElementById('productPrice').value")).toString(),
                 QStringLiteral("1000"));
        QCOMPARE(run_script(view, QStringLiteral("document.getElementById('product-row-%1').className")
                                      .arg(products[0].id))
                     .toString(),
                 QStringLiteral("product-row active"));

        m_prompts->set_answers({true});
        run_script(view, QStringLiteral(
                             "window.oldPage = true; document.getElementById('deleteBtn').click(); true"));
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts->questions, QList<Message>{DELETE_QUESTION}, ENGINE_TIMEOUT_MS);
        QVERIFY(list_products().empty());
        QTRY_VERIFY_WITH_TIMEOUT(run_script(view, QStringLiteral("window.oldPage === undefined")).toBool(),
                                 ENGINE_TIMEOUT_MS);
        QCOMPARE(
            run_script(view, QStringLiteral("document.querySelectorAll('tr.product-row').length")).toInt(),
            0);
        QCOMPARE(run_script(view, QStringLiteral("document.getElementById('productName').value")).toString(),
                 QString());
        QVERIFY(m_prompts->warnings.isEmpty());
    }
};

int main(int argc, char **argv)
{
    orvane::test::Sandbox sandbox;
    orvane::prepare_web_engine();
    QApplication app(argc, argv);
    TestProductActions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_product_actions.moc"
