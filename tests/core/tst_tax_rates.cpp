// Tax classes and rates: the rate table by date, the per-rate breakdown of two-rate documents
// against hand computations, the discount split without a stray yen, the per-line allotment by rate.
#include "db/database.h"
#include "errors.h"
#include "money/money.h"
#include "tax/line_allocation.h"
#include "tax/tax_rates.h"
#include "testutil.h"

#include <QtTest/QtTest>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace orvane;

namespace {

LineItem line(double sale_price, TaxClass tax_class, bool tax_included = false, std::int64_t quantity = 1,
              double cost = 0)
{
    LineItem item;
    item.sale_price = sale_price;
    item.quantity = quantity;
    item.unit_price = cost;
    item.tax_included = tax_included;
    item.tax_class = tax_class;
    return item;
}

constexpr TaxClass S = TaxClass::Standard;
constexpr TaxClass R = TaxClass::Reduced;

TaxRounding mode_of(const QString &text)
{
    return text.isEmpty() ? TaxRounding{} : TaxRounding{text};
}

// The invariants every breakdown and allotment must keep, whatever the lines.
void check_adds_up(const std::vector<LineItem> &items, const TaxRounding &mode, const TaxBreakdown &b)
{
    double nets = 0;
    std::int64_t taxes = 0;
    double gross = 0;
    for (const RateAmount &r : b.rates) {
        QCOMPARE(r.gross, r.net + static_cast<double>(r.tax));
        nets += r.net;
        taxes += r.tax;
        gross += r.gross;
    }
    QCOMPARE(nets, b.subtotal);
    QCOMPARE(static_cast<double>(taxes), b.tax);
    QCOMPARE(gross, b.total);
    QCOMPARE(b.subtotal + b.tax, b.total);

    // Per rate, the lines' parts add up to that rate's net and tax.
    const std::vector<LineRateShares> shares = allocate_lines_by_rate(items, mode, RatesInForce{});
    QCOMPARE(shares.size(), items.size());
    for (const RateAmount &r : b.rates) {
        Rational net;
        std::int64_t tax = 0;
        for (const LineRateShares &s : shares) {
            for (const LineRatePart &p : s.parts) {
                if (p.tax_class == r.tax_class) {
                    QCOMPARE(p.rate_percent, r.rate_percent);
                    net += p.net;
                    tax += p.tax;
                }
            }
        }
        QCOMPARE(rational_to_double(net), r.net);
        QCOMPARE(tax, r.tax);
    }
    std::int64_t allotted = 0;
    for (const LineAllotment &a : allocate_line_amounts(items, mode))
        allotted += a.tax_share;
    QCOMPARE(static_cast<double>(allotted), b.tax);
}

} // namespace

class TestTaxRates : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rate_by_date_data();
    void rate_by_date();
    void no_standard_rate_is_an_error();
    void stored_class_values();
    void two_rate_documents_data();
    void two_rate_documents();
    void standard_only_is_the_single_rate_calculation();
    void discount_split_by_rate();
    void reduced_discount_stays_reduced();
    void rates_come_from_the_table();
};

void TestTaxRates::rate_by_date_data()
{
    QTest::addColumn<int>("tax_class");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("expected");

    // The seed, a future change of the reduced rate, and no reduced row at all.
    QTest::newRow("seed standard") << 0 << QDate(2026, 1, 1) << 10;
    QTest::newRow("seed reduced") << 1 << QDate(2026, 1, 1) << 8;
    QTest::newRow("before the table") << 0 << QDate(2015, 4, 1) << 10;
    QTest::newRow("change: day before") << 11 << QDate(2030, 3, 31) << 8;
    QTest::newRow("change: first day") << 11 << QDate(2030, 4, 1) << 5;
    QTest::newRow("change: standard unchanged") << 10 << QDate(2031, 1, 1) << 10;
    QTest::newRow("reduced missing: standard") << 21 << QDate(2026, 1, 1) << 10;
}

