// Amounts read out of text selected on shop pages.
#include "text/price_extract.h"

#include <QtTest/QtTest>

using namespace orvane;

using Candidates = std::vector<PriceCandidate>;
Q_DECLARE_METATYPE(Candidates)

namespace {

QString describe(const Candidates &list)
{
    QStringList parts;
    for (const PriceCandidate &c : list)
        parts << QStringLiteral("(%1, \"%2\")").arg(c.amount, 0, 'g', 17).arg(c.word);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

PriceCandidate pc(double amount, const QString &word = QString())
{
    return {amount, word};
}

} // namespace

class TestPriceExtract : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void candidates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Candidates>("expected");

        QTest::newRow("incl. and excl. tax")
            << QStringLiteral("税込1,980円 (税抜1,800円)")
            << Candidates{pc(1980, QStringLiteral("税込")), pc(1800, QStringLiteral("税抜"))};
        QTest::newRow("range") << QStringLiteral("2,000円〜3,000円")
                               << Candidates{pc(2000), pc(3000, QStringLiteral("〜"))};
        QTest::newRow("percentage is no amount")
            << QStringLiteral("10%OFF 1,500円") << Candidates{pc(1500, QStringLiteral("%OFF"))};
        QTest::newRow("yen wins over bare numbers")
            << QStringLiteral("ポイント10倍 2,480円") << Candidates{pc(2480, QStringLiteral("倍"))};
        QTest::newRow("date parts dropped")
            << QStringLiteral("2024/01/05 発売 3980")
            << Candidates{pc(5, QStringLiteral("/")), pc(3980, QStringLiteral("発売"))};
        QTest::newRow("full-width yen and digits") << QStringLiteral("￥１，９８０") << Candidates{pc(1980)};
        QTest::newRow("dollar keeps decimals") << QStringLiteral("$25.99") << Candidates{pc(25.99)};
        QTest::newRow("JPY before") << QStringLiteral("JPY 5000")
                                    << Candidates{pc(5000, QStringLiteral("JPY"))};
        QTest::newRow("yen after") << QStringLiteral("5000 yen") << Candidates{pc(5000)};
        QTest::newRow("same value once") << QStringLiteral("1,980円 1,980円") << Candidates{pc(1980)};
        QTest::newRow("no digits") << QStringLiteral("送料無料・在庫あり") << Candidates{};
        QTest::newRow("empty") << QString() << Candidates{};

