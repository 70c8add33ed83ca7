// Customer, product, settings and shortcut records.
#include "db/database.h"
#include "errors.h"
#include "testutil.h"

#include <QtTest/QTest>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace orvane;

class TestDbMasters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void customers();
    void names_in_reading_order_data();
    void names_in_reading_order();
    void products_data();
    void products();
    void settings_on_new_database();
    void save_settings_writes_the_whole_unit();
    void shortcuts();
};

void TestDbMasters::customers()
{
    test::Sandbox sandbox;
    Customer c;
    c.name = QStringLiteral("株式会社テスト");
    c.furigana = QStringLiteral("カブシキガイシャテスト");
    c.postal_code = QStringLiteral("100-0005");
    c.address = QStringLiteral("東京都千代田区丸の内1-1");
    c.phone = QStringLiteral("03-0000-0000");
    c.fax = QStringLiteral("03-0000-0001");
    c.email = QStringLiteral("info@example.jp");
    c.notes = QStringLiteral("メモ");
    c.default_honorific = QStringLiteral("様");
    c.contact_name = QStringLiteral("佐藤");
    const std::int64_t id = create_customer(c);
    Customer stored = *get_customer(id);
    QCOMPARE(stored.id, id);
    QCOMPARE(stored.name, c.name);
    QCOMPARE(stored.furigana, c.furigana);
    QCOMPARE(stored.postal_code, c.postal_code);
    QCOMPARE(stored.address, c.address);
    QCOMPARE(stored.phone, c.phone);
    QCOMPARE(stored.fax, c.fax);
    QCOMPARE(stored.email, c.email);
    QCOMPARE(stored.notes, c.notes);
    QCOMPARE(stored.default_honorific, c.default_honorific);
    QCOMPARE(stored.contact_name, c.contact_name);
    QCOMPARE(stored.created_at.size(), 19);

    Customer changed;
    changed.name = QStringLiteral("新社名");
    update_customer(id, changed);
    const Customer after = *get_customer(id);
    QCOMPARE(after.name, QStringLiteral("新社名"));
    QCOMPARE(after.fax, QString());
    QCOMPARE(after.default_honorific, QStringLiteral("御中"));
    QCOMPARE(after.created_at, stored.created_at);

    delete_customer(id);
    QVERIFY(!get_customer(id));
    QVERIFY(list_customers().empty());
}

void TestDbMasters::names_in_reading_order_data()
{
    // Names as "name" or "name|furigana", in the order of creation; the order the lists show.
    QTest::addColumn<QStringList>("created");
    QTest::addColumn<QStringList>("customers");
    QTest::addColumn<QStringList>("products");
    const QStringList numbered{"作業費 109", "作業費 10", "作業費 2"};
    QTest::newRow("numbers as numbers") << numbered << QStringList{"作業費 2", "作業費 10", "作業費 109"}
                                        << QStringList{"作業費 2", "作業費 10", "作業費 109"};
    // Hiragana and katakana of one reading sort together, by the reading.
    const QStringList kana{"さとう商店", "サイトウ商店", "あべ商店"};
    QTest::newRow("kana by reading") << kana << QStringList{"あべ商店", "サイトウ商店", "さとう商店"}
                                     << QStringList{"あべ商店", "サイトウ商店", "さとう商店"};
    // A customer's furigana decides where a name in kanji goes: ウエダ, ヤマダ, ワダ, an order
    // that neither code point (上 和 山) nor the kanji's own order (山 上 和) gives. Products
    // have no reading.
    const QStringList furigana{"和田工業|ワダコウギョウ", "山田商事|ヤマダショウジ", "上田電機|ウエダデンキ",
                               "Zeta"};
    QTest::newRow("customers by furigana")
        << furigana << QStringList{"Zeta", "上田電機", "山田商事", "和田工業"} << QStringList{};
}

void TestDbMasters::names_in_reading_order()
{
    QFETCH(QStringList, created);
    QFETCH(QStringList, customers);
    QFETCH(QStringList, products);
    test::Sandbox sandbox;
    for (const QString &entry : created) {
        Customer c;
        c.name = entry.section(QLatin1Char('|'), 0, 0);
        c.furigana = entry.section(QLatin1Char('|'), 1);
        create_customer(c);
        create_product(entry, 1000);
    }
    QStringList customer_names, product_names;
    for (const Customer &c : list_customers())
        customer_names << c.name;
    for (const Product &p : list_products())
        product_names << p.name;
    QCOMPARE(customer_names, customers);
    if (!products.isEmpty())
        QCOMPARE(product_names, products);
}

void TestDbMasters::products_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("stored");
    QTest::newRow("given") << "時間"
                           << "時間";
    QTest::newRow("empty") << ""
                           << "式";
}

