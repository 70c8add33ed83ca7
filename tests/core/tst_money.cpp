// The money rules: sale price, display price, tax, totals, allotment, profits, numbers, file names,
// deadlines.
#include "errors.h"
#include "money/money.h"

#include <QRandomGenerator>
#include <QtTest/QtTest>

using namespace orvane;

// QCOMPARE on doubles is fuzzy; money must agree to the last bit.
#define COMPARE_EXACT(actual, expected)                                                                      \
    do {                                                                                                     \
        const double a_ = (actual);                                                                          \
        const double e_ = (expected);                                                                        \
        if (!(a_ == e_))                                                                                     \
            QFAIL(qPrintable(QStringLiteral("%1 != %2").arg(a_, 0, 'g', 17).arg(e_, 0, 'g', 17)));           \
    } while (false)

namespace {

LineItem line(double sale_price, std::int64_t quantity = 1, double cost = 0, bool tax_included = false)
{
    LineItem item;
    item.sale_price = sale_price;
    item.quantity = quantity;
    item.unit_price = cost;
    item.tax_included = tax_included;
    return item;
}

std::vector<LineItem> lines_of(const QList<double> &prices)
{
    std::vector<LineItem> items;
    for (double p : prices)
        items.push_back(line(p));
    return items;
}

TaxRounding mode_of(const QString &text)
{
    return text.isEmpty() ? TaxRounding{} : TaxRounding{text};
}

} // namespace

class TestMoney : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void exact_conversions();
    void sale_price_data();
    void sale_price();
    void display_price_data();
    void display_price();
    void tax_data();
    void tax();
    void tax_refuses_non_numbers();
    void totals_and_profit();
    void totals_ignore_binary_noise();
    void allotment_data();
    void allotment();
    void allotment_adds_up_on_mixed_lines();
    void quote_number_data();
    void quote_number();
    void quote_number_without_date();
    void quote_number_refuses_bad_dates_data();
    void quote_number_refuses_bad_dates();
    void pdf_filename_data();
    void pdf_filename();
    void deadline_data();
    void deadline();
};

void TestMoney::exact_conversions()
{
    QCOMPARE(exact_decimal(0.1), Rational(1, 10));
    QCOMPARE(exact_decimal(-1234.5), Rational(-2469, 2));
    QCOMPARE(exact_decimal(1e22),
             Rational(boost::multiprecision::pow(boost::multiprecision::cpp_int(10), 22)));
    QCOMPARE(exact_decimal(1.5e-7), Rational(15, 100000000));
    // The noise of a double product is kept: it is the value the double stands for.
    QCOMPARE(exact_decimal(0.1 + 0.2),
             Rational(30000000000000004, boost::multiprecision::cpp_int("100000000000000000")));
    QVERIFY_THROWS_EXCEPTION(ValueError, exact_decimal(std::numeric_limits<double>::infinity()));

    // A division of two integers below 2^53 is correctly rounded by the hardware: the exact
    // conversion must agree with it on every pair.
    QRandomGenerator rng(20261006);
    for (int i = 0; i < 20000; ++i) {
        const auto n = static_cast<std::int64_t>(rng.generate64() >> (11 + rng.bounded(40)));
        const auto d = static_cast<std::int64_t>(rng.generate64() >> (11 + rng.bounded(40))) + 1;
        const double expected = static_cast<double>(n) / static_cast<double>(d);
        COMPARE_EXACT(rational_to_double(Rational(n, d)), expected);
        COMPARE_EXACT(rational_to_double(Rational(-n, d)), -expected);
    }
    // Ties between two doubles go to the even one.
    const std::int64_t two53 = std::int64_t{1} << 53;
    COMPARE_EXACT(rational_to_double(Rational(two53 + 1)), static_cast<double>(two53));
    COMPARE_EXACT(rational_to_double(Rational(two53 + 3)), static_cast<double>(two53 + 4));

    COMPARE_EXACT(round_half_even(2.5), 2.0);
    COMPARE_EXACT(round_half_even(3.5), 4.0);
    COMPARE_EXACT(round_half_even(-2.5), -2.0);
    COMPARE_EXACT(round_half_even(-2.5000001), -3.0);
    COMPARE_EXACT(round_half_even(0.49999999999999994), 0.0);
}

