// Counting and cutting text by characters: pairs of surrogates stay whole, lone ones count once.
#include "text/text_length.h"

#include <QtTest/QtTest>

using namespace orvane;

namespace {

const QString YOSHI = QStringLiteral("𠮷"); // outside the BMP: two UTF-16 units
const QChar HIGH(char16_t(0xD842));
const QChar LOW(char16_t(0xDFB7));

} // namespace

class TestTextLength : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void counting_and_cutting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");

        QTest::newRow("empty") << QString() << 3 << 0 << QString() << QString();
        QTest::newRow("BMP only") << QStringLiteral("見積書テスト") << 3 << 6 << QStringLiteral("見積書")
                                  << QStringLiteral("テスト");
        QTest::newRow("shorter than n")
            << QStringLiteral("ab") << 5 << 2 << QStringLiteral("ab") << QStringLiteral("ab");
        QTest::newRow("n is zero") << QStringLiteral("ab") << 0 << 2 << QString() << QString();
        QTest::newRow("26 pairs, cut to 25")
            << YOSHI.repeated(26) << 25 << 26 << YOSHI.repeated(25) << YOSHI.repeated(25);
        QTest::newRow("pair at the cut")
            << QStringLiteral("a𠮷b") << 2 << 3 << QStringLiteral("a𠮷") << QStringLiteral("𠮷b");
        QTest::newRow("emoji among kana")
            << QStringLiteral("あ😀い😀う") << 4 << 5 << QStringLiteral("あ😀い😀") << QStringLiteral("😀い😀う");
        QTest::newRow("lone high surrogate") << QStringLiteral("a") + HIGH + QStringLiteral("b") << 2 << 3
                                             << QStringLiteral("a") + HIGH << HIGH + QStringLiteral("b");
        QTest::newRow("lone low surrogate first") << LOW + YOSHI << 1 << 2 << QString(LOW) << YOSHI;
        QTest::newRow("surrogates in the wrong order")
            << QString(LOW) + HIGH << 1 << 2 << QString(LOW) << QString(HIGH);
        QTest::newRow("high surrogate at the end") << YOSHI + HIGH << 1 << 2 << YOSHI << QString(HIGH);
    }
    void counting_and_cutting()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QCOMPARE(char_count(text), qsizetype(count));
        QCOMPARE(first_chars(text, n), first);
        QCOMPARE(last_chars(text, n), last);
    }

    void stepping()
    {
        const QString text = QStringLiteral("a𠮷b") + LOW + QStringLiteral("c"); // units: a HL b L c
        QCOMPARE(chars_forward(text, 0, 2), qsizetype(3));
        QCOMPARE(chars_forward(text, 1, 1), qsizetype(3));
        QCOMPARE(chars_forward(text, 3, 2), qsizetype(5));
        QCOMPARE(chars_forward(text, 2, 1), qsizetype(3)); // from inside a pair: the half counts alone
        QCOMPARE(chars_forward(text, 0, 100), text.size());
        QCOMPARE(chars_backward(text, 3, 1), qsizetype(1));
        QCOMPARE(chars_backward(text, 5, 2), qsizetype(3));
        QCOMPARE(chars_backward(text, text.size(), 100), qsizetype(0));
        QCOMPARE(chars_backward(text, 2, 1), qsizetype(1)); // to inside a pair: the half counts alone
    }

    void code_points()
    {
        const QString text = QStringLiteral("a𠮷") + HIGH;
        qsizetype pos = 0;
        QCOMPARE(next_code_point(text, pos), U'a');
        QCOMPARE(pos, qsizetype(1));
        QCOMPARE(next_code_point(text, pos), U'\U00020BB7');
        QCOMPARE(pos, qsizetype(3));
        QCOMPARE(next_code_point(text, pos), char32_t(0xD842));
        QCOMPARE(pos, text.size());
    }
};

QTEST_APPLESS_MAIN(TestTextLength)
#include "tst_text_length.moc"