void TestDbMasters::products()
{
    QFETCH(QString, unit);
    QFETCH(QString, stored);
    test::Sandbox sandbox;
    const std::int64_t b = create_product(QStringLiteral("設定作業"), 8000, 0, QStringLiteral("1台"), unit);
    const std::int64_t a = create_product(QStringLiteral("出張費"), 5000.5, 1200);
    Product p = *get_product(b);
    QCOMPARE(p.name, QStringLiteral("設定作業"));
    QCOMPARE(p.price, 8000.0);
    QCOMPARE(p.notes, QStringLiteral("1台"));
    QCOMPARE(p.unit, stored);
    QCOMPARE(get_product(a)->unit, QStringLiteral("式"));
    QCOMPARE(get_product(a)->cost, 1200.0);
    QCOMPARE(get_product(a)->tax_class, TaxClass::Standard);

    update_product(a, QStringLiteral("出張費（近距離）"), 3000, 500, QStringLiteral("半日"), unit,
                   TaxClass::Reduced);
    QCOMPARE(get_product(a)->tax_class, TaxClass::Reduced);
    p = *get_product(a);
    QCOMPARE(p.name, QStringLiteral("出張費（近距離）"));
    QCOMPARE(p.price, 3000.0);
    QCOMPARE(p.cost, 500.0);
    QCOMPARE(p.notes, QStringLiteral("半日"));
    QCOMPARE(p.unit, stored);

    const std::vector<Product> all = list_products();
    QCOMPARE(all.size(), std::size_t(2));
    QCOMPARE(all[0].id, a); // 出 (U+51FA) before 設 (U+8A2D)
    delete_product(a);
    QVERIFY(!get_product(a));
    QCOMPARE(list_products().size(), std::size_t(1));
}

void TestDbMasters::settings_on_new_database()
{
    test::Sandbox sandbox;
    const Settings s = get_settings();
    QStringList keys = SETTINGS_FIELDS;
    keys.sort();
    QCOMPARE(s.keys(), keys);
    QCOMPARE(SETTINGS_FIELDS.size(), 22);
    for (const QString &v : s)
        QVERIFY(v.isEmpty());
    QVERIFY(!is_setup_wizard_completed());
    mark_setup_wizard_completed();
    QVERIFY(is_setup_wizard_completed());
}

void TestDbMasters::save_settings_writes_the_whole_unit()
{
    test::Sandbox sandbox;
    Settings full;
    for (const QString &f : SETTINGS_FIELDS)
        full.insert(f, QStringLiteral("v-") + f);
    save_settings(full);
    mark_setup_wizard_completed();
    {
        SQLite::Database db = get_connection();
        db.exec("UPDATE app_settings SET item_columns = '[{\"key\":\"name\",\"label\":\"品名\"}]'");
    }
    Settings stored = get_settings();
    for (const QString &f : SETTINGS_FIELDS)
        QCOMPARE(stored.value(f), QStringLiteral("v-") + f);
    // Every column is in the stored row's map, the flag and column layout included.
    QCOMPARE(stored.value(QStringLiteral("setup_wizard_completed")), QStringLiteral("1"));
    QVERIFY(stored.contains(QStringLiteral("item_columns")));

    Settings company;
    company.insert(QStringLiteral("company_name"), QStringLiteral("株式会社オルヴァン"));
    company.insert(QStringLiteral("unknown_key"), QStringLiteral("ignored"));
    save_settings(company);
    stored = get_settings();
    QCOMPARE(stored.value(QStringLiteral("company_name")), QStringLiteral("株式会社オルヴァン"));
    for (const QString &f : SETTINGS_FIELDS) {
        if (f != QLatin1String("company_name"))
            QCOMPARE(stored.value(f), QString());
    }
    QVERIFY(!stored.contains(QStringLiteral("unknown_key")));
    QVERIFY(is_setup_wizard_completed());
    QCOMPARE(stored.value(QStringLiteral("item_columns")),
             QStringLiteral("[{\"key\":\"name\",\"label\":\"品名\"}]"));
}

void TestDbMasters::shortcuts()
{
    test::Sandbox sandbox;
    save_shortcut(15, QStringLiteral("最後"), QStringLiteral("https://z.example/"));
    save_shortcut(0, QStringLiteral("最初"), QStringLiteral("https://a.example/"));
    save_shortcut(0, QStringLiteral("置換"), QStringLiteral("https://b.example/"));
    QMap<int, Shortcut> all = list_shortcuts();
    QCOMPARE(all.keys(), QList<int>({0, 15}));
    QCOMPARE(all[0].label, QStringLiteral("置換"));
    QCOMPARE(all[0].url, QStringLiteral("https://b.example/"));
    for (int bad : {-1, SHORTCUT_SLOT_COUNT})
        QVERIFY_THROWS_EXCEPTION(ValueError, save_shortcut(bad, QStringLiteral("x"), QStringLiteral("y")));
    delete_shortcut(15);
    QCOMPARE(list_shortcuts().keys(), QList<int>({0}));
}

QTEST_GUILESS_MAIN(TestDbMasters)
#include "tst_db_masters.moc"