void TestMoney::sale_price_data()
{
    QTest::addColumn<double>("cost");
    QTest::addColumn<double>("margin");
    QTest::addColumn<qint64>("unit");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<double>("expected");

    // 100 × 1.1 is 110.00000000000001 and 100 × 1.15 is 114.99999999999999 in doubles.
    QTest::newRow("exact multiple stays, up") << 100.0 << 10.0 << qint64(10) << "up" << 110.0;
    QTest::newRow("exact multiple stays, down") << 200.0 << 15.0 << qint64(10) << "down" << 230.0;
    QTest::newRow("exact multiple stays, down 5") << 100.0 << 15.0 << qint64(5) << "down" << 115.0;
    QTest::newRow("980 up") << 980.0 << 20.0 << qint64(10) << "up" << 1180.0;
    QTest::newRow("980 down") << 980.0 << 20.0 << qint64(10) << "down" << 1170.0;
    QTest::newRow("3000 up 100") << 3000.0 << 15.0 << qint64(100) << "up" << 3500.0;
    QTest::newRow("3000 down 100") << 3000.0 << 15.0 << qint64(100) << "down" << 3400.0;
    QTest::newRow("unit 1 means none") << 1234.0 << 0.0 << qint64(1) << "up" << 1234.0;
    QTest::newRow("unit 0 means none") << 999.0 << 3.3 << qint64(0) << "down" << 1031.97;
    QTest::newRow("margin -100") << 1000.0 << -100.0 << qint64(10) << "up" << 0.0;
    QTest::newRow("negative margin up") << 1000.0 << -15.0 << qint64(100) << "up" << 900.0;
    QTest::newRow("negative margin down") << 1000.0 << -15.0 << qint64(100) << "down" << 800.0;
    QTest::newRow("margin with decimals") << 1234.0 << 12.5 << qint64(1) << "none" << 1388.25;
    // 15.015 and 5.005 are halves in decimal (their doubles lie just below them).
    QTest::newRow("none half to even, up") << 15.0 << 0.1 << qint64(100) << "none" << 15.02;
    QTest::newRow("none half to even, down") << 5.0 << 0.1 << qint64(100) << "none" << 5.0;
    QTest::newRow("unknown mode is none") << 100.0 << 10.0 << qint64(10) << "nearest" << 110.0;
    QTest::newRow("below zero up") << 100.0 << -115.0 << qint64(10) << "up" << -10.0;
    QTest::newRow("below zero down") << 100.0 << -115.0 << qint64(10) << "down" << -20.0;
}

void TestMoney::sale_price()
{
    QFETCH(double, cost);
    QFETCH(double, margin);
    QFETCH(qint64, unit);
    QFETCH(QString, mode);
    QFETCH(double, expected);
    COMPARE_EXACT(calc_sale_price(cost, margin, unit, mode), expected);
}

void TestMoney::display_price_data()
{
    QTest::addColumn<double>("sale_price");
    QTest::addColumn<bool>("tax_included");
    QTest::addColumn<double>("expected");
    QTest::newRow("1100 incl") << 1100.0 << true << 1000.0;
    QTest::newRow("1234 incl") << 1234.0 << true << 1122.0;
    QTest::newRow("115 incl") << 115.0 << true << 105.0;
    QTest::newRow("negative incl") << -1100.0 << true << -1000.0;
    QTest::newRow("excl keeps decimals") << 1388.25 << false << 1388.25;
}

void TestMoney::display_price()
{
    QFETCH(double, sale_price);
    QFETCH(bool, tax_included);
    QFETCH(double, expected);
    COMPARE_EXACT(display_unit_price(line(sale_price, 1, 0, tax_included)), expected);
}