void TestTaxRates::rate_by_date()
{
    QFETCH(int, tax_class);
    QFETCH(QDate, date);
    QFETCH(int, expected);
    const QDate start(2019, 10, 1);
    const TaxRates changed({{R, 5, QDate(2030, 4, 1)}, {S, 10, start}, {R, 8, start}});
    const TaxRates standard_only({{S, 10, start}});
    const TaxRates &table = tax_class >= 20 ? standard_only : tax_class >= 10 ? changed : TaxRates::seeded();
    QCOMPARE(table.percent(tax_class % 10 == 1 ? R : S, date), expected);
}

void TestTaxRates::no_standard_rate_is_an_error()
{
    const TaxRates empty;
    QVERIFY_THROWS_EXCEPTION(ValueError, empty.percent(S, QDate(2026, 1, 1)));
    QVERIFY_THROWS_EXCEPTION(ValueError, empty.percent(R, QDate(2026, 1, 1)));
    const TaxRates reduced_only({{R, 8, QDate(2019, 10, 1)}});
    QCOMPARE(reduced_only.percent(R, QDate(2026, 1, 1)), 8);
    QVERIFY_THROWS_EXCEPTION(ValueError, reduced_only.percent(S, QDate(2026, 1, 1)));
}

void TestTaxRates::stored_class_values()
{
    // Only 1 is the reduced rate; a stray stored number is read as standard.
    QCOMPARE(tax_class_from_int(0), S);
    QCOMPARE(tax_class_from_int(1), R);
    QCOMPARE(tax_class_from_int(2), S);
    QCOMPARE(tax_class_from_int(-1), S);
    QCOMPARE(reduced_rate_legend(8), QStringLiteral("※印は軽減税率（8%）対象"));
}

void TestTaxRates::two_rate_documents_data()
{
    QTest::addColumn<std::vector<LineItem>>("items");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<double>("net10");
    QTest::addColumn<qint64>("tax10");
    QTest::addColumn<double>("net8");
    QTest::addColumn<qint64>("tax8");
    QTest::addColumn<double>("total");

    // Exclusive lines: 1,005 at 10 % (100.5 yen of tax) and 555 at 8 % (44.4 yen).
    const std::vector<LineItem> exclusive = {line(1005, S), line(555, R)};
    QTest::newRow("exclusive, standard") << exclusive << "" << 1005.0 << 100LL << 555.0 << 44LL << 1704.0;
    QTest::newRow("exclusive, round") << exclusive << "round" << 1005.0 << 101LL << 555.0 << 44LL << 1705.0;
    QTest::newRow("exclusive, floor") << exclusive << "floor" << 1005.0 << 100LL << 555.0 << 44LL << 1704.0;
    QTest::newRow("exclusive, ceil") << exclusive << "ceil" << 1005.0 << 101LL << 555.0 << 45LL << 1706.0;

    // Inclusive lines: 1,100 incl. 10 % shows 1,000; 1,000 incl. 8 % shows 926 (1000 ÷ 1.08 = 925.9),
    // whose tax is 74.08.
    const std::vector<LineItem> inclusive = {line(1100, S, true), line(1000, R, true)};
    QTest::newRow("inclusive, standard") << inclusive << "" << 1000.0 << 100LL << 926.0 << 74LL << 2100.0;
    QTest::newRow("inclusive, round") << inclusive << "round" << 1000.0 << 100LL << 926.0 << 74LL << 2100.0;
    QTest::newRow("inclusive, floor") << inclusive << "floor" << 1000.0 << 100LL << 926.0 << 74LL << 2100.0;
    QTest::newRow("inclusive, ceil") << inclusive << "ceil" << 1000.0 << 100LL << 926.0 << 75LL << 2101.0;

    // A discount of 401 over 3,000 (10 %) and 540 × 2 incl. 8 % (display 500 × 2 = 1,000): 300.75 and
    // 100.25 by proportion; whole yen by the largest remainder give 301 and 100. Nets 2,699 (tax
    // 269.9) and 900 (tax 72).
    const std::vector<LineItem> discounted = {line(3000, S), line(540, R, true, 2), line(-401, S)};
    QTest::newRow("discount, standard") << discounted << "" << 2699.0 << 270LL << 900.0 << 72LL << 3941.0;
    QTest::newRow("discount, round") << discounted << "round" << 2699.0 << 270LL << 900.0 << 72LL << 3941.0;
    QTest::newRow("discount, floor") << discounted << "floor" << 2699.0 << 269LL << 900.0 << 72LL << 3940.0;
    QTest::newRow("discount, ceil") << discounted << "ceil" << 2699.0 << 270LL << 900.0 << 72LL << 3941.0;

    // A discount of 3 over equal amounts: 1.5 each; rounding each half would take 4 yen off. The
    // tie goes to the standard rate first: 999 and 998 (taxes 99.9 and 79.84).
    const std::vector<LineItem> tie = {line(1000, S), line(1000, R), line(-3, S)};
    QTest::newRow("tie, standard") << tie << "" << 999.0 << 100LL << 998.0 << 80LL << 2177.0;
    QTest::newRow("tie, floor") << tie << "floor" << 999.0 << 99LL << 998.0 << 79LL << 2175.0;

    // Quantities and a decimal price: 8 % 333.33 × 3 = 999.99 (tax 79.9992); 10 % 250 × 4.
    const std::vector<LineItem> decimal = {line(250, S, false, 4), line(333.33, R, false, 3)};
    QTest::newRow("decimal, standard") << decimal << "" << 1000.0 << 100LL << 999.99 << 80LL << 2179.99;
    QTest::newRow("decimal, floor") << decimal << "floor" << 1000.0 << 100LL << 999.99 << 79LL << 2178.99;
}

