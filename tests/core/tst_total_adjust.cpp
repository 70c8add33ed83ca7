// The total-adjustment planner: which line it raises, the discount and raise searches, the choice
// among modes, and that every plan gives the total it claims.
#include "money/total_adjust.h"

#include <QRandomGenerator>
#include <QtTest/QtTest>

using namespace orvane;

namespace {

// A document written as "price x quantity", with "i" at the end for a tax-included line:
// {"1000x1", "1100x2i", "-100x1"}.
std::vector<LineItem> document(const QStringList &spec)
{
    std::vector<LineItem> items;
    for (QString s : spec) {
        LineItem item;
        item.tax_included = s.endsWith(QLatin1Char('i'));
        if (item.tax_included)
            s.chop(1);
        const QStringList parts = s.split(QLatin1Char('x'));
        item.sale_price = parts.at(0).toDouble();
        item.quantity = parts.at(1).toLongLong();
        items.push_back(item);
    }
    return items;
}

TaxRounding mode_of(const QString &text)
{
    return text.isEmpty() ? TaxRounding{} : TaxRounding{text};
}

std::optional<int> row_of(int row)
{
    return row < 0 ? std::nullopt : std::optional<int>(row);
}

QString kind_name(AdjustKind kind)
{
    switch (kind) {
    case AdjustKind::Mode:
        return QStringLiteral("mode");
    case AdjustKind::Discount:
        return QStringLiteral("discount");
    case AdjustKind::Raise:
        return QStringLiteral("raise");
    }
    return {};
}

// The lines and rounding a plan leads to, as the preview applies it.
std::vector<LineItem> apply(std::vector<LineItem> items, const AdjustPlan &plan)
{
    if (plan.kind == AdjustKind::Discount) {
        LineItem discount;
        discount.sale_price = plan.price;
        discount.quantity = 1;
        items.push_back(discount);
    } else if (plan.kind == AdjustKind::Raise) {
        items[static_cast<std::size_t>(*plan.index)].sale_price = plan.price;
    }
    return items;
}

} // namespace

class TestTotalAdjust : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void raise_line_data();
    void raise_line();
    void discount_search();
    void raise_search();
    void plan_data();
    void plan();
    void plans_give_what_they_claim();
    void two_rate_plans_reach_round_totals();
};

void TestTotalAdjust::raise_line_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("expected"); // -1: none
    const QStringList mixed{"1000x1", "500x2", "-100x1", "1100x1i"};
    QTest::newRow("selected qualifies") << mixed << 1 << 1;
    QTest::newRow("selected discount line") << mixed << 2 << 0;
    QTest::newRow("selected tax-included line") << mixed << 3 << 0;
    QTest::newRow("nothing selected") << mixed << -1 << 0;
    QTest::newRow("selection out of range") << mixed << 9 << 0;
    QTest::newRow("last of quantity 1") << QStringList{"1000x1", "300x3", "700x1", "200x2"} << -1 << 2;
    QTest::newRow("no quantity 1: last qualifying") << QStringList{"500x2", "300x3", "-100x1"} << -1 << 1;
    QTest::newRow("only discount and tax-included") << QStringList{"1100x1i", "-100x1", "0x1"} << 0 << -1;
    QTest::newRow("no lines") << QStringList{} << -1 << -1;
}

void TestTotalAdjust::raise_line()
{
    QFETCH(QStringList, lines);
    QFETCH(int, selected);
    QFETCH(int, expected);
    QCOMPARE(pick_raise_line(document(lines), row_of(selected)), row_of(expected));
}

void TestTotalAdjust::discount_search()
{
    // In the standard calculation no subtotal gives 1,106 yen (1,005 → 1,105, 1,006 → 1,107): the
    // discount stops below the wanted amount, though 1,107 is as near.
    const std::vector<LineItem> doc = document({"2000x1"});
    const std::optional<PriceForTarget> d = discount_for_target(doc, 1106, std::nullopt);
    QVERIFY(d);
    QCOMPARE(d->price, -995.0);
    QCOMPARE(d->achieved, 1105.0);

    const std::optional<PriceForTarget> exact = discount_for_target(doc, 1106, QStringLiteral("round"));
    QVERIFY(exact);
    QCOMPARE(exact->achieved, 1106.0);

    // With a decimal price the nearest total lies above (1,000.3); the discount still stays below.
    const std::optional<PriceForTarget> below =
        discount_for_target(document({"1000.3x1"}), 1000, std::nullopt);
    QVERIFY(below);
    QCOMPARE(below->price, -92.0);
    QCOMPARE(below->achieved, 999.3);

    QVERIFY(!discount_for_target(doc, 2200, std::nullopt)); // already the total
    QVERIFY(!discount_for_target(doc, 3000, std::nullopt)); // a discount cannot raise it
}