void TestMoney::tax_data()
{
    QTest::addColumn<double>("subtotal");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("25 null") << 25.0 << "" << qint64(2);
    QTest::newRow("35 null") << 35.0 << "" << qint64(4);
    QTest::newRow("1005 null") << 1005.0 << "" << qint64(100);
    QTest::newRow("1015 null") << 1015.0 << "" << qint64(102);
    QTest::newRow("25 round") << 25.0 << "round" << qint64(3);
    QTest::newRow("1005 round") << 1005.0 << "round" << qint64(101);
    QTest::newRow("1005 ceil") << 1005.0 << "ceil" << qint64(101);
    QTest::newRow("1005 floor") << 1005.0 << "floor" << qint64(100);
    QTest::newRow("1000 ceil stays") << 1000.0 << "ceil" << qint64(100);
    QTest::newRow("1001 ceil") << 1001.0 << "ceil" << qint64(101);
    QTest::newRow("1009 floor") << 1009.0 << "floor" << qint64(100);
    QTest::newRow("-25 null") << -25.0 << "" << qint64(-2);
    QTest::newRow("-25 round away from zero") << -25.0 << "round" << qint64(-3);
    QTest::newRow("-25 floor") << -25.0 << "floor" << qint64(-3);
    QTest::newRow("-25 ceil") << -25.0 << "ceil" << qint64(-2);
    QTest::newRow("decimal subtotal ceil") << 1388.25 << "ceil" << qint64(139);
    QTest::newRow("unknown mode is standard") << 25.0 << "bogus" << qint64(2);
    QTest::newRow("zero") << 0.0 << "round" << qint64(0);
}

void TestMoney::tax()
{
    QFETCH(double, subtotal);
    QFETCH(QString, mode);
    QFETCH(qint64, expected);
    QCOMPARE(calc_tax(subtotal, mode_of(mode)), expected);
}

void TestMoney::tax_refuses_non_numbers()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QVERIFY_THROWS_EXCEPTION(ValueError, calc_tax(nan));
    QVERIFY_THROWS_EXCEPTION(ValueError, calc_tax(nan, QStringLiteral("ceil")));
    QVERIFY_THROWS_EXCEPTION(ValueError, calculate_totals({line(std::numeric_limits<double>::infinity())}));
}

void TestMoney::totals_and_profit()
{
    // A tax-included line contributes its display price.
    const Totals incl = calculate_totals({line(1100, 2, 0, true)});
    COMPARE_EXACT(incl.subtotal, 2000.0);
    COMPARE_EXACT(incl.tax, 200.0);
    COMPARE_EXACT(incl.total, 2200.0);

    // The one-line 1005 yen document in the four modes.
    const std::vector<LineItem> one = {line(1005, 1, 800)};
    COMPARE_EXACT(calculate_totals(one).total, 1105.0);
    COMPARE_EXACT(calculate_totals(one, QStringLiteral("round")).total, 1106.0);
    COMPARE_EXACT(calculate_totals(one, QStringLiteral("ceil")).tax, 101.0);
    COMPARE_EXACT(calculate_totals(one, QStringLiteral("floor")).tax, 100.0);

    // Profit is measured on the tax-inclusive total.
    const std::vector<LineItem> items = {line(1180, 2, 980), line(5000, 1, 0), line(-500, 1, 0)};
    const Totals t = calculate_totals(items);
    COMPARE_EXACT(t.subtotal, 6860.0);
    COMPARE_EXACT(t.tax, 686.0);
    COMPARE_EXACT(estimate_gross_profit(items), 7546.0 - 1960.0);
    COMPARE_EXACT(calculate_totals({}).total, 0.0);
}

void TestMoney::totals_ignore_binary_noise()
{
    // In doubles these lines add up to 1005.0000000000001, whose tax would be 101; the invoice, the
    // planner and the ledger all have to see 1005 and 100.
    const std::vector<LineItem> items = lines_of({1000.1, 2.2, 2.7});
    const Totals t = calculate_totals(items);
    COMPARE_EXACT(t.subtotal, 1005.0);
    COMPARE_EXACT(t.tax, 100.0);
    COMPARE_EXACT(t.total, 1105.0);
    std::int64_t shares = 0;
    for (const LineAllotment &a : allocate_line_amounts(items))
        shares += a.tax_share;
    QCOMPARE(shares, std::int64_t{100});

    // Quantity times a decimal price: 0.1 × 3 is 0.30000000000000004 as a double product.
    const std::vector<LineAllotment> a =
        allocate_line_amounts({line(0.1, 3), line(4.7, 1)}, QStringLiteral("round"));
    QCOMPARE(a[0].amount_ex, Rational(3, 10));
    QCOMPARE(a[0].tax_share + a[1].tax_share, std::int64_t{1}); // 5 yen → 0.5 → 1 away from zero
    COMPARE_EXACT(calculate_totals({line(0.1, 3), line(4.7, 1)}).tax, 0.0); // 0.5 → 0 half to even
}