void TestTaxRates::two_rate_documents()
{
    QFETCH(std::vector<LineItem>, items);
    QFETCH(QString, mode);
    QFETCH(double, net10);
    QFETCH(qint64, tax10);
    QFETCH(double, net8);
    QFETCH(qint64, tax8);
    QFETCH(double, total);

    const TaxBreakdown b = compute_tax_breakdown(items, mode_of(mode), RatesInForce{});
    QCOMPARE(b.rates.size(), std::size_t{2});
    QCOMPARE(b.rates[0].tax_class, S);
    QCOMPARE(b.rates[0].rate_percent, 10);
    QCOMPARE(b.rates[0].net, net10);
    QCOMPARE(b.rates[0].tax, tax10);
    QCOMPARE(b.rates[1].tax_class, R);
    QCOMPARE(b.rates[1].rate_percent, 8);
    QCOMPARE(b.rates[1].net, net8);
    QCOMPARE(b.rates[1].tax, tax8);
    QCOMPARE(b.total, total);
    QVERIFY(b.has_reduced());
    check_adds_up(items, mode_of(mode), b);

    // The totals every screen shows are the breakdown's, and profit is measured on them.
    const Totals t = calculate_totals(items, mode_of(mode));
    QCOMPARE(t.total, total);
    QCOMPARE(t.tax, static_cast<double>(tax10 + tax8));
    QCOMPARE(estimate_gross_profit(items, mode_of(mode)), total);
}

