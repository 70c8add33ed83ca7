// The sales and inventory screens' data: the rows as read from the data store (shops, numbers and
// their "個別" mark, matches, candidates, manual amounts), their JSON with every stored text
// script-safe, the manual-purchase form's values and the validation of what it sends.
#include "db/database.h"
#include "db/purchase_reads.h"
#include "purchase_fixtures.h"
#include "screens/inventory_page.h"
#include "screens/sales_page.h"
#include "testutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest/QtTest>

using namespace orvane;
using namespace orvane::test;

namespace {

const QString MARKUP = QStringLiteral("<b>\"x'&amp;</script>");

QJsonArray rows_of(const QString &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << error.errorString();
    return doc.array();
}

const SalesRow *row_of(const SalesScreenData &data, std::int64_t id)
{
    for (const SalesRow &r : data.rows)
        if (r.item_id == id)
            return &r;
    return nullptr;
}

} // namespace

class TestPurchaseScreens : public QObject
{
    Q_OBJECT
    std::unique_ptr<Sandbox> m_sandbox;

private Q_SLOTS:
    void init()
    {
        m_sandbox = std::make_unique<Sandbox>();
        init_db();
    }
    void cleanup() { m_sandbox.reset(); }

    void sales_rows_from_the_store()
    {
        LineFields matched_fields;
        matched_fields.customer = MARKUP;
        matched_fields.source_url = QStringLiteral("https://www.shop.example/item/1");
        const std::int64_t matched_line = invoice_line(matched_fields);
        const std::int64_t purchase = synced_purchase(1, MARKUP, 9800, QStringLiteral("<i>店</i>"));
        match(purchase, matched_line);

        LineFields labour;
        labour.product = QStringLiteral("設置作業");
        labour.unit_price = 0;
        labour.issued_at = std::nullopt;
        const std::int64_t labour_line = invoice_line(labour);

        LineFields own_shop;
        own_shop.shop_name = QStringLiteral("ABC商店");
        own_shop.quantity = 1200;
        own_shop.unit = QStringLiteral("本");
        const std::int64_t own_shop_line = invoice_line(own_shop);
        match(synced_purchase(2, QStringLiteral("SSD"), 5000, QStringLiteral("Amazon.co.jp")), own_shop_line);
        set_supplier_invoice_number(QStringLiteral("ABC商店"), QStringLiteral("T1111111111111"));

        LineFields per_line;
        per_line.shop_name = QStringLiteral("ABC商店");
        const std::int64_t per_line_id = invoice_line(per_line);
        set_item_invoice_number(per_line_id, QStringLiteral("T2222222222222"));

        SQLite::Database db = get_connection();
        const SalesScreenData data = read_sales_screen_data(db);
        QCOMPARE(data.rows.size(), std::size_t(4));

        const SalesRow *m = row_of(data, matched_line);
        QVERIFY(m);
        QCOMPARE(m->customer_name, MARKUP);
        QCOMPARE(m->matched_purchase_id, std::optional<std::int64_t>(purchase));
        QCOMPARE(m->real_cost, 9800.0);
        QCOMPARE(m->shop, QStringLiteral("<i>店</i>"));
        QVERIFY(m->has_purchase);
        QVERIFY(m->has_source_page);
        QCOMPARE(m->date, QStringLiteral("2026-01-10"));

        const SalesRow *l = row_of(data, labour_line);
        QVERIFY(!l->has_purchase);
        QVERIFY(l->shop.isEmpty());
        QVERIFY(l->number.number.isEmpty());
        QVERIFY(l->date.isEmpty());

        // The line's own shop wins over the matched purchase's supplier; its number is the shop's.
        const SalesRow *o = row_of(data, own_shop_line);
        QCOMPARE(o->shop, QStringLiteral("ABC商店"));
        QCOMPARE(o->number, (EffectiveNumber{QStringLiteral("T1111111111111"), false}));
        QCOMPARE(row_of(data, per_line_id)->number,
                 (EffectiveNumber{QStringLiteral("T2222222222222"), true}));

        const QString json = sales_rows_json(data.rows);
        QVERIFY(!json.contains(u'<')); // safe inside a script element
        const QJsonArray rows = rows_of(json);
        QCOMPARE(rows.size(), 4);
        for (const QJsonValue &v : rows) {
            const QJsonArray r = v.toArray();
            QCOMPARE(r.size(), 18);
            if (r.at(0).toInteger() == matched_line) {
                QCOMPARE(r.at(2).toString(), MARKUP);
                QCOMPARE(r.at(8).toInt(), 1);
                QCOMPARE(r.at(9).toInteger(), purchase);
                QCOMPARE(r.at(10).toInteger(), 9800);
            }
            if (r.at(0).toInteger() == own_shop_line) {
                QCOMPARE(r.at(5).toInteger(), 1200);
                QCOMPARE(r.at(6).toString(), QStringLiteral("本"));
                QCOMPARE(r.at(11).toInteger(), 14400000);
            }
        }
        const QString script = sales_set_data_script(data);
        QVERIFY(script.startsWith(QStringLiteral("if(!window.salesPage)return false;")));
        QVERIFY(script.endsWith(QStringLiteral(",{\"pending\":0});return true;")));
    }