void TestMoney::allotment_data()
{
    QTest::addColumn<QList<double>>("prices");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QList<qint64>>("shares");
    QTest::newRow("even split") << QList<double>{100, 100, 100} << "" << QList<qint64>{10, 10, 10};
    QTest::newRow("no tax") << QList<double>{1, 1, 1} << "" << QList<qint64>{0, 0, 0};
    QTest::newRow("ties in line order") << QList<double>{5, 5, 5} << "ceil" << QList<qint64>{1, 1, 0};
    QTest::newRow("largest remainder first")
        << QList<double>{10, 20, 15} << "round" << QList<qint64>{1, 2, 2};
    QTest::newRow("zero subtotal") << QList<double>{1000, -1000} << "ceil" << QList<qint64>{0, 0};
    QTest::newRow("discount line") << QList<double>{333, 333, 334, -1} << "" << QList<qint64>{33, 33, 34, 0};
    QTest::newRow("negative document") << QList<double>{-15, -10} << "floor" << QList<qint64>{-2, -1};
    QTest::newRow("empty") << QList<double>{} << "" << QList<qint64>{};
    QTest::newRow("decimal ties in line order")
        << QList<double>{2.5, 2.5, 2.5} << "ceil" << QList<qint64>{1, 0, 0};
    QTest::newRow("decimal amounts") << QList<double>{0.1, 0.2, 4.7} << "round" << QList<qint64>{0, 0, 1};
    QTest::newRow("decimal, largest remainder")
        << QList<double>{1000.1, 2.2, 2.7} << "ceil" << QList<qint64>{101, 0, 0};
}

void TestMoney::allotment()
{
    QFETCH(QList<double>, prices);
    QFETCH(QString, mode);
    QFETCH(QList<qint64>, shares);
    const std::vector<LineAllotment> result = allocate_line_amounts(lines_of(prices), mode_of(mode));
    QCOMPARE(result.size(), std::size_t(prices.size()));
    for (qsizetype i = 0; i < prices.size(); ++i) {
        QCOMPARE(result[std::size_t(i)].amount_ex, exact_decimal(prices[i]));
        QCOMPARE(result[std::size_t(i)].tax_share, shares[i]);
    }
}

void TestMoney::allotment_adds_up_on_mixed_lines()
{
    // Random documents of ordinary, tax-included, discount and (in every other document) fractional
    // lines: in every mode the shares add up to the document tax, each share lies within a yen of its
    // exact part, and the line profits add up to the document's gross profit.
    QRandomGenerator rng(42);
    const QList<QString> modes = {QString(), QStringLiteral("round"), QStringLiteral("floor"),
                                  QStringLiteral("ceil")};
    for (int doc = 0; doc < 300; ++doc) {
        std::vector<LineItem> items;
        const int count = 1 + rng.bounded(8);
        for (int i = 0; i < count; ++i) {
            const int kind = rng.bounded(10);
            if (kind == 0)
                items.push_back(line(-double(rng.bounded(1, 3000)), 1));
            else if (kind == 2 && doc % 2 == 0) // quarter yen: not whole, yet exact as doubles
                items.push_back(
                    line(rng.bounded(1, 200000) / 4.0, rng.bounded(1, 6), rng.bounded(0, 100000) / 4.0));
            else
                items.push_back(line(double(rng.bounded(1, 50000)), rng.bounded(1, 6),
                                     double(rng.bounded(0, 40000)), kind == 1));
        }
        for (const QString &m : modes) {
            const TaxRounding mode = mode_of(m);
            const Totals totals = calculate_totals(items, mode);
            const std::vector<LineAllotment> allot = allocate_line_amounts(items, mode);
            Rational subtotal = 0;
            std::int64_t shares = 0;
            for (const LineAllotment &a : allot) {
                subtotal += a.amount_ex;
                shares += a.tax_share;
            }
            COMPARE_EXACT(rational_to_double(subtotal), totals.subtotal);
            COMPARE_EXACT(double(shares), totals.tax);
            if (subtotal != 0) {
                for (const LineAllotment &a : allot) {
                    const Rational ideal = Rational(shares) * a.amount_ex / subtotal;
                    QVERIFY(Rational(a.tax_share) - ideal < 1 && ideal - Rational(a.tax_share) < 1);
                }
            }
            double profit = 0;
            for (double p : allocate_line_profits(items, mode))
                profit += p;
            COMPARE_EXACT(profit, estimate_gross_profit(items, mode));
        }
    }
}

