// The product master page: its rows and escaping, the selected product, and what its buttons send,
// with the page's own script run against a small stand-in for the page's elements.
#include "db/database.h"
#include "screens/product_page.h"
#include "testutil.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest/QtTest>

using namespace orvane;

namespace {

const ThemeChoice DARK{QStringLiteral("dark"), QStringLiteral("100")};
const QString EVIL_NAME = QStringLiteral("出張費</script><script>alert(1)</script>\"'&");

Product product(std::int64_t id, const QString &name, double price, double cost = 0, const QString &unit = {},
                const QString &notes = {})
{
    Product p;
    p.id = id;
    p.name = name;
    p.price = price;
    p.cost = cost;
    p.unit = unit;
    p.notes = notes;
    return p;
}

QString html_unescape(QString s)
{
    s.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    s.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    s.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    s.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return s;
}

// The page's script on a JavaScript engine. Every element with an id in the page becomes an object
// with its value, class and click handler, so that a script looking for an element the page does not
// have gets null, as in the browser.
class PageRun
{
public:
    explicit PageRun(const QString &html)
    {
        m_engine.evaluate(
            QStringLiteral("var messages = []; var console = { log: function (m) { messages.push(m); } };"
                           "var elements = {}; var document = { getElementById: function (id) {"
                           " return elements.hasOwnProperty(id) ? elements[id] : null; } };"));
        static const QRegularExpression tag(QStringLiteral("<(input|textarea|button|tr)\\b([^>]*)>"));
        static const QRegularExpression attr(QStringLiteral("(\\w+)=\"([^\"]*)\""));
        QJSValue elements = m_engine.globalObject().property(QStringLiteral("elements"));
        for (auto it = tag.globalMatch(html); it.hasNext();) {
            QJSValue element = m_engine.newObject();
            element.setProperty(QStringLiteral("value"), QString());
            element.setProperty(QStringLiteral("className"), QString());
            QString id;
            for (auto a = attr.globalMatch(it.next().captured(2)); a.hasNext();) {
                const auto m = a.next();
                const QString value = html_unescape(m.captured(2));
                if (m.captured(1) == QLatin1String("id"))
                    id = value;
                else if (m.captured(1) == QLatin1String("class"))
                    element.setProperty(QStringLiteral("className"), value);
                else if (m.captured(1) == QLatin1String("value") || m.captured(1) == QLatin1String("onclick"))
                    element.setProperty(m.captured(1), value);
            }
            if (!id.isEmpty())
                elements.setProperty(id, element);
        }
        static const QRegularExpression script(QStringLiteral("<script>(.*?)</script>"),
                                               QRegularExpression::DotMatchesEverythingOption);
        const QJSValue result = m_engine.evaluate(script.match(html).captured(1));
        if (result.isError())
            m_error = result.toString();
    }

    QString error() const { return m_error; }
    QJSValue element(const QString &id) { return eval(QStringLiteral("elements[%1]").arg(quoted(id))); }
    QString value(const QString &id) { return element(id).property(QStringLiteral("value")).toString(); }
    QString class_of(const QString &id)
    {
        return element(id).property(QStringLiteral("className")).toString();
    }
    void set_value(const QString &id, const QString &value)
    {
        element(id).setProperty(QStringLiteral("value"), value);
    }
    // Runs the element's own click handler.
    void click(const QString &id)
    {
        const QJSValue result = m_engine.evaluate(element(id).property(QStringLiteral("onclick")).toString());
        if (result.isError())
            m_error = result.toString();
    }
    QStringList messages() { return eval(QStringLiteral("messages")).toVariant().toStringList(); }
    QJSValue eval(const QString &code) { return m_engine.evaluate(code); }

private:
    static QString quoted(const QString &s)
    {
        return QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    }

    QJSEngine m_engine;
    QString m_error;
};

// The one save message's form, or an empty object when the page sent something else.
QJsonObject saved_form(const QStringList &messages)
{
    const QString prefix = QStringLiteral("velorande:product-save:");
    if (messages.size() != 1 || !messages[0].startsWith(prefix))
        return {};
    return QJsonDocument::fromJson(messages[0].mid(prefix.size()).toUtf8()).object();
}

} // namespace