    void line_profit()
    {
        // Sale price plus tax minus cost, times quantity; a tax-inclusive price is final.
        QCOMPARE(estimated_line_profit(1000, false, 800, 2), 600.0);
        QCOMPARE(estimated_line_profit(1100, true, 800, 2), 600.0);
        SalesLine line;
        line.line_profit = 123.5;
        QCOMPARE(calc_line_profit(line), 123.5);
    }

    void shell_carries_no_rows()
    {
        const QString sales =
            render_sales_page_shell(ThemeChoice{QStringLiteral("dark"), QStringLiteral("100")});
        QVERIFY(sales.contains(QStringLiteral("<title>売上明細</title>")));
        QVERIFY(sales.contains(QStringLiteral("請求書化された見積がまだありません")));
        QVERIFY(sales.contains(QStringLiteral("<tbody></tbody>")));
        const QString inventory =
            render_inventory_page_shell(ThemeChoice{QStringLiteral("white"), QStringLiteral("130")});
        QVERIFY(inventory.contains(QStringLiteral("<title>在庫</title>")));
        QVERIFY(inventory.contains(QStringLiteral("⚠ ここに出ている数は「確定した在庫数」ではありません")));
    }

    void inventory_rows_from_the_store()
    {
        const std::int64_t listed = synced_purchase(1, MARKUP, 3300, QStringLiteral("Amazon.co.jp"));
        const std::int64_t with_candidates = synced_purchase(2, QStringLiteral("SSD"), 5000);
        const std::int64_t dismissed = synced_purchase(3, QStringLiteral("HDD"), 7000);
        const std::int64_t manual = add_manual_purchase_mirror(
            QStringLiteral("コーキングガン"), 2, 1100, QStringLiteral("2026-02-01"),
            QStringLiteral(" ホームセンター "), {}, false, 0.1);
        const std::int64_t line_a = invoice_line();
        LineFields b;
        b.customer = QStringLiteral("顧客B");
        b.product = QStringLiteral("<u>SSD</u>");
        const std::int64_t line_b = invoice_line(b);
        for (std::int64_t line : {line_a, line_b})
            add_purchase_match_candidate(with_candidates, line, quote_of(line), QStringLiteral("<u>SSD</u>"),
                                         QStringLiteral("顧客B"), 12345.5, QStringLiteral("2026-01-10"));
        // A dismissed purchase's candidates raise no banner.
        add_purchase_match_candidate(dismissed, line_a, quote_of(line_a), QStringLiteral("x"),
                                     QStringLiteral("y"), 1, QStringLiteral("2026-01-10"));
        set_purchase_mirror_dismissed(dismissed, true);
        set_purchase_invoice_number(listed, QStringLiteral("T3333333333333"));

        SQLite::Database db = get_connection();
        const InventoryScreenData data = read_inventory_screen_data(db);
        QCOMPARE(data.rows.size(), std::size_t(3));
        QCOMPARE(data.dismissed.size(), std::size_t(1));
        QCOMPARE(data.dismissed[0].id, dismissed);
        QCOMPARE(data.dismissed[0].candidate_count, 0);
        QCOMPARE(data.pending_count, 1);
        QCOMPARE(data.candidates.keys(), QList<std::int64_t>{with_candidates});

        const QJsonArray rows = rows_of(inventory_rows_json(data.rows));
        QVERIFY(!inventory_rows_json(data.rows).contains(u'<'));
        bool saw_manual = false, saw_listed = false;
        for (const QJsonValue &v : rows) {
            const QJsonArray r = v.toArray();
            QCOMPARE(r.size(), 15);
            if (r.at(0).toInteger() == manual) {
                saw_manual = true;
                QCOMPARE(r.at(9).toInt(), 1);
                QCOMPARE(r.at(11).toString(), QStringLiteral("2,200"));
                QCOMPARE(r.at(12).toString(), QStringLiteral("2,000"));
                QCOMPARE(r.at(13).toString(), QStringLiteral("200"));
                QCOMPARE(r.at(5).toString(), QStringLiteral("ホームセンター"));
                // The shop differs from the untrimmed supplier name only by blanks: no second name.
                QCOMPARE(r.at(6).toString(), QStringLiteral("ホームセンター"));
            }
            if (r.at(0).toInteger() == listed) {
                saw_listed = true;
                QCOMPARE(r.at(2).toString(), MARKUP);
                QCOMPARE(r.at(7).toString(), QStringLiteral("T3333333333333"));
                QCOMPARE(r.at(8).toInt(), 1);
                QCOMPARE(r.at(9).toInt(), 0);
            }
            if (r.at(0).toInteger() == with_candidates)
                QCOMPARE(r.at(14).toInt(), 2);
        }
        QVERIFY(saw_manual && saw_listed);

        const QString script = inventory_set_data_script(data, true);
        QVERIFY(script.contains(QStringLiteral("\"dismissedOpen\":true")));
        QVERIFY(script.contains(QStringLiteral("顧客B / <u>SSD<\\/u> / 12,346円")));
        QVERIFY(!script.contains(QStringLiteral("</")));
    }