void TestMoney::quote_number_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<qint64>("id"); // -1: none
    QTest::addColumn<QString>("number");
    QTest::addColumn<QDateTime>("when");
    const QDate day(2026, 10, 6);
    QTest::newRow("date") << "2026-10-06" << qint64(12) << "20261006-12" << QDateTime(day, QTime(0, 0));
    QTest::newRow("date-time") << "2026-10-06T09:30:00" << qint64(12) << "20261006-12"
                               << QDateTime(day, QTime(9, 30));
    QTest::newRow("space separator") << "2026-10-06 23:59:59" << qint64(-1) << "20261006-1"
                                     << QDateTime(day, QTime(23, 59, 59));
    QTest::newRow("id 0") << "2026-10-06T10:00" << qint64(0) << "20261006-1" << QDateTime(day, QTime(10, 0));
    QTest::newRow("padded, early year")
        << " 0987-01-02 " << qint64(3) << "09870102-3" << QDateTime(QDate(987, 1, 2), QTime(0, 0));
    QTest::newRow("zone keeps its date") << "2026-10-06T23:30:00+09:00" << qint64(7) << "20261006-7"
                                         << QDateTime(day, QTime(23, 30), QTimeZone(9 * 3600));
    QTest::newRow("fraction, zone without minutes")
        << "2026-10-06T09:30:15,25-05" << qint64(7) << "20261006-7"
        << QDateTime(day, QTime(9, 30, 15, 250), QTimeZone(-5 * 3600));
    QTest::newRow("UTC, blanks around")
        << " 2026-10-06T09:30Z\n"
        << qint64(7) << "20261006-7" << QDateTime(day, QTime(9, 30), QTimeZone::utc());
}

void TestMoney::quote_number()
{
    QFETCH(QString, date);
    QFETCH(qint64, id);
    QFETCH(QString, number);
    QFETCH(QDateTime, when);
    const QuoteNumber n = build_quote_number(date, id < 0 ? std::nullopt : std::optional<std::int64_t>(id));
    QCOMPARE(n.number, number);
    QCOMPARE(n.date, when);
}

void TestMoney::quote_number_without_date()
{
    const QDate before = QDate::currentDate();
    const QuoteNumber n = build_quote_number(QString(), 5);
    const QDate after = QDate::currentDate();
    QVERIFY(n.date.date() == before || n.date.date() == after);
    QCOMPARE(n.number, n.date.date().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("-1"));
}

void TestMoney::quote_number_refuses_bad_dates_data()
{
    QTest::addColumn<QString>("date");
    QTest::newRow("month 13") << "2026-13-01";
    QTest::newRow("30 February") << "2026-02-30";
    QTest::newRow("slashes") << "2026/10/06";
    QTest::newRow("words") << "yesterday";
    QTest::newRow("trailing junk") << "2026-10-06xyz";
    QTest::newRow("hour 25") << "2026-10-06T25:00:00";
    QTest::newRow("hour 24") << "2026-10-06T24:00:00";
    QTest::newRow("separator alone") << "2026-10-06T";
    QTest::newRow("zone without time") << "2026-10-06Z";
    QTest::newRow("zone cut short") << "2026-10-06T10:00+09:0";
    QTest::newRow("zone hour 24") << "2026-10-06T10:00+24:00";
    QTest::newRow("fraction without seconds") << "2026-10-06T10:00.5";
    QTest::newRow("fraction without digits") << "2026-10-06T10:00:00.";
    QTest::newRow("full-width digits") << "２０２６-10-06";
    QTest::newRow("minute 60") << "2026-10-06 09:60:00";
    QTest::newRow("second 60") << "2026-10-06T09:30:60";
    QTest::newRow("other separator") << "2026-10-06_09:30:00";
}