        QTest::newRow("grouped with decimals")
            << QStringLiteral("価格：1,980.50円") << Candidates{pc(1980.5, QStringLiteral("価格"))};
        QTest::newRow("millions") << QStringLiteral("【特価】1,234,567円")
                                  << Candidates{pc(1234567, QStringLiteral("特価"))};
        QTest::newRow("comma without three digits") << QStringLiteral("12,34") << Candidates{pc(12), pc(34)};
        QTest::newRow("group of four digits is not a group")
            << QStringLiteral("1,2345円") << Candidates{pc(2345)};
        QTest::newRow("four digits before comma")
            << QStringLiteral("1234,567") << Candidates{pc(1234), pc(567)};
        QTest::newRow("full-width percent") << QStringLiteral("５０％ 還元") << Candidates{};
        QTest::newRow("percent after blanks")
            << QStringLiteral("最大 20 % 1000") << Candidates{pc(1000, QStringLiteral("%"))};
        QTest::newRow("割 and パーセント") << QStringLiteral("3割引 5パーセント 2000")
                                           << Candidates{pc(2000, QStringLiteral("パーセント").right(4))};
        QTest::newRow("times dropped")
            << QStringLiteral("10時〜18時 1500") << Candidates{pc(1500, QStringLiteral("時"))};
        QTest::newRow("clock time") << QStringLiteral("10:30 発送") << Candidates{pc(30)};
        QTest::newRow("yen sign after blanks") << QStringLiteral("¥ 1,980") << Candidates{pc(1980)};
        QTest::newRow("backslash as yen sign") << QStringLiteral("\\980 送料 500") << Candidates{pc(980)};
        QTest::newRow("えん") << QStringLiteral("ごひゃく 500えん 20こ")
                              << Candidates{pc(500, QStringLiteral("ごひゃく"))};
        QTest::newRow("yen must be a word")
            << QStringLiteral("5000yens 300") << Candidates{pc(5000), pc(300, QStringLiteral("yens"))};
        // A Latin word ends before kanji, kana and the long-vowel mark.
        QTest::newRow("yen before kanji")
            << QStringLiteral("送料500円 本体1,980yen税込")
            << Candidates{pc(500, QStringLiteral("送料")), pc(1980, QStringLiteral("本体"))};
        QTest::newRow("yen before kanji, points not a price")
            << QStringLiteral("1,980yen税込 ポイント10倍") << Candidates{pc(1980)};
        QTest::newRow("JPY before kana") << QStringLiteral("3000JPYです 2個") << Candidates{pc(3000)};
        QTest::newRow("yen before the long-vowel mark")
            << QStringLiteral("500yenーセール 3点") << Candidates{pc(500)};
        QTest::newRow("JPY ignoring case")
            << QStringLiteral("価格 3000jpy、送料 200") << Candidates{pc(3000, QStringLiteral("価格"))};
        QTest::newRow("word is the last four characters")
            << QStringLiteral("メーカー希望小売価格 12,800円")
            << Candidates{pc(12800, QStringLiteral("小売価格"))};
        QTest::newRow("brackets removed from word")
            << QStringLiteral("「送料」500円 【税込】1000円")
            << Candidates{pc(500, QStringLiteral("送料")), pc(1000, QStringLiteral("税込"))};
        QTest::newRow("ideographic space")
            << QStringLiteral("税込　１，０００円") << Candidates{pc(1000, QStringLiteral("税込"))};
        // An emoji is one character: the word keeps it whole.
        QTest::newRow("emoji in word")
            << QStringLiteral("🎉セール🎉 1,980円") << Candidates{pc(1980, QStringLiteral("セール🎉"))};
    }
    void candidates()
    {
        QFETCH(QString, text);
        QFETCH(Candidates, expected);
        const Candidates got = price_candidates(text);
        QCOMPARE(describe(got), describe(expected));
        QVERIFY(got == expected);
    }

    // Nothing throws, loops or leaves broken characters behind, whatever the selection holds.
    void bad_input_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Candidates>("expected");
        QString numbers;
        for (int i = 0; i < 20000; ++i)
            numbers += QStringLiteral("%1円 ").arg(i % 100);
        Candidates hundred;
        for (int i = 0; i < 100; ++i)
            hundred.push_back(pc(i));

        QTest::newRow("100000 digits") << QString(100000, u'9') << Candidates{};
        QTest::newRow("100000 digits and a price")
            << QString(100000, u'9') + QStringLiteral(" 500円") << Candidates{pc(500)};
        QTest::newRow("100000 commas and digits")
            << QStringLiteral("1,").repeated(50000) << Candidates{pc(1)};
        QTest::newRow("100000 characters of words") << QString(100000, u'あ') << Candidates{};
        QTest::newRow("many amounts") << numbers << hundred;
        QTest::newRow("control characters") << QStringLiteral("\x01\x02税込\t\r\n500円\x7F\x1B")
                                            << Candidates{pc(500, QStringLiteral("\x01\x02税込"))};
        QTest::newRow("nul") << QStringLiteral("価格") + QChar(0) + QStringLiteral("300円")
                             << Candidates{pc(300, QStringLiteral("価格") + QChar(0))};
        QTest::newRow("lone high surrogate")
            << QChar(0xD800) + QStringLiteral("500円") << Candidates{pc(500, QChar(0xD800))};
        QTest::newRow("lone low surrogate after")
            << QStringLiteral("500円") + QChar(0xDC00) << Candidates{pc(500)};
        QTest::newRow("point without decimals") << QStringLiteral("500.円") << Candidates{pc(500)};
        QTest::newRow("only separators") << QStringLiteral(",.,.¥$\\円") << Candidates{};
    }
    void bad_input()
    {
        QFETCH(QString, text);
        QFETCH(Candidates, expected);
        const Candidates got = price_candidates(text);
        QCOMPARE(describe(got), describe(expected));
        for (const PriceCandidate &c : got)
            QVERIFY(c.word.size() <= 4);
    }
};

QTEST_GUILESS_MAIN(TestPriceExtract)
#include "tst_price_extract.moc"