void TestTotalAdjust::raise_search()
{
    // Quantity 2 moves the total in steps of 2 or 3 yen: 2,206 is out of reach, and the nearer 2,207
    // wins over 2,204.
    const std::optional<PriceForTarget> near = raise_for_target(document({"1000x2"}), 0, 2206, std::nullopt);
    QVERIFY(near);
    QCOMPARE(near->price, 1003.0);
    QCOMPARE(near->achieved, 2207.0);

    // Quantity 3: 4,999 (one yen below) beats 5,003.
    const std::optional<PriceForTarget> q3 = raise_for_target(document({"1000x3"}), 0, 5000, std::nullopt);
    QVERIFY(q3);
    QCOMPARE(q3->price, 1515.0);
    QCOMPARE(q3->achieved, 4999.0);

    QVERIFY(!raise_for_target(document({"1000x1"}), 0, 1100, std::nullopt));
    QVERIFY(!raise_for_target(document({"1000x1"}), 0, 900, std::nullopt));
    QVERIFY(!raise_for_target(document({"1000x1"}), 1, 2000, std::nullopt));
}

void TestTotalAdjust::plan_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("mode_now");
    QTest::addColumn<int>("selected");
    QTest::addColumn<qint64>("target");
    QTest::addColumn<QString>("kind"); // "none" when there is no plan
    QTest::addColumn<QString>("mode");
    QTest::addColumn<double>("price");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("achieved");

    QTest::newRow("target is the total") << QStringList{"1000x1"} << "" << -1 << qint64(1100) << "none"
                                         << "" << 0.0 << -1 << 0.0;
    // A raise of one yen in the standard mode would reach 1,102 as well.
    QTest::newRow("mode switch alone") << QStringList{"1001x1"} << "" << -1 << qint64(1102) << "mode"
                                       << "ceil" << 0.0 << -1 << 1102.0;
    QTest::newRow("mode switch beats discount") << QStringList{"1007x1"} << "" << -1 << qint64(1107) << "mode"
                                                << "floor" << 0.0 << -1 << 1107.0;
    QTest::newRow("exact in the current mode")
        << QStringList{"2000x1"} << "" << -1 << qint64(1105) << "discount"
        << "" << -995.0 << -1 << 1105.0;
    QTest::newRow("exact with a switch beats near")
        << QStringList{"2000x1"} << "" << -1 << qint64(1106) << "discount"
        << "round" << -995.0 << -1 << 1106.0;
    QTest::newRow("raise the last quantity-1 line")
        << QStringList{"1000x1", "500x1"} << "" << -1 << qint64(2000) << "raise"
        << "" << 818.0 << 1 << 2000.0;
    QTest::newRow("selected discount line")
        << QStringList{"1000x1", "500x2", "-100x1"} << "floor" << 2 << qint64(3000) << "raise"
        << "floor" << 1828.0 << 0 << 3000.0;
    QTest::newRow("raise with a switch") << QStringList{"1000x3"} << "" << -1 << qint64(5000) << "raise"
                                         << "round" << 1515.0 << 0 << 5000.0;
    // Standard and "round" give 3,303, "floor" 3,306, "ceil" 3,304.
    QTest::newRow("nearest, then not above") << QStringList{"1000x3"} << "" << -1 << qint64(3305) << "raise"
                                             << "ceil" << 1001.0 << 0 << 3304.0;
    QTest::newRow("nothing to raise")
        << QStringList{"1100x1i", "-100x1"} << "" << -1 << qint64(5000) << "none"
        << "" << 0.0 << -1 << 0.0;
    QTest::newRow("never back to the standard mode")
        << QStringList{"1005x1"} << "ceil" << -1 << qint64(1105) << "mode"
        << "floor" << 0.0 << -1 << 1105.0;
}