    void unmatched_lines_leave_out_matched_ones()
    {
        const std::int64_t a = invoice_line();
        const std::int64_t b = invoice_line();
        match(synced_purchase(1, QStringLiteral("SSD"), 1000), a);
        const std::vector<SalesLine> lines = list_unmatched_sales_lines();
        QCOMPARE(lines.size(), std::size_t(1));
        QCOMPARE(lines[0].item_id, b);
    }

    void manual_amount_split_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("ex");
        QTest::newRow("10%") << 2200.0 << 0.1 << 2000.0;
        QTest::newRow("8%") << 1080.0 << 0.08 << 1000.0;
        QTest::newRow("half to even") << 16.0 << 0.1 << 15.0;
    }
    void manual_amount_split()
    {
        QFETCH(double, total);
        QFETCH(double, rate);
        QFETCH(double, ex);
        const auto [got_ex, tax] = orvane::manual_amount_split(total, rate);
        QCOMPARE(got_ex, ex);
        QCOMPARE(tax, total - ex);
    }

    void form_values()
    {
        const ManualFormValues empty = new_manual_form(QDate(2026, 3, 4));
        QCOMPARE(empty.quantity, QStringLiteral("1"));
        QCOMPARE(empty.purchase_date, QStringLiteral("2026-03-04"));
        QVERIFY(!empty.mirror_id);

        // Entered as 15 without tax at 10 %: stored 16, and the form opens with 15 again.
        Purchase p;
        p.id = 7;
        p.item_name = MARKUP;
        p.quantity = 0.5;
        p.unit_price = 16;
        p.purchase_date = QStringLiteral("2026-02-01T10:00:00");
        p.source = QStringLiteral("manual");
        p.entered_as_exclusive = true;
        p.tax_rate = 0.1;
        const ManualFormValues v = manual_form_of(p);
        QCOMPARE(v.unit_price, QStringLiteral("15"));
        QCOMPARE(v.quantity, QStringLiteral("0.5"));
        QCOMPARE(v.purchase_date, QStringLiteral("2026-02-01"));
        QCOMPARE(v.mirror_id, std::optional<std::int64_t>(7));

        const QString html =
            render_inventory_form_html(v, ThemeChoice{QStringLiteral("dark"), QStringLiteral("100")});
        QVERIFY(html.contains(QStringLiteral("仕入れを編集")));
        QVERIFY(!html.contains(QStringLiteral("保存して続けて入力")));
        QVERIFY(html.contains(MARKUP.toHtmlEscaped()));
        QVERIFY(!html.contains(MARKUP));
        QVERIFY(html.contains(QStringLiteral("id=\"taxSwitch\" checked")));
        const QString fresh =
            render_inventory_form_html(empty, ThemeChoice{QStringLiteral("dark"), QStringLiteral("100")});
        QVERIFY(fresh.contains(QStringLiteral("仕入れを手動追加")));
        QVERIFY(fresh.contains(QStringLiteral("保存して続けて入力")));
        QVERIFY(fresh.contains(QStringLiteral("<option value=\"0.10\" selected>10%</option>")));

        QCOMPARE(form_number_text(1.0), QStringLiteral("1"));
        QCOMPARE(form_number_text(1100), QStringLiteral("1100"));
        QCOMPARE(form_number_text(2.25), QStringLiteral("2.25"));
    }

    void validation_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("error");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("rate");
        const QString base = QStringLiteral(
            "{\"mirror_id\":null,\"item_name\":\"%1\",\"quantity\":\"%2\",\"unit_price\":\"%3\","
            "\"entered_as_exclusive\":%4,\"tax_rate\":\"%5\",\"purchase_date\":\"%6\","
            "\"supplier_name\":\" 店 \",\"supplier_address\":\"\"}");
        const auto form = [&](const QString &name, const QString &qty, const QString &price, bool exclusive,
                              const QString &rate, const QString &date) {
            return base.arg(name, qty, price, exclusive ? QStringLiteral("true") : QStringLiteral("false"),
                            rate, date);
        };
        const QString d = QStringLiteral("2026-02-01");
        QTest::newRow("inclusive") << form("品", "2", "1100", false, "0.10", d) << QString() << 2.0 << 1100.0
                                   << 0.1;
        QTest::newRow("exclusive 10% halves to even")
            << form("品", "1", "15", true, "0.10", d) << QString() << 1.0 << 16.0 << 0.1;
        QTest::newRow("exclusive 8%")
            << form("品", "1", "1000", true, "0.08", d) << QString() << 1.0 << 1080.0 << 0.08;
        QTest::newRow("tampered rate")
            << form("品", "1", "1000", true, "0.05", d) << QString() << 1.0 << 1100.0 << 0.1;
        QTest::newRow("half a unit, full-width digits")
            << form("品", "０.５", " １１００ ", false, "0.10", d) << QString() << 0.5 << 1100.0 << 0.1;
        QTest::newRow("empty price is 0")
            << form("品", "1", "", false, "0.10", d) << QString() << 1.0 << 0.0 << 0.1;
        const QString name_msg = QStringLiteral("品名を入力してください。");
        const QString qty_msg = QStringLiteral("数量は1以上の数値を入力してください。");
        const QString price_msg = QStringLiteral("単価は0以上の数値を入力してください。");
        const QString date_msg = QStringLiteral("仕入日を入力してください。");
        QTest::newRow("blank name") << form("  ", "1", "1", false, "0.10", d) << name_msg << 0.0 << 0.0
                                    << 0.0;
        QTest::newRow("quantity 0") << form("品", "0", "1", false, "0.10", d) << qty_msg << 0.0 << 0.0 << 0.0;
        QTest::newRow("quantity empty")
            << form("品", "", "1", false, "0.10", d) << qty_msg << 0.0 << 0.0 << 0.0;
        QTest::newRow("quantity text")
            << form("品", "abc", "1", false, "0.10", d) << qty_msg << 0.0 << 0.0 << 0.0;
        QTest::newRow("quantity infinite")
            << form("品", "inf", "1", false, "0.10", d) << qty_msg << 0.0 << 0.0 << 0.0;
        QTest::newRow("price negative")
            << form("品", "1", "-1", false, "0.10", d) << price_msg << 0.0 << 0.0 << 0.0;
        QTest::newRow("price text") << form("品", "1", "千円", false, "0.10", d) << price_msg << 0.0 << 0.0
                                    << 0.0;
        QTest::newRow("no date") << form("品", "1", "1", false, "0.10", " ") << date_msg << 0.0 << 0.0 << 0.0;
        QTest::newRow("not an object") << QStringLiteral("[1,2]") << name_msg << 0.0 << 0.0 << 0.0;
    }
    void validation()
    {
        QFETCH(QString, json);
        QFETCH(QString, error);
        QFETCH(double, quantity);
        QFETCH(double, price);
        QFETCH(double, rate);
        const auto result = validate_manual_purchase_form(json);
        if (!error.isEmpty()) {
            QVERIFY(std::holds_alternative<QString>(result));
            QCOMPARE(std::get<QString>(result), error);
            return;
        }
        QVERIFY(std::holds_alternative<ManualPurchaseInput>(result));
        const ManualPurchaseInput &in = std::get<ManualPurchaseInput>(result);
        QCOMPARE(in.quantity, quantity);
        QCOMPARE(in.unit_price, price);
        QCOMPARE(in.tax_rate, rate);
        QCOMPARE(in.supplier_name, QStringLiteral("店"));
        QVERIFY(!in.mirror_id);
    }
};

QTEST_GUILESS_MAIN(TestPurchaseScreens)
#include "tst_purchase_screens.moc"