class TestProductPage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rows_are_escaped_and_formatted()
    {
        const std::vector<Product> products = {
            product(7, EVIL_NAME, 12345.5, 0, QStringLiteral("<i>台</i>")),
            product(3, QString(), 1000, 0, QString()),
            product(9, QStringLiteral("設置費"), 0.4, 0, QStringLiteral("件")),
        };
        const QString html = render_product_page_html(products, std::nullopt, DARK);

        // The name cannot close the script element or add markup.
        QCOMPARE(html.count(QStringLiteral("</script>")), 1);
        QCOMPARE(html.count(QStringLiteral("<script>alert")), 1);
        QVERIFY(html.indexOf(QStringLiteral("<script>alert")) > html.indexOf(QStringLiteral("var PRODUCTS")));
        QVERIFY(html.contains(QStringLiteral("<td class=\"name\">") + EVIL_NAME.toHtmlEscaped() +
                              QStringLiteral("</td>")));
        QVERIFY(html.contains(QStringLiteral("12,346円 / &lt;i&gt;台&lt;/i&gt;")));
        QVERIFY(html.contains(
            QStringLiteral("<td class=\"name\">(名称未設定)</td><td class=\"price\">1,000円 / 式")));
        QVERIFY(html.contains(QStringLiteral("<td class=\"price\">0円 / 件")));
        QVERIFY(!html.contains(QStringLiteral("まだ登録がありません")));
        // Rows keep the given order.
        QVERIFY(html.indexOf(QStringLiteral("product-row-7")) <
                html.indexOf(QStringLiteral("product-row-3")));
        QVERIFY(html.indexOf(QStringLiteral("product-row-3")) <
                html.indexOf(QStringLiteral("product-row-9")));

        // The embedded data reaches the script unchanged, and clicking the row loads it.
        PageRun page(html);
        QCOMPARE(page.error(), QString());
        QCOMPARE(page.eval(QStringLiteral("PRODUCTS['7'].name")).toString(), EVIL_NAME);
        QCOMPARE(page.value(QStringLiteral("productUnit")), QStringLiteral("式"));
        page.click(QStringLiteral("product-row-7"));
        QCOMPARE(page.error(), QString());
        QCOMPARE(page.value(QStringLiteral("productName")), EVIL_NAME);
        QCOMPARE(page.value(QStringLiteral("productPrice")), QStringLiteral("12345.5"));
        QCOMPARE(page.value(QStringLiteral("productUnit")), QStringLiteral("<i>台</i>"));
        QCOMPARE(page.class_of(QStringLiteral("product-row-7")), QStringLiteral("product-row active"));
        QCOMPARE(page.class_of(QStringLiteral("product-row-3")), QStringLiteral("product-row"));
    }

    void empty_list()
    {
        const QString html = render_product_page_html({}, std::nullopt, DARK);
        QVERIFY(html.contains(QStringLiteral("<td class=\"empty\" colspan=\"2\">まだ登録がありません</td>")));
        QVERIFY(!html.contains(QStringLiteral("<tr id=\"product-row")));
        QVERIFY(html.contains(get_theme_style_block(QStringLiteral("dark"), QStringLiteral("100"))));
        QVERIFY(html.contains(QStringLiteral("<title>商品マスタ</title>")));
        PageRun page(html);
        QCOMPARE(page.error(), QString());
        QCOMPARE(page.value(QStringLiteral("productName")), QString());
    }

    void selected_product_is_loaded_at_once()
    {
        const std::vector<Product> products = {
            product(4, QStringLiteral("作業費"), 5000, 1200, QStringLiteral("時間"),
                    QStringLiteral("土日は別料金")),
            product(5, QStringLiteral("出張費"), 3000),
        };
        const QString html = render_product_page_html(products, 4, DARK);
        QVERIFY(html.contains(QStringLiteral("<tr id=\"product-row-4\" class=\"product-row active\"")));
        QVERIFY(html.contains(QStringLiteral("<tr id=\"product-row-5\" class=\"product-row\"")));

        PageRun page(html);
        QCOMPARE(page.error(), QString());
        QCOMPARE(page.value(QStringLiteral("productName")), QStringLiteral("作業費"));
        QCOMPARE(page.value(QStringLiteral("productPrice")), QStringLiteral("5000"));
        QCOMPARE(page.value(QStringLiteral("productCost")), QStringLiteral("1200"));
        QCOMPARE(page.value(QStringLiteral("productUnit")), QStringLiteral("時間"));
        QCOMPARE(page.value(QStringLiteral("productNotes")), QStringLiteral("土日は別料金"));

        // A selected id that is no longer in the list leaves the form empty.
        PageRun gone(render_product_page_html(products, 99, DARK));
        QCOMPARE(gone.error(), QString());
        QCOMPARE(gone.value(QStringLiteral("productName")), QString());
        QCOMPARE(gone.class_of(QStringLiteral("product-row-4")), QStringLiteral("product-row"));
    }

    void save_sends_the_form_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("sent_unit");
        // The amounts go to the application as typed; it reads and checks them (the product
        // actions' tests cover that reading).
        QTest::newRow("plain") << "5000"
                               << "1200"
                               << "件"
                               << "件";
        QTest::newRow("thousands comma, full width") << "1,000"
                                                     << "２，５００"
                                                     << "式"
                                                     << "式";
        QTest::newRow("letters sent as they are") << "abc"
                                                  << ""
                                                  << "台"
                                                  << "台";
        QTest::newRow("yen sign and 円") << " ¥12.5円"
                                         << "-300"
                                         << "個"
                                         << "個";
        QTest::newRow("empty unit") << "100"
                                    << "0"
                                    << "  "
                                    << "式";
    }
    void save_sends_the_form()
    {
        QFETCH(QString, price);
        QFETCH(QString, cost);
        QFETCH(QString, unit);
        QFETCH(QString, sent_unit);

        const std::vector<Product> products = {product(12, QStringLiteral("出張費"), 3000)};
        for (const bool existing : {true, false}) {
            PageRun page(render_product_page_html(
                products, existing ? std::optional<std::int64_t>(12) : std::nullopt, DARK));
            page.set_value(QStringLiteral("productName"), QStringLiteral(" 設置 \"費\" "));
            page.set_value(QStringLiteral("productPrice"), price);
            page.set_value(QStringLiteral("productCost"), cost);
            page.set_value(QStringLiteral("productUnit"), unit);
            page.set_value(QStringLiteral("productNotes"), QStringLiteral("a:b\n</script>"));
            page.click(QStringLiteral("saveBtn"));
            QCOMPARE(page.error(), QString());
            const QJsonObject form = saved_form(page.messages());
            QCOMPARE(form.keys(), (QStringList{"cost", "id", "name", "notes", "price", "tax_class", "unit"}));
            QCOMPARE(form.value(QLatin1String("tax_class")).toInt(), 0); // no rate chosen: the standard rate
            const QJsonValue id = form.value(QLatin1String("id"));
            if (existing)
                QVERIFY(id.isDouble() && id.toDouble() == 12);
            else
                QVERIFY(id.isNull());
            QCOMPARE(form.value(QLatin1String("name")).toString(), QStringLiteral(" 設置 \"費\" "));
            QCOMPARE(form.value(QLatin1String("price")).toString(), price);
            QCOMPARE(form.value(QLatin1String("cost")).toString(), cost);
            QCOMPARE(form.value(QLatin1String("unit")).toString(), sent_unit);
            QCOMPARE(form.value(QLatin1String("notes")).toString(), QStringLiteral("a:b\n</script>"));
        }
    }

    void new_forgets_the_current_product()
    {
        PageRun page(render_product_page_html({product(2, QStringLiteral("設置費"), 8000)}, 2, DARK));
        page.click(QStringLiteral("newBtn"));
        QCOMPARE(page.error(), QString());
        QCOMPARE(page.value(QStringLiteral("productName")), QString());
        QCOMPARE(page.value(QStringLiteral("productPrice")), QString());
        QCOMPARE(page.value(QStringLiteral("productUnit")), QStringLiteral("式"));
        QCOMPARE(page.class_of(QStringLiteral("product-row-2")), QStringLiteral("product-row"));
        page.click(QStringLiteral("deleteBtn"));
        QCOMPARE(page.messages(), QStringList());
        page.click(QStringLiteral("saveBtn"));
        QVERIFY(saved_form(page.messages()).value(QLatin1String("id")).isNull());
    }

    void delete_sends_the_current_id()
    {
        const std::vector<Product> products = {product(5, QStringLiteral("出張費"), 3000),
                                               product(8, QStringLiteral("作業費"), 5000)};
        PageRun page(render_product_page_html(products, std::nullopt, DARK));
        QCOMPARE(page.error(), QString());
        // Nothing loaded: nothing is sent.
        page.click(QStringLiteral("deleteBtn"));
        QCOMPARE(page.messages(), QStringList());
        page.click(QStringLiteral("product-row-8"));
        page.click(QStringLiteral("deleteBtn"));
        QCOMPARE(page.error(), QString());
        QCOMPARE(page.messages(), QStringList{QStringLiteral("velorande:product-delete:8")});
    }

    void renders_from_the_database()
    {
        test::Sandbox sandbox;
        init_db();
        save_settings({{QStringLiteral("theme"), QStringLiteral("white")},
                       {QStringLiteral("font_scale"), QStringLiteral("130")}});
        const std::int64_t b = create_product(QStringLiteral("b設置費"), 8000, 0, {}, QStringLiteral("台"));
        create_product(QStringLiteral("a出張費"), 3000);
        const QString html = render_product_page_html(b);
        QVERIFY(html.contains(get_theme_style_block(QStringLiteral("white"), QStringLiteral("130"))));
        QVERIFY(html.indexOf(QStringLiteral("a出張費")) < html.indexOf(QStringLiteral("b設置費")));
        PageRun page(html);
        QCOMPARE(page.error(), QString());
        QCOMPARE(page.value(QStringLiteral("productName")), QStringLiteral("b設置費"));
        QCOMPARE(page.value(QStringLiteral("productUnit")), QStringLiteral("台"));
        QVERIFY(render_product_page_html(std::nullopt, QStringLiteral("default"), QStringLiteral("90"))
                    .contains(get_theme_style_block(QStringLiteral("default"), QStringLiteral("90"))));
    }
};

QTEST_GUILESS_MAIN(TestProductPage)
#include "tst_product_page.moc"