void TestMoney::quote_number_refuses_bad_dates()
{
    QFETCH(QString, date);
    QVERIFY_THROWS_EXCEPTION(ValueError, build_quote_number(date, 3));
}

void TestMoney::pdf_filename_data()
{
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("expected");
    QTest::newRow("both names") << "山田商事"
                                << "PC入替"
                                << "見積書"
                                << ""
                                << "山田商事_PC入替_見積書_20261006-12.pdf";
    QTest::newRow("no names") << ""
                              << ""
                              << "見積書"
                              << ""
                              << "見積書_20261006-12.pdf";
    QTest::newRow("slash between letters") << " A/B "
                                           << ""
                                           << "請求書"
                                           << ""
                                           << "A B_請求書_20261006-12.pdf";
    QTest::newRow("every forbidden character") << "a\\b/c:d*e?f\"g<h>i|j"
                                               << ""
                                               << "納品書"
                                               << ""
                                               << "a b c d e f g h i j_納品書_20261006-12.pdf";
    QTest::newRow("controls and wide spaces") << "山田\u3000\t商事\n本店"
                                              << "x\u0001y"
                                              << "見積書"
                                              << ""
                                              << "山田 商事 本店_x y_見積書_20261006-12.pdf";
    QTest::newRow("dots and spaces at ends") << " ..秘密の件.. "
                                             << "..."
                                             << "見積書"
                                             << ""
                                             << "秘密の件_見積書_20261006-12.pdf";
    QTest::newRow("cut to 30") << QString(35, QLatin1Char('x')) << ""
                               << "見積書"
                               << "" << QString(30, QLatin1Char('x')) + "_見積書_20261006-12.pdf";
    QTest::newRow("cut then strip") << QString(29, QLatin1Char('x')) + " .yz"
                                    << ""
                                    << "見積書"
                                    << "" << QString(29, QLatin1Char('x')) + "_見積書_20261006-12.pdf";
    QString emoji;
    for (int i = 0; i < 31; ++i)
        emoji += QString::fromUtf8("😀");
    QTest::newRow("cut by characters") << emoji << ""
                                       << "見積書"
                                       << "" << emoji.left(60) + "_見積書_20261006-12.pdf";
    QTest::newRow("fax suffix") << "山田商事"
                                << ""
                                << "請求書"
                                << "_FAX送付状付き"
                                << "山田商事_請求書_20261006-12_FAX送付状付き.pdf";
}

void TestMoney::pdf_filename()
{
    QFETCH(QString, customer);
    QFETCH(QString, project);
    QFETCH(QString, label);
    QFETCH(QString, suffix);
    QFETCH(QString, expected);
    QCOMPARE(build_pdf_filename(customer, project, label, QStringLiteral("20261006-12"), suffix), expected);
}

void TestMoney::deadline_data()
{
    QTest::addColumn<QString>("deadline");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("date") << "2026-11-15" << QDate(2026, 11, 15);
    QTest::newRow("first ten characters") << "2026-11-15T10:00:00" << QDate(2026, 11, 15);
    QTest::newRow("empty") << "" << QDate(2026, 11, 5);
    QTest::newRow("month 13") << "2026-13-01" << QDate(2026, 11, 5);
    QTest::newRow("words") << "来月末" << QDate(2026, 11, 5);
    // Month and day in two digits, as every other date reader of the application asks.
    QTest::newRow("one-digit month and day") << "2026-3-5" << QDate(2026, 11, 5);
    QTest::newRow("one-digit day") << "2026-03-5" << QDate(2026, 11, 5);
}

void TestMoney::deadline()
{
    QFETCH(QString, deadline);
    QFETCH(QDate, expected);
    QCOMPARE(resolve_deadline(QDateTime(QDate(2026, 10, 6), QTime(18, 0)), deadline), expected);
}

QTEST_GUILESS_MAIN(TestMoney)
#include "tst_money.moc"