void TestTotalAdjust::plan()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, mode_now);
    QFETCH(int, selected);
    QFETCH(qint64, target);
    QFETCH(QString, kind);
    QFETCH(QString, mode);
    QFETCH(double, price);
    QFETCH(int, index);
    QFETCH(double, achieved);

    const std::vector<LineItem> items = document(lines);
    const std::optional<AdjustPlan> p = plan_target(items, target, mode_of(mode_now), row_of(selected));
    if (kind == QLatin1String("none")) {
        QVERIFY(!p);
        return;
    }
    QVERIFY(p);
    QCOMPARE(kind_name(p->kind), kind);
    QCOMPARE(p->mode, mode_of(mode));
    QCOMPARE(p->price, price);
    QCOMPARE(p->index, row_of(index));
    QCOMPARE(p->achieved, achieved);
}

void TestTotalAdjust::plans_give_what_they_claim()
{
    // On random documents and targets every plan, applied as the preview applies it, gives exactly
    // its total; a discount never ends above the target; tax-included and discount lines never change.
    QRandomGenerator rng(7);
    const QList<QString> modes = {QString(), QStringLiteral("round"), QStringLiteral("floor"),
                                  QStringLiteral("ceil")};
    int plans = 0;
    for (int doc = 0; doc < 400; ++doc) {
        std::vector<LineItem> items;
        const int count = 1 + rng.bounded(5);
        for (int i = 0; i < count; ++i) {
            LineItem item;
            item.sale_price = double(rng.bounded(-500, 20000));
            item.quantity = rng.bounded(1, 4);
            item.tax_included = rng.bounded(4) == 0;
            items.push_back(item);
        }
        const TaxRounding mode_now = mode_of(modes[rng.bounded(4)]);
        const double now = current_total(items, mode_now);
        const auto target = static_cast<std::int64_t>(now) + rng.bounded(-3000, 3000);
        const std::optional<int> selected = row_of(rng.bounded(-1, count));
        const std::optional<AdjustPlan> p = plan_target(items, target, mode_now, selected);
        if (!p)
            continue;
        ++plans;
        QVERIFY(double(target) != now);
        QVERIFY(mode_now == std::nullopt || p->mode != std::nullopt);
        QCOMPARE(current_total(apply(items, *p), p->mode), p->achieved);
        if (p->kind == AdjustKind::Discount) {
            QVERIFY(p->price < 0);
            QVERIFY(p->achieved <= double(target));
        }
        if (p->kind == AdjustKind::Raise) {
            const LineItem &raised = items[std::size_t(*p->index)];
            QVERIFY(!raised.tax_included && raised.sale_price > 0);
            QVERIFY(p->price > raised.sale_price);
        }
    }
    QVERIFY(plans > 300);
}

void TestTotalAdjust::two_rate_plans_reach_round_totals()
{
    // Documents with 10 % and 8 % lines fitted to a round total below and above: the search starts
    // from the rates the lines are taxed at, so it lands on the target or the nearest total to it.
    QRandomGenerator rng(11);
    int exact = 0;
    int plans = 0;
    for (int doc = 0; doc < 300; ++doc) {
        std::vector<LineItem> items;
        for (int i = 0; i < 2 + rng.bounded(4); ++i) {
            LineItem item;
            item.sale_price = double(rng.bounded(100, 30000));
            item.quantity = rng.bounded(1, 4);
            item.tax_class = i % 2 ? TaxClass::Reduced : TaxClass::Standard;
            items.push_back(item);
        }
        const double now = current_total(items, std::nullopt);
        for (const std::int64_t target :
             {std::int64_t(now / 1000) * 1000, std::int64_t(now / 1000 + 1) * 1000}) {
            const std::optional<AdjustPlan> p = plan_target(items, target, std::nullopt, std::nullopt);
            if (double(target) == now)
                continue;
            QVERIFY(p);
            ++plans;
            QCOMPARE(current_total(apply(items, *p), p->mode), p->achieved);
            QVERIFY2(std::fabs(p->achieved - double(target)) <= 1,
                     qPrintable(QStringLiteral("target %1, plan %2").arg(target).arg(p->achieved)));
            if (p->achieved == double(target))
                ++exact;
        }
    }
    QVERIFY(exact > plans * 9 / 10);
}

QTEST_GUILESS_MAIN(TestTotalAdjust)
#include "tst_total_adjust.moc"
