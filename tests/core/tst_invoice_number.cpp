// Registration numbers: recognising, the check digit, searches, shop naming and which number applies.
#include "db/database.h"
#include "testutil.h"
#include "text/invoice_number.h"

#include <QUrlQuery>
#include <QtTest/QtTest>

using namespace orvane;

namespace {

const QString NUMBER = QStringLiteral("T1234567890123");

Purchase purchase(std::int64_t id, const QString &supplier, const QString &seller = QString())
{
    Purchase p;
    p.id = id;
    p.supplier_name = supplier;
    p.seller_name = seller;
    return p;
}

SalesLine sales_line(std::int64_t item_id, const QString &shop_name, const QString &source_url = QString(),
                     const QString &own_number = QString())
{
    SalesLine line;
    line.item_id = item_id;
    line.shop_name = shop_name;
    line.source_url = source_url;
    line.invoice_number = own_number;
    return line;
}

} // namespace

class TestInvoiceNumber : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void status_line_of_a_form_field()
    {
        QCOMPARE(registration_number_status(QStringLiteral("  ")), QString());
        QCOMPARE(registration_number_status(QStringLiteral("T123")),
                 QStringLiteral("登録番号は「T」＋13桁の数字です。"));
        QCOMPARE(registration_number_status(QStringLiteral("T12345678901234")),
                 QStringLiteral("登録番号は「T」＋13桁の数字です。"));
        const QString passes = registration_number_status(QStringLiteral("ｔ7123-4567-8901-2"));
        QVERIFY2(passes.startsWith(QStringLiteral("T7123456789012　形式OK（法人番号として整合）")),
                 qPrintable(passes));
        const QString fails = registration_number_status(NUMBER);
        QVERIFY2(fails.startsWith(QStringLiteral("T1234567890123　形式OK。個人事業主の番号など")),
                 qPrintable(fails));
    }

    void recognise_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized"); // normalize_registration_number
        QTest::addColumn<QString>("found");      // find_registration_number
        QTest::newRow("hyphens, lower-case t") << QStringLiteral("t1234-5678-9012-3") << NUMBER << NUMBER;
        QTest::newRow("full width") << QStringLiteral("Ｔ１２３４５６７８９０１２３") << NUMBER << NUMBER;
        QTest::newRow("blanks") << QStringLiteral("T 1234 5678 90123") << NUMBER << NUMBER;
        QTest::newRow("ideographic space, dashes")
            << QStringLiteral("ｔ　1234－5678ー9012−3") << NUMBER << NUMBER;
        QTest::newRow("hyphen after T") << QStringLiteral("T-1234567890123") << NUMBER << NUMBER;
        QTest::newRow("in a sentence") << QStringLiteral("登録番号：T1234567890123です") << NUMBER << NUMBER;
        QTest::newRow("first of two") << QStringLiteral("T7123456789012 / T1234567890123")
                                      << QStringLiteral("T7123456789012") << QStringLiteral("T7123456789012");
        QTest::newRow("bare digits") << QStringLiteral("1234567890123") << NUMBER << QString();
        QTest::newRow("bare digits with blanks")
            << QStringLiteral(" 1234 5678-90123 ") << NUMBER << QString();
        QTest::newRow("order number") << QStringLiteral("注文番号 1234567890123") << QString() << QString();
        QTest::newRow("order number, then the number")
            << QStringLiteral("注文番号 1234567890123 登録番号 T7123456789012")
            << QStringLiteral("T7123456789012") << QStringLiteral("T7123456789012");
        QTest::newRow("letter before T") << QStringLiteral("AT1234567890123") << QString() << QString();
        QTest::newRow("digit before T") << QStringLiteral("5T1234567890123") << QString() << QString();
        QTest::newRow("14 digits") << QStringLiteral("T12345678901234") << QString() << QString();
        QTest::newRow("12 digits") << QStringLiteral("T123456789012") << QString() << QString();
        QTest::newRow("two separators") << QStringLiteral("T1234--567890123") << QString() << QString();
        QTest::newRow("separator after last digit") << QStringLiteral("T1234567890123-") << NUMBER << NUMBER;
        QTest::newRow("bare 14 digits") << QStringLiteral("12345678901234") << QString() << QString();
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void recognise()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QFETCH(QString, found);
        QCOMPARE(normalize_registration_number(text), normalized);
        QCOMPARE(find_registration_number(text), found);
    }

    // Both rules return, and find nothing they should not, whatever the text holds.
    void bad_input_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<QString>("found");
        QTest::newRow("100000 T") << QString(100000, u'T') << QString() << QString();
        QTest::newRow("100000 digits") << QString(100000, u'1') << QString() << QString();
        QTest::newRow("T and 100000 digits") << u'T' + QString(100000, u'1') << QString() << QString();
        QTest::newRow("100000 characters, number at the end")
            << QStringLiteral("T1-").repeated(33333) + QStringLiteral(" T1234567890123") << NUMBER << NUMBER;
        QTest::newRow("control characters")
            << QStringLiteral("\x01T\x02") + QStringLiteral("1234567890123\x7F") << QString() << QString();
        QTest::newRow("controls around") << QStringLiteral("\x01\x1BT1234567890123\x7F") << NUMBER << NUMBER;
        QTest::newRow("lone surrogates around") << QChar(0xD800) + NUMBER + QChar(0xDC00) << NUMBER << NUMBER;
        QTest::newRow("lone surrogate inside")
            << QStringLiteral("T123456") + QChar(0xD800) + QStringLiteral("7890123") << QString()
            << QString();
        QTest::newRow("nul") << QChar(0) + NUMBER << NUMBER << NUMBER;
    }
    void bad_input()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QFETCH(QString, found);
        QCOMPARE(normalize_registration_number(text), normalized);
        QCOMPARE(find_registration_number(text), found);
    }

    void check_digit_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("ok");
        QTest::newRow("example") << QStringLiteral("T7123456789012") << true;
        QTest::newRow("wrong check digit") << QStringLiteral("T1123456789012") << false;
        QTest::newRow("without T") << QStringLiteral("7123456789012") << true;
        QTest::newRow("a real corporate number") << QStringLiteral("T7000012050002") << true;
        QTest::newRow("sum divisible by 9") << QStringLiteral("T9000000000009") << true;
        QTest::newRow("12 digits") << QStringLiteral("T712345678901") << false;
        QTest::newRow("not digits") << QStringLiteral("T712345678901X") << false;
        QTest::newRow("full-width digits") << QStringLiteral("T７１２３４５６７８９０１２") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void check_digit()
    {
        QFETCH(QString, number);
        QFETCH(bool, ok);
        QCOMPARE(corporate_check_digit_ok(number), ok);
    }

    void lookup_urls()
    {
        const QUrl detail(nta_detail_url(QStringLiteral("t7123-4567-8901-2")));
        QCOMPARE(detail.scheme(), QStringLiteral("https"));
        QCOMPARE(detail.host(), config::NTA_INVOICE_HOST);
        QCOMPARE(detail.path(), QStringLiteral("/regno-search/detail"));
        QCOMPARE(QUrlQuery(detail).queryItemValue(QStringLiteral("selRegNo")),
                 QStringLiteral("7123456789012"));
        QCOMPARE(nta_detail_url(QStringLiteral("T7123456789012")),
                 NTA_DETAIL_URL + QStringLiteral("?selRegNo=7123456789012"));

        QCOMPARE(nta_detail_url(QStringLiteral("T12345")), NTA_SEARCH_URL);
        QCOMPARE(nta_detail_url(QString()), NTA_SEARCH_URL);
        QCOMPARE(QUrl(NTA_SEARCH_URL).path(), QStringLiteral("/regno-search/"));

        const QString search = google_search_url(QStringLiteral("ABC商店 USB-C ケーブル 1/2"));
        QCOMPARE(search, QStringLiteral("https://www.google.com/search?q=ABC%E5%95%86%E5%BA%97%20USB-C%20"
                                        "%E3%82%B1%E3%83%BC%E3%83%96%E3%83%AB%201/2"));
        QCOMPARE(QUrlQuery(QUrl(search)).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
                 QStringLiteral("ABC商店 USB-C ケーブル 1/2"));
        // Characters that would end the query or start another key stay inside it.
        QCOMPARE(QUrlQuery(QUrl(google_search_url(QStringLiteral("A&B=C#D+E"))))
                     .queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
                 QStringLiteral("A&B=C#D+E"));
    }

    void search_queries_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("item_query");
        QTest::addColumn<QString>("info_query");
        const QString words = QStringLiteral("特定商取引法 インボイス 登録番号");
        // 60 characters with one space at character 40, and with one at character 10.
        const QString late_space = QString(39, u'あ') + u' ' + QString(20, u'い');
        const QString early_space = QString(9, u'あ') + u' ' + QString(50, u'い');
        QTest::newRow("both") << QStringLiteral("  USB   ケーブル\n1m ") << QStringLiteral(" ABC電機 ")
                              << QStringLiteral("ABC電機 USB ケーブル 1m")
                              << QStringLiteral("ABC電機 ") + words;
        QTest::newRow("item only") << QStringLiteral("マウス") << QString() << QStringLiteral("マウス")
                                   << QStringLiteral("マウス ") + words;
        QTest::newRow("shop only") << QString() << QStringLiteral("ABC電機") << QStringLiteral("ABC電機")
                                   << QStringLiteral("ABC電機 ") + words;
        QTest::newRow("neither") << QStringLiteral("  ") << QStringLiteral(" ") << QString() << words;
        QTest::newRow("cut at the late space")
            << late_space << QString() << late_space.left(39) << late_space.left(39) + u' ' + words;
        QTest::newRow("cut hard at 50")
            << early_space << QString() << early_space.left(50) << early_space.left(50) + u' ' + words;
        QTest::newRow("50 characters stay whole")
            << QString(50, u'a') << QString() << QString(50, u'a') << QString(50, u'a') + u' ' + words;
        // 𠮷 is two UTF-16 units and one character.
        const QString yoshi = QStringLiteral("𠮷");
        QTest::newRow("26 × 𠮷 stay whole")
            << yoshi.repeated(26) << QString() << yoshi.repeated(26) << yoshi.repeated(26) + u' ' + words;
        QTest::newRow("51 × 𠮷 cut to 50")
            << yoshi.repeated(51) << QString() << yoshi.repeated(50) << yoshi.repeated(50) + u' ' + words;
        // The space is character 21: in the first half, so the cut stays at 50 characters.
        const QString pairs_then_space = yoshi.repeated(20) + u' ' + QString(40, u'あ');
        QTest::newRow("space early by characters")
            << pairs_then_space << QString() << pairs_then_space.left(20 * 2 + 1 + 29)
            << pairs_then_space.left(20 * 2 + 1 + 29) + u' ' + words;
    }
    void search_queries()
    {
        QFETCH(QString, item);
        QFETCH(QString, shop);
        QFETCH(QString, item_query);
        QFETCH(QString, info_query);
        QCOMPARE(item_search_query(item, shop), item_query);
        QCOMPARE(shop_info_search_query(shop, item), info_query);
    }

    void shop_naming()
    {
        QCOMPARE(shop_host(QStringLiteral(" https://WWW.Example.co.jp/item/1 ")),
                 QStringLiteral("example.co.jp"));
        QCOMPARE(shop_host(QStringLiteral("http://shop.example.jp:8080")), QStringLiteral("shop.example.jp"));
        QCOMPARE(shop_host(QStringLiteral("https://wwwshop.jp/")), QStringLiteral("wwwshop.jp"));
        QCOMPARE(shop_host(QStringLiteral("ftp://www.example.jp/")), QString());
        QCOMPARE(shop_host(QStringLiteral("Amazonで購入")), QString());
        QCOMPARE(shop_host(QString()), QString());

        QCOMPARE(shop_label(QStringLiteral("Amazon"), QStringLiteral("https://www.amazon.co.jp/dp/1"),
                            QStringLiteral(" ABC商店 ")),
                 QStringLiteral("ABC商店"));
        QCOMPARE(
            shop_label(QStringLiteral(" Amazon "), QStringLiteral("https://a.jp/"), QStringLiteral("  ")),
            QStringLiteral("Amazon"));
        QCOMPARE(shop_label(QString(), QStringLiteral("https://www.a-shop.jp/x")),
                 QStringLiteral("a-shop.jp"));
        QCOMPARE(shop_label(QString()), QString());

        QCOMPARE(purchase_shop(purchase(1, QStringLiteral(" Amazon "), QStringLiteral(" ABC商店 "))),
                 QStringLiteral("ABC商店"));
        QCOMPARE(purchase_shop(purchase(1, QStringLiteral(" Amazon "), QStringLiteral(" "))),
                 QStringLiteral("Amazon"));

        for (const char *shop : {"Amazon.co.jp", "楽天市場", "Yahoo!ショッピング", "メルカリShops", "Qoo10"})
            QVERIFY2(is_marketplace(QString::fromUtf8(shop)), shop);
        for (const char *shop : {"ABC電機", "ヨドバシ", ""})
            QVERIFY2(!is_marketplace(QString::fromUtf8(shop)), shop);
    }

    void which_number_applies()
    {
        QCOMPARE(effective_number(NUMBER, QStringLiteral("T7123456789012")), (EffectiveNumber{NUMBER, true}));
        QCOMPARE(effective_number(QString(), QStringLiteral("T7123456789012")),
                 (EffectiveNumber{QStringLiteral("T7123456789012"), false}));
        QCOMPARE(effective_number(QString(), QString()), (EffectiveNumber{QString(), false}));

        const QString shop_amazon = QStringLiteral("T1000000000001");
        const QString shop_abc = QStringLiteral("T2000000000002");
        const QString per_purchase = QStringLiteral("T3000000000003");
        const QString per_item = QStringLiteral("T4000000000004");
        const InvoiceNumbers numbers(
            {{QStringLiteral("Amazon"), shop_amazon}, {QStringLiteral("ABC商店"), shop_abc}},
            {{10, per_purchase}}, {{100, per_item}});

        // Purchases: own number, else the number of the seller or supplier name.
        QCOMPARE(numbers.for_purchase(purchase(10, QStringLiteral("Amazon"))),
                 (EffectiveNumber{per_purchase, true}));
        QCOMPARE(numbers.for_purchase(purchase(11, QStringLiteral(" Amazon "))),
                 (EffectiveNumber{shop_amazon, false}));
        QCOMPARE(numbers.for_purchase(purchase(11, QStringLiteral("Amazon"), QStringLiteral("ABC商店"))),
                 (EffectiveNumber{shop_abc, false}));
        QCOMPARE(numbers.for_purchase(purchase(11, QStringLiteral("どこか"))), (EffectiveNumber{}));
        QCOMPARE(numbers.for_purchase(purchase(11, QString())), (EffectiveNumber{}));

        // A line sold through a marketplace by another seller: the line's shop counts.
        const Purchase from_amazon = purchase(12, QStringLiteral("Amazon"));
        const SalesLine abc_line = sales_line(200, QStringLiteral("ABC商店"));
        QCOMPARE(numbers.sales_shop(abc_line, &from_amazon), QStringLiteral("ABC商店"));
        QCOMPARE(numbers.for_sales(abc_line, &from_amazon), (EffectiveNumber{shop_abc, false}));
        QCOMPARE(numbers.for_sales(sales_line(100, QStringLiteral("ABC商店")), &from_amazon),
                 (EffectiveNumber{per_item, true}));

        // Without a shop on the line: the matched purchase's shop, else the product page's host.
        const SalesLine bare = sales_line(201, QString(), QStringLiteral("https://www.amazon.co.jp/dp/1"));
        QCOMPARE(numbers.sales_shop(bare, &from_amazon), QStringLiteral("Amazon"));
        QCOMPARE(numbers.for_sales(bare, &from_amazon), (EffectiveNumber{shop_amazon, false}));
        QCOMPARE(numbers.sales_shop(bare), QStringLiteral("amazon.co.jp"));
        QCOMPARE(numbers.for_sales(bare), (EffectiveNumber{}));
        QCOMPARE(numbers.for_sales(sales_line(202, QString())), (EffectiveNumber{}));

        // Own number of a line: the item map, then the line's column, then the matched purchase's own.
        const Purchase numbered = purchase(10, QStringLiteral("Amazon"));
        QCOMPARE(numbers.for_sales(sales_line(100, QString(), QString(), NUMBER), &numbered),
                 (EffectiveNumber{per_item, true}));
        QCOMPARE(numbers.for_sales(sales_line(203, QString(), QString(), NUMBER), &numbered),
                 (EffectiveNumber{NUMBER, true}));
        QCOMPARE(numbers.for_sales(sales_line(203, QString()), &numbered),
                 (EffectiveNumber{per_purchase, true}));
    }

    void numbers_from_the_store()
    {
        test::Sandbox sandbox;
        init_db();
        const std::int64_t quote_id = create_quote(QStringLiteral("山田商事"), QStringLiteral("PC入替"));
        LineItem line;
        line.product_name = QStringLiteral("USBケーブル");
        const std::int64_t item_id = add_quote_item(quote_id, line);
        PurchaseInput input;
        input.source_purchase_id = 77;
        input.item_name = QStringLiteral("USBケーブル");
        input.supplier_name = QStringLiteral("Amazon");
        input.purchase_date = QStringLiteral("2024-05-01");
        upsert_purchase_mirror(input);
        const std::vector<Purchase> purchases = list_all_purchase_mirror();
        QCOMPARE(purchases.size(), size_t(1));

        set_supplier_invoice_number(QStringLiteral(" ABC商店 "), QStringLiteral("T2000000000002"));
        set_purchase_invoice_number(purchases.front().id, QStringLiteral("T3000000000003"));
        set_item_invoice_number(item_id, QStringLiteral("T4000000000004"));

        const InvoiceNumbers numbers = InvoiceNumbers::from_store();
        QCOMPARE(numbers.shop(),
                 (InvoiceNumbers::ShopMap{{QStringLiteral("ABC商店"), QStringLiteral("T2000000000002")}}));
        QCOMPARE(numbers.purchase(),
                 (InvoiceNumbers::IdMap{{purchases.front().id, QStringLiteral("T3000000000003")}}));
        QCOMPARE(numbers.item(), (InvoiceNumbers::IdMap{{item_id, QStringLiteral("T4000000000004")}}));
        QCOMPARE(numbers.for_purchase(purchases.front()),
                 (EffectiveNumber{QStringLiteral("T3000000000003"), true}));
    }
};

QTEST_GUILESS_MAIN(TestInvoiceNumber)
#include "tst_invoice_number.moc"