void TestTaxRates::standard_only_is_the_single_rate_calculation()
{
    // With standard lines only, a discount included, the tax is that of the whole subtotal.
    const std::vector<LineItem> items = {line(1000, S), line(1100, S, true, 2), line(-95, S)};
    for (const QString &mode :
         {QString(), QStringLiteral("round"), QStringLiteral("floor"), QStringLiteral("ceil")}) {
        const TaxBreakdown b = compute_tax_breakdown(items, mode_of(mode), RatesInForce{});
        QCOMPARE(b.rates.size(), std::size_t{1});
        QCOMPARE(b.subtotal, 2905.0);
        QCOMPARE(static_cast<std::int64_t>(b.tax), calc_tax(2905, mode_of(mode), 10));
        QVERIFY(!b.has_reduced());
        check_adds_up(items, mode_of(mode), b);
    }
    QCOMPARE(compute_tax_breakdown({}, std::nullopt, RatesInForce{}).rates.size(), std::size_t{0});
}

void TestTaxRates::discount_split_by_rate()
{
    // Over many discounts the per-rate table and the total never drift apart by a yen, and each
    // discount line's parts add up to the line.
    for (int d = 1; d <= 400; d += 7) {
        const std::vector<LineItem> items = {line(1234, S), line(877, R, false, 3), line(-d, S),
                                             line(-(d / 3 + 1), S)};
        const TaxBreakdown b = compute_tax_breakdown(items, std::nullopt, RatesInForce{});
        QCOMPARE(b.subtotal, 1234.0 + 877 * 3 - d - (d / 3 + 1));
        check_adds_up(items, std::nullopt, b);
        const std::vector<LineRateShares> shares =
            allocate_lines_by_rate(items, std::nullopt, RatesInForce{});
        QCOMPARE(shares[2].parts.size(), std::size_t{2});
        QCOMPARE(rational_to_double(shares[2].parts[0].net + shares[2].parts[1].net), -double(d));
    }
}

void TestTaxRates::reduced_discount_stays_reduced()
{
    // A negative line marked reduced (food taken back) lowers the reduced rate only.
    const std::vector<LineItem> items = {line(1000, S), line(1000, R), line(-200, R)};
    const TaxBreakdown b = compute_tax_breakdown(items, std::nullopt, RatesInForce{});
    QCOMPARE(b.of(S, 10).net, 1000.0);
    QCOMPARE(b.of(R, 8).net, 800.0);
    QCOMPARE(b.of(R, 8).tax, 64);
    // A standard discount on a document of reduced lines only goes wholly to the reduced rate.
    const std::vector<LineItem> food = {line(1000, R), line(-100, S)};
    const TaxBreakdown f = compute_tax_breakdown(food, std::nullopt, RatesInForce{});
    QCOMPARE(f.rates.size(), std::size_t{1});
    QCOMPARE(f.rates[0].tax_class, R);
    QCOMPARE(f.rates[0].net, 900.0);
    QCOMPARE(f.rates[0].tax, 72);
}

void TestTaxRates::rates_come_from_the_table()
{
    test::Sandbox sandbox;
    init_db();
    {
        SQLite::Database db = get_connection();
        QCOMPARE(read_tax_rates(db).rows().size(), std::size_t{2});
        // A change of the reduced rate is a row; rows that cannot be read are left out.
        db.exec("INSERT INTO tax_rates (tax_class, rate_percent, valid_from) VALUES (1, 5, '2030-04-01'), "
                "(1, 500, '2031-01-01'), (7, 3, '2031-01-01'), (1, 6, 'いつか')");
    }
    init_db();
    QCOMPARE(tax_rate_percent(R, QDate(2030, 3, 31)), 8);
    QCOMPARE(tax_rate_percent(R, QDate(2031, 6, 1)), 5);
    QCOMPARE(tax_rate_percent(S, QDate(2031, 6, 1)), 10);
    const std::vector<LineItem> items = {line(1000, R)};
    QCOMPARE(calculate_totals(items, std::nullopt, QDate(2030, 4, 1)).tax, 50.0);
    QCOMPARE(calculate_totals(items, std::nullopt, QDate(2030, 3, 1)).tax, 80.0);
    set_active_tax_rates(TaxRates::seeded());
}

QTEST_GUILESS_MAIN(TestTaxRates)
#include "tst_tax_rates.moc"
