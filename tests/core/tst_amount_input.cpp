// Typed amounts: what the number fields of the forms accept and what they refuse.
#include "text/amount_input.h"

#include <QtTest/QtTest>

using namespace orvane;

class TestAmountInput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void accepted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("value");
        const int yen = int(AmountKind::Yen);
        const int rate = int(AmountKind::Rate);
        const int quantity = int(AmountKind::Quantity);
        QTest::newRow("plain") << QStringLiteral("3000") << yen << 3000.0;
        QTest::newRow("thousands comma") << QStringLiteral("3,000") << yen << 3000.0;
        QTest::newRow("two commas") << QStringLiteral("1,234,567") << yen << 1234567.0;
        QTest::newRow("full-width digits") << QStringLiteral("３０００") << yen << 3000.0;
        QTest::newRow("full-width comma and digits") << QStringLiteral("３，０００") << yen << 3000.0;
        QTest::newRow("yen sign") << QStringLiteral("¥3,000") << yen << 3000.0;
        QTest::newRow("full-width yen sign") << QStringLiteral("￥３０００") << yen << 3000.0;
        QTest::newRow("yen sign and blank") << QStringLiteral("¥ 3000") << yen << 3000.0;
        QTest::newRow("trailing 円") << QStringLiteral("3,000円") << yen << 3000.0;
        QTest::newRow("sign and 円") << QStringLiteral("￥1,000円") << yen << 1000.0;
        QTest::newRow("blanks around") << QStringLiteral("　 1000 　") << yen << 1000.0;
        QTest::newRow("decimal") << QStringLiteral("12.5") << yen << 12.5;
        QTest::newRow("full-width decimal point") << QStringLiteral("１２．５") << yen << 12.5;
        QTest::newRow("zero") << QStringLiteral("0") << yen << 0.0;
        QTest::newRow("the largest") << QStringLiteral("999,999,999,999") << yen << 999999999999.0;
        QTest::newRow("rate with percent") << QStringLiteral("20%") << rate << 20.0;
        QTest::newRow("rate full-width percent") << QStringLiteral("２５．５％") << rate << 25.5;
        QTest::newRow("quantity") << QStringLiteral("1,200") << quantity << 1200.0;
    }
    void accepted()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(double, value);
        const AmountInput read = parse_amount_input(text, QStringLiteral("金額"), AmountKind(kind));
        QVERIFY2(read.ok(), qPrintable(read.error));
        QVERIFY(read.value.has_value());
        QCOMPARE(*read.value, value);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("why"); // a part of the message
        const int yen = int(AmountKind::Yen);
        const int rate = int(AmountKind::Rate);
        const int quantity = int(AmountKind::Quantity);
        const QString unreadable = QStringLiteral("数値として読めません");
        const QString outside = QStringLiteral("範囲を超えています");
        QTest::newRow("letters") << QStringLiteral("abc") << yen << unreadable;
        QTest::newRow("number then letters") << QStringLiteral("100abc") << yen << unreadable;
        QTest::newRow("kanji numerals") << QStringLiteral("三千") << yen << unreadable;
        QTest::newRow("misplaced comma") << QStringLiteral("1,00") << yen << unreadable;
        QTest::newRow("comma group of four") << QStringLiteral("1,0000") << yen << unreadable;
        QTest::newRow("two points") << QStringLiteral("1.2.3") << yen << unreadable;
        QTest::newRow("exponent") << QStringLiteral("1e5") << yen << unreadable;
        QTest::newRow("infinity") << QStringLiteral("Infinity") << yen << unreadable;
        QTest::newRow("hex") << QStringLiteral("0x10") << yen << unreadable;
        QTest::newRow("only a yen sign") << QStringLiteral("¥") << yen << unreadable;
        QTest::newRow("円 before") << QStringLiteral("円100") << yen << unreadable;
        QTest::newRow("percent on a price") << QStringLiteral("20%") << yen << unreadable;
        QTest::newRow("yen on a rate") << QStringLiteral("¥20") << rate << unreadable;
        QTest::newRow("yen on a quantity") << QStringLiteral("3円") << quantity << unreadable;
        QTest::newRow("23 digits") << QStringLiteral("12345678901234567890123") << yen << outside;
        QTest::newRow("one over the largest") << QStringLiteral("1,000,000,000,000") << yen << outside;
        QTest::newRow("negative where none allowed") << QStringLiteral("-100") << yen << outside;
        QTest::newRow("full-width minus") << QStringLiteral("－１００") << yen << outside;
    }
    void refused()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, why);
        const AmountInput read = parse_amount_input(text, QStringLiteral("金額(円)"), AmountKind(kind));
        QVERIFY(!read.ok());
        QVERIFY(!read.value.has_value());
        QVERIFY2(read.error.contains(why), qPrintable(read.error));
        // The message names the field and repeats what was typed, so the user sees which one to fix.
        QVERIFY(read.error.contains(QStringLiteral("「金額(円)」")));
        QVERIFY(read.error.contains(text.trimmed()));
    }

    void empty_is_neither_value_nor_error()
    {
        for (const QString &text : {QString(), QStringLiteral("  "), QStringLiteral("　")}) {
            const AmountInput read = parse_amount_input(text, QStringLiteral("原価"));
            QVERIFY(read.ok());
            QVERIFY(!read.value.has_value());
        }
    }

    void range_given_by_the_caller()
    {
        const AmountRange discounts{-1000, 1000};
        QCOMPARE(
            *parse_amount_input(QStringLiteral("-¥500"), QStringLiteral("値引"), AmountKind::Yen, discounts)
                 .value,
            -500.0);
        QCOMPARE(*parse_amount_input(QStringLiteral("－５００円"), QStringLiteral("値引"), AmountKind::Yen,
                                     discounts)
                      .value,
                 -500.0);
        const AmountInput over =
            parse_amount_input(QStringLiteral("1,001"), QStringLiteral("値引"), AmountKind::Yen, discounts);
        QVERIFY(!over.ok());
        QVERIFY2(over.error.contains(QStringLiteral("-1,000円から1,000円まで")), qPrintable(over.error));
        QCOMPARE(*parse_amount_input(QStringLiteral("-0"), QStringLiteral("値引"), AmountKind::Yen, discounts)
                      .value,
                 0.0);
        QVERIFY(!std::signbit(
            *parse_amount_input(QStringLiteral("-0"), QStringLiteral("値引"), AmountKind::Yen, discounts)
                 .value));
    }
};

QTEST_GUILESS_MAIN(TestAmountInput)
#include "tst_amount_input.moc"
