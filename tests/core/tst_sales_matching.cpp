// Sales matching: the keys (domain, date, names), the documented cases through the database, and the
// indexed run against a plain all-pairs run of the same rules on random data.
#include "config/config.h"
#include "db/database.h"
#include "purchases/sales_matching.h"
#include "testutil.h"

#include <QLoggingCategory>
#include <QtTest/QTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <random>

using namespace orvane;

namespace {

constexpr std::int64_t DAY_US = 86400LL * 1000000;

// The rules of a run written the plain way: every pair tested, twice, on the raw records.
MatchPlan all_pairs_plan(const std::vector<SalesLine> &lines, const QSet<std::int64_t> &matched,
                         const std::vector<Purchase> &purchases)
{
    auto takes_part = [&](const SalesLine &l) {
        return !matched.contains(l.item_id) && !l.source_url.isEmpty();
    };
    std::vector<int> competition(purchases.size(), 0);
    for (const SalesLine &l : lines) {
        if (!takes_part(l))
            continue;
        for (std::size_t k = 0; k < purchases.size(); ++k)
            if (is_match_candidate(l, purchases[k]))
                ++competition[k];
    }
    MatchPlan plan;
    std::vector<bool> fixed(purchases.size(), false);
    for (const SalesLine &l : lines) {
        if (!takes_part(l))
            continue;
        std::vector<std::size_t> collected;
        for (std::size_t k = 0; k < purchases.size(); ++k)
            if (!fixed[k] && is_match_candidate(l, purchases[k]))
                collected.push_back(k);
        if (collected.empty())
            continue;
        const double amount = l.sale_price * static_cast<double>(l.quantity);
        const QString date = l.issued_at.value_or(QString());
        if (collected.size() == 1 && is_confident_match(l, purchases[collected[0]]) &&
            competition[collected[0]] <= 1) {
            plan.fixes.push_back({purchases[collected[0]].id, l.item_id, l.quote_id, l.product_name,
                                  l.customer_name, amount, date});
            fixed[collected[0]] = true;
            ++plan.result.matched;
            continue;
        }
        for (std::size_t k : collected) {
            MatchCandidate c;
            c.mirror_id = purchases[k].id;
            c.item_id = l.item_id;
            c.quote_id = l.quote_id;
            c.product_name = l.product_name;
            c.customer_name = l.customer_name;
            c.sales_amount = amount;
            c.invoice_date = date;
            plan.candidates.push_back(c);
        }
        ++plan.result.pending;
    }
    return plan;
}

QStringList describe(const MatchPlan &plan)
{
    QStringList out;
    for (const MatchFix &f : plan.fixes)
        out << QStringLiteral("fix %1→%2 q%3 %4 %5 %6 %7")
                   .arg(f.mirror_id)
                   .arg(f.item_id)
                   .arg(f.quote_id)
                   .arg(f.product_name, f.customer_name)
                   .arg(f.sales_amount)
                   .arg(f.invoice_date);
    for (const MatchCandidate &c : plan.candidates)
        out << QStringLiteral("cand %1→%2 q%3 %4 %5 %6 %7")
                   .arg(c.mirror_id)
                   .arg(c.item_id)
                   .arg(c.quote_id)
                   .arg(c.product_name, c.customer_name)
                   .arg(c.sales_amount)
                   .arg(c.invoice_date);
    out << QStringLiteral("matched %1 pending %2").arg(plan.result.matched).arg(plan.result.pending);
    return out;
}

std::int64_t invoice(const QString &issued_at)
{
    return create_quote(QStringLiteral("株式会社テスト"), QStringLiteral("案件"), std::nullopt, {},
                        std::nullopt, DOCUMENT_TYPE_INVOICE, issued_at);
}

std::int64_t line(std::int64_t quote_id, const QString &name, const QString &url, double cost,
                  std::int64_t quantity = 1)
{
    LineItem li;
    li.product_name = name;
    li.source_url = url;
    li.unit_price = cost;
    li.quantity = quantity;
    li.sale_price = std::ceil(cost * 1.2);
    return add_quote_item(quote_id, li);
}

std::int64_t purchase(int source_id, const QString &name, const QString &date, const QString &address,
                      double total, double quantity = 1)
{
    PurchaseInput p;
    p.source_purchase_id = source_id;
    p.item_name = name;
    p.quantity = quantity;
    p.unit_price = total / quantity;
    p.total_price = total;
    p.purchase_date = date;
    p.supplier_name = QStringLiteral("店");
    p.supplier_address = address;
    upsert_purchase_mirror(p);
    SQLite::Database db = get_connection();
    SQLite::Statement st(db, "SELECT id FROM purchase_mirror WHERE source_purchase_id = ?");
    st.bind(1, source_id);
    st.executeStep();
    return st.getColumn(0).getInt64();
}

// The candidate rows as (mirror, line) pairs in id order.
QList<QPair<std::int64_t, std::int64_t>> candidate_pairs()
{
    QList<QPair<std::int64_t, std::int64_t>> out;
    SQLite::Database db = get_connection();
    SQLite::Statement st(db, "SELECT mirror_id, item_id FROM purchase_match_candidates ORDER BY id");
    while (st.executeStep())
        out.append({st.getColumn(0).getInt64(), st.getColumn(1).getInt64()});
    return out;
}

// Everything a run leaves behind, without ids and timestamps.
QStringList match_state()
{
    QStringList out;
    SQLite::Database db = get_connection();
    SQLite::Statement m(
        db, "SELECT id, matched_item_id, matched_quote_id, matched_product_name, "
            "matched_customer_name, matched_sales_amount, matched_invoice_date FROM purchase_mirror "
            "WHERE matched_item_id IS NOT NULL ORDER BY id");
    while (m.executeStep())
        out << QStringLiteral("match %1 %2 %3 %4 %5 %6 %7")
                   .arg(m.getColumn(0).getInt64())
                   .arg(m.getColumn(1).getInt64())
                   .arg(m.getColumn(2).getInt64())
                   .arg(QString::fromStdString(m.getColumn(3).getString()),
                        QString::fromStdString(m.getColumn(4).getString()))
                   .arg(m.getColumn(5).getDouble())
                   .arg(QString::fromStdString(m.getColumn(6).getString()));
    SQLite::Statement a(
        db, "SELECT mirror_id, quote_item_id, quantity, status FROM inventory_allocations ORDER BY id");
    while (a.executeStep())
        out << QStringLiteral("alloc %1 %2 %3 %4")
                   .arg(a.getColumn(0).getInt64())
                   .arg(a.getColumn(1).getInt64())
                   .arg(a.getColumn(2).getDouble())
                   .arg(QString::fromStdString(a.getColumn(3).getString()));
    SQLite::Statement c(db, "SELECT mirror_id, item_id, quote_id, product_name, customer_name, sales_amount, "
                            "invoice_date FROM purchase_match_candidates ORDER BY id");
    while (c.executeStep())
        out << QStringLiteral("cand %1 %2 %3 %4 %5 %6 %7")
                   .arg(c.getColumn(0).getInt64())
                   .arg(c.getColumn(1).getInt64())
                   .arg(c.getColumn(2).getInt64())
                   .arg(QString::fromStdString(c.getColumn(3).getString()),
                        QString::fromStdString(c.getColumn(4).getString()))
                   .arg(c.getColumn(5).getDouble())
                   .arg(QString::fromStdString(c.getColumn(6).getString()));
    return out;
}

} // namespace

class TestSalesMatching : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void domains_data();
    void domains();
    void dates_data();
    void dates();
    void names_data();
    void names();
    void spec_tokens_of_names();
    void single_pair_data();
    void single_pair();
    void identical_lines_share_the_purchase();
    void several_candidates_in_purchase_order();
    void fixed_match_writes_columns_and_allocation();
    void two_runs_give_the_same_result();
    void indexed_run_equals_all_pairs();
    void log_line();
};

void TestSalesMatching::domains_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("domain");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blank") << "   "
                           << "";
    QTest::newRow("page with www") << "https://www.Yodobashi.com/product/1?x=1#top"
                                   << "yodobashi.com";
    QTest::newRow("mail") << "order@Yodobashi.com"
                          << "yodobashi.com";
    QTest::newRow("mail, last at sign") << "\"a@b\"@mail.shop.jp"
                                        << "mail.shop.jp";
    QTest::newRow("sub-domain kept") << "https://store.shop.jp/x"
                                     << "store.shop.jp";
    QTest::newRow("port kept") << "http://shop.jp:8080/x"
                               << "shop.jp:8080";
    QTest::newRow("user part kept") << "https://user@shop.jp/x"
                                    << "user@shop.jp";
    QTest::newRow("no scheme, no slashes: whole text") << "shop.jp/items/1"
                                                       << "shop.jp/items/1";
    QTest::newRow("scheme-relative") << "//www.shop.jp/a"
                                     << "shop.jp";
    QTest::newRow("postal address") << "東京都港区芝公園1-2-3"
                                    << "東京都港区芝公園1-2-3";
    QTest::newRow("only one www removed") << "https://www.www.shop.jp/"
                                          << "www.shop.jp";
    QTest::newRow("empty after at sign") << "name@"
                                         << "";
    // The ASCII forms have a short way; these edges must come out as the general rule gives them.
    QTest::newRow("no path") << "https://Shop.JP"
                             << "shop.jp";
    QTest::newRow("query ends the host") << "https://www.shop.jp?q=1/2"
                                         << "shop.jp";
    QTest::newRow("no host: whole text") << "https:///items/1"
                                         << "https:///items/1";
    QTest::newRow("capital scheme") << "HTTPS://WWW.SHOP.JP/a"
                                    << "shop.jp";
    QTest::newRow("blanks around") << " https://www.shop.jp/a\t"
                                   << "shop.jp";
    QTest::newRow("full-width host") << "https://ＳＨＯＰ.jp/a"
                                     << "ｓｈｏｐ.jp";
    QTest::newRow("mail with www") << "order@WWW.Shop.jp"
                                   << "shop.jp";
    QTest::newRow("at sign in an address") << "https://shop.jp/@user"
                                           << "shop.jp";
}

void TestSalesMatching::domains()
{
    QFETCH(QString, text);
    QFETCH(QString, domain);
    QCOMPARE(domain_of(text), domain);
}

void TestSalesMatching::dates_data()
{
    QTest::addColumn<QString>("issue");
    QTest::addColumn<QString>("bought");
    QTest::addColumn<int>("days"); // 999: one side has no date
    QTest::newRow("6 days 9 hours after counts 7") << "2024-05-10T15:00:00"
                                                   << "2024-05-17" << -7;
    QTest::newRow("7 days 9 hours after counts 8") << "2024-05-10T15:00:00"
                                                   << "2024-05-18" << -8;
    QTest::newRow("7 days 15 hours before counts 7") << "2024-05-10T15:00:00"
                                                     << "2024-05-03 00:00:00" << 7;
    QTest::newRow("same day") << "2024-05-10"
                              << "2024-05-10" << 0;
    QTest::newRow("fraction and basic forms") << "20240510T150000.5"
                                              << "2024-05-10T15:00:00.25" << 0;
    QTest::newRow("trailing text: first ten characters") << "2024-05-10 15:00 JST"
                                                         << "2024-05-09" << 1;
    QTest::newRow("both with offsets: instants") << "2024-05-10T08:00:00+09:00"
                                                 << "2024-05-12T00:30:00Z" << -3;
    QTest::newRow("offset one side: wall clock") << "2024-05-10T08:00:00+09:00"
                                                 << "2024-05-12T00:30:00" << -2;
    QTest::newRow("offset other side: wall clock") << "2024-05-10T08:00:00"
                                                   << "2024-05-12T00:30:00-05:00" << -2;
    QTest::newRow("compact offset") << "2024-05-10T23:00:00+0900"
                                    << "2024-05-10T14:00:00+00:00" << 0;
    QTest::newRow("empty") << ""
                           << "2024-05-10" << 999;
    QTest::newRow("not a date") << "昨日"
                                << "2024-05-10" << 999;
    QTest::newRow("impossible date") << "2024-02-30"
                                     << "2024-05-10" << 999;
}

void TestSalesMatching::dates()
{
    QFETCH(QString, issue);
    QFETCH(QString, bought);
    QFETCH(int, days);
    const std::optional<MatchDate> a = parse_match_date(issue);
    const std::optional<MatchDate> b = parse_match_date(bought);
    QVERIFY(b);
    if (days == 999) {
        QVERIFY(!a);
        return;
    }
    QVERIFY(a);
    QCOMPARE(day_difference(*a, *b), std::int64_t(days));
}

void TestSalesMatching::names_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("similarity");
    QTest::addColumn<bool>("conflict");
    QTest::newRow("capacity differs") << "Samsung SSD 1TB"
                                      << "Samsung SSD 2TB" << 10.0 / 12.0 << true;
    QTest::newRow("short name lacks the capacity") << "T7 SSD 1TB"
                                                   << "T7 SSD" << 1.0 << true;
    QTest::newRow("full width") << "ＬＡＮケーブル　５ｍ"
                                << "LANケーブル 5m" << 1.0 << false;
    QTest::newRow("mail name inside page title") << "USB-C ケーブル 2m 【正規品】"
                                                 << "USBC ケーブル 2m" << 1.0 << false;
    QTest::newRow("no tokens, nothing shared") << "マウス"
                                               << "キーボード" << 0.0 << false;
    QTest::newRow("only punctuation") << "！？・"
                                      << "マウス" << 0.0 << false;
    QTest::newRow("one character each") << "鍵"
                                        << "鍵" << 1.0 << false;
    QTest::newRow("unit word ends the token") << "乾電池 単3 4本"
                                              << "乾電池 単3 4本パック" << 1.0 << false;
    QTest::newRow("count differs") << "乾電池 単3 4本"
                                   << "乾電池 単3 8本" << 4.0 / 6.0 << true;
}

void TestSalesMatching::names()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, similarity);
    QFETCH(bool, conflict);
    QVERIFY(qAbs(name_similarity(a, b) - similarity) < 1e-9);
    QCOMPARE(spec_conflict(a, b), conflict);
}

void TestSalesMatching::spec_tokens_of_names()
{
    QCOMPARE(spec_tokens(QStringLiteral("Samsung T7 Shield 1TB")),
             (QStringList{QStringLiteral("1tb"), QStringLiteral("t7shield")}));
    QCOMPARE(spec_tokens(QStringLiteral("T7 SSD")), QStringList{QStringLiteral("t7ssd")});
    QCOMPARE(spec_tokens(QStringLiteral("LANケーブル Cat6 5m 2個")),
             (QStringList{QStringLiteral("2個"), QStringLiteral("5m"), QStringLiteral("cat6")}));
    QCOMPARE(spec_tokens(QStringLiteral("モニター 27インチ 1.5 m")),
             (QStringList{QStringLiteral("1.5m"), QStringLiteral("27インチ")}));
    QCOMPARE(name_bigrams(QStringLiteral("a_b")), name_bigrams(QStringLiteral("ab")));
    QCOMPARE(name_bigrams(QStringLiteral("x")).size(), std::size_t(1));
    QVERIFY(name_bigrams(QStringLiteral(" - ")).empty());
}

void TestSalesMatching::single_pair_data()
{
    QTest::addColumn<QString>("issued");
    QTest::addColumn<QString>("url");
    QTest::addColumn<double>("cost");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("bought");
    QTest::addColumn<QString>("address");
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("outcome"); // 0 nothing, 1 candidate row, 2 fixed

    const QString url = QStringLiteral("https://www.shop.example.jp/items/1");
    const QString mail = QStringLiteral("order@shop.example.jp");
    const QString ssd = QStringLiteral("Crucial SSD 1TB");
    QTest::newRow("7 days: candidate only")
        << "2024-05-10T15:00:00" << url << 4980.0 << ssd << "2024-05-17" << mail << 5000.0 << ssd << 1;
    QTest::newRow("8 days: nothing") << "2024-05-10T15:00:00" << url << 4980.0 << ssd << "2024-05-18" << mail
                                     << 5000.0 << ssd << 0;
    QTest::newRow("all agree: fixed")
        << "2024-05-10T15:00:00" << url << 4980.0 << ssd << "2024-05-09" << mail << 5000.0 << ssd << 2;
    QTest::newRow("5400 vs 4980: candidate tolerance only")
        << "2024-05-10T15:00:00" << url << 4980.0 << ssd << "2024-05-09" << mail << 5400.0 << ssd << 1;
    QTest::newRow("3000: within 150 fixed")
        << "2024-05-10" << url << 3150.0 << ssd << "2024-05-10" << mail << 3000.0 << ssd << 2;
    QTest::newRow("3000: 151 off candidate")
        << "2024-05-10" << url << 3151.0 << ssd << "2024-05-10" << mail << 3000.0 << ssd << 1;
    QTest::newRow("3000: 500 off candidate")
        << "2024-05-10" << url << 2500.0 << ssd << "2024-05-10" << mail << 3000.0 << ssd << 1;
    QTest::newRow("3000: 501 off nothing")
        << "2024-05-10" << url << 3501.0 << ssd << "2024-05-10" << mail << 3000.0 << ssd << 0;
    QTest::newRow("1TB vs 2TB: never fixed") << "2024-05-10" << url << 5000.0 << "Samsung SSD 1TB"
                                             << "2024-05-10" << mail << 5000.0 << "Samsung SSD 2TB" << 1;
    QTest::newRow("T7 SSD 1TB vs T7 SSD") << "2024-05-10" << url << 5000.0 << "T7 SSD 1TB"
                                          << "2024-05-10" << mail << 5000.0 << "T7 SSD" << 1;
    QTest::newRow("full width LAN cable fixed") << "2024-05-10" << url << 800.0 << "ＬＡＮケーブル　５ｍ"
                                                << "2024-05-10" << mail << 800.0 << "LANケーブル 5m" << 2;
    QTest::newRow("names unlike: candidate") << "2024-05-10" << url << 800.0 << "マウス"
                                             << "2024-05-10" << mail << 800.0 << "キーボード" << 1;
    QTest::newRow("3 days: candidate")
        << "2024-05-10" << url << 800.0 << ssd << "2024-05-07" << mail << 800.0 << ssd << 1;
    QTest::newRow("labour line without page")
        << "2024-05-10"
        << "" << 800.0 << ssd << "2024-05-10" << mail << 800.0 << ssd << 0;
    QTest::newRow("purchase without address") << "2024-05-10" << url << 800.0 << ssd << "2024-05-10"
                                              << "" << 800.0 << ssd << 0;
    QTest::newRow("postal address") << "2024-05-10" << url << 800.0 << ssd << "2024-05-10"
                                    << "東京都港区1-2-3" << 800.0 << ssd << 0;
    QTest::newRow("other domain") << "2024-05-10" << url << 800.0 << ssd << "2024-05-10"
                                  << "order@mail.shop.example.jp" << 800.0 << ssd << 0;
    QTest::newRow("invoice without issue date")
        << "" << url << 800.0 << ssd << "2024-05-10" << mail << 800.0 << ssd << 0;
    QTest::newRow("offsets both sides: 3 days apart as instants")
        << "2024-05-10T08:00:00+09:00" << url << 800.0 << ssd << "2024-05-12T00:30:00Z" << mail << 800.0
        << ssd << 1;
    QTest::newRow("offset one side: wall clock 2 days") << "2024-05-10T08:00:00+09:00" << url << 800.0 << ssd
                                                        << "2024-05-12T00:30:00" << mail << 800.0 << ssd << 2;
}

void TestSalesMatching::single_pair()
{
    QFETCH(QString, issued);
    QFETCH(QString, url);
    QFETCH(double, cost);
    QFETCH(QString, product);
    QFETCH(QString, bought);
    QFETCH(QString, address);
    QFETCH(double, total);
    QFETCH(QString, item);
    QFETCH(int, outcome);
    test::Sandbox box;
    init_db();
    const std::int64_t q = invoice(issued);
    if (issued.isEmpty()) {
        SQLite::Database db = get_connection();
        db.exec("UPDATE quotes SET issued_at = NULL");
    }
    const std::int64_t l = line(q, product, url, cost);
    const std::int64_t p = purchase(1, item, bought, address, total);

    const MatchResult r = match_sales();
    QCOMPARE(r.matched, outcome == 2 ? 1 : 0);
    QCOMPARE(r.pending, outcome == 1 ? 1 : 0);
    const std::optional<Purchase> after = get_purchase_mirror(p);
    QCOMPARE(after->matched_item_id, outcome == 2 ? std::optional<std::int64_t>(l) : std::nullopt);
    using Pairs = QList<QPair<std::int64_t, std::int64_t>>;
    const Pairs expected = outcome == 1 ? Pairs{{p, l}} : Pairs{};
    QCOMPARE(candidate_pairs(), expected);
    QCOMPARE(count_pending_purchase_matches(), outcome == 1 ? 1 : 0);
}

void TestSalesMatching::identical_lines_share_the_purchase()
{
    test::Sandbox box;
    init_db();
    const QString url = QStringLiteral("https://shop.example.jp/i/1");
    const std::int64_t q1 = invoice(QStringLiteral("2024-05-10T10:00:00"));
    const std::int64_t q2 = invoice(QStringLiteral("2024-05-10T10:00:00"));
    const std::int64_t l1 = line(q1, QStringLiteral("マウス"), url, 2000);
    const std::int64_t l2 = line(q2, QStringLiteral("マウス"), url, 2000);
    const std::int64_t p = purchase(1, QStringLiteral("マウス"), QStringLiteral("2024-05-10"),
                                    QStringLiteral("o@shop.example.jp"), 2000);
    const MatchResult r = match_sales();
    QCOMPARE(r.matched, 0);
    QCOMPARE(r.pending, 2);
    // Newest issue first, then the higher quote id.
    QCOMPARE(candidate_pairs(), (QList<QPair<std::int64_t, std::int64_t>>{{p, l2}, {p, l1}}));
    QCOMPARE(count_pending_purchase_matches(), 1);
}

void TestSalesMatching::several_candidates_in_purchase_order()
{
    test::Sandbox box;
    init_db();
    const std::int64_t q = invoice(QStringLiteral("2024-05-10T10:00:00"));
    const std::int64_t l =
        line(q, QStringLiteral("マウス"), QStringLiteral("https://shop.example.jp/i/1"), 2000);
    const std::int64_t older = purchase(1, QStringLiteral("マウス"), QStringLiteral("2024-05-08"),
                                        QStringLiteral("o@shop.example.jp"), 2000);
    const std::int64_t newer = purchase(2, QStringLiteral("マウス"), QStringLiteral("2024-05-09"),
                                        QStringLiteral("o@shop.example.jp"), 2100);
    // The purchase order is the lists': the date text falling, then the id falling.
    const std::int64_t same_day = purchase(3, QStringLiteral("マウス"), QStringLiteral("2024-05-09"),
                                           QStringLiteral("o@shop.example.jp"), 1900);
    const std::int64_t evening = purchase(4, QStringLiteral("マウス"), QStringLiteral("2024-05-08T20:00:00"),
                                          QStringLiteral("o@shop.example.jp"), 2000);
    const MatchResult r = match_sales();
    QCOMPARE(r.matched, 0);
    QCOMPARE(r.pending, 1);
    QCOMPARE(candidate_pairs(),
             (QList<QPair<std::int64_t, std::int64_t>>{{same_day, l}, {newer, l}, {evening, l}, {older, l}}));
}

void TestSalesMatching::fixed_match_writes_columns_and_allocation()
{
    test::Sandbox box;
    init_db();
    const std::int64_t q = invoice(QStringLiteral("2024-05-10T10:00:00"));
    const std::int64_t l =
        line(q, QStringLiteral("LANケーブル 5m"), QStringLiteral("https://shop.example.jp/i"), 400, 2);
    const std::int64_t p = purchase(1, QStringLiteral("LANケーブル 5m"), QStringLiteral("2024-05-09"),
                                    QStringLiteral("o@shop.example.jp"), 800, 2);
    // A purchase already picked into a quote is outside the run.
    const std::int64_t picked = purchase(2, QStringLiteral("LANケーブル 5m"), QStringLiteral("2024-05-09"),
                                         QStringLiteral("o@shop.example.jp"), 800, 2);
    create_inventory_allocation(picked,
                                line(invoice(QStringLiteral("2024-01-01")), QStringLiteral("x"), {}, 1), 1);

    QCOMPARE(match_sales().matched, 1);
    {
        // A match written whole is no reason for the next connection to repair (a scan of every
        // match); read before any connection of ours would repair and clear it.
        SQLite::Database db(config::db_path().toStdString());
        QCOMPARE(
            db.execAndGet("SELECT COUNT(*) FROM sqlite_sequence WHERE name = 'orvane_match_repairs_pending'")
                .getInt(),
            0);
    }
    const std::optional<Purchase> after = get_purchase_mirror(p);
    QCOMPARE(after->matched_item_id, std::optional<std::int64_t>(l));
    QCOMPARE(after->matched_quote_id, std::optional<std::int64_t>(q));
    QCOMPARE(after->matched_product_name, std::optional<QString>(QStringLiteral("LANケーブル 5m")));
    QCOMPARE(after->matched_customer_name, std::optional<QString>(QStringLiteral("株式会社テスト")));
    QCOMPARE(after->matched_sales_amount, std::optional<double>(480.0 * 2));
    QCOMPARE(after->matched_invoice_date, std::optional<QString>(QStringLiteral("2024-05-10T10:00:00")));
    const std::vector<Allocation> allocations = list_inventory_allocations();
    QCOMPARE(allocations.size(), std::size_t(2));
    QCOMPARE(allocations.back().mirror_id, p);
    QCOMPARE(allocations.back().quote_item_id, l);
    QCOMPARE(allocations.back().quantity, 2.0);
    QCOMPARE(allocations.back().status, ALLOCATION_CONFIRMED);
}

void TestSalesMatching::two_runs_give_the_same_result()
{
    test::Sandbox box;
    init_db();
    const QString url = QStringLiteral("https://shop.example.jp/i");
    const QString mail = QStringLiteral("o@shop.example.jp");
    const std::int64_t q = invoice(QStringLiteral("2024-05-10T10:00:00"));
    line(q, QStringLiteral("マウス"), url, 2000);
    line(q, QStringLiteral("キーボード"), url, 5000);
    line(q, QStringLiteral("作業費"), {}, 5000);
    purchase(1, QStringLiteral("マウス"), QStringLiteral("2024-05-10"), mail, 2000);
    purchase(2, QStringLiteral("キーボード 日本語配列"), QStringLiteral("2024-05-14"), mail, 5100);
    purchase(3, QStringLiteral("キーボード"), QStringLiteral("2024-05-04"), mail, 4900);

    const MatchResult first = match_sales();
    QCOMPARE(first.matched, 1);
    QCOMPARE(first.pending, 1);
    const QStringList state = match_state();
    const MatchResult second = match_sales();
    QCOMPARE(second.matched, 0); // the matched line is skipped now
    QCOMPARE(second.pending, 1);
    QCOMPARE(match_state(), state);
    // Dismissed candidates come back when they still qualify.
    dismiss_purchase_match_candidates(candidate_pairs().front().first);
    match_sales();
    QCOMPARE(match_state(), state);
}

void TestSalesMatching::indexed_run_equals_all_pairs()
{
    std::mt19937 rng(1234567);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const QStringList urls = {QStringLiteral("https://www.a.example.jp/p/1"),
                              QStringLiteral("https://a.example.jp/p/2"),
                              QStringLiteral("https://b.example.jp/x"),
                              QStringLiteral("http://c.example.jp:81/"),
                              QStringLiteral(""),
                              QStringLiteral("c.example.jp")};
    const QStringList mails = {QStringLiteral("order@a.example.jp"),
                               QStringLiteral("x@b.example.jp"),
                               QStringLiteral("shop@c.example.jp:81"),
                               QStringLiteral("c.example.jp"),
                               QStringLiteral(""),
                               QStringLiteral("東京都港区")};
    const QStringList names = {QStringLiteral("Samsung SSD 1TB"),
                               QStringLiteral("Samsung SSD 2TB"),
                               QStringLiteral("T7 SSD"),
                               QStringLiteral("LANケーブル 5m"),
                               QStringLiteral("ＬＡＮケーブル　５ｍ"),
                               QStringLiteral("マウス"),
                               QStringLiteral("")};
    const QStringList zones = {QString(), QString(), QStringLiteral("+09:00"), QStringLiteral("Z"),
                               QStringLiteral("-05:30")};
    // Dense rounds give many candidates per line; sparse ones leave single, fixable pairs.
    int span_days = 40;
    auto date = [&](bool with_time) {
        const QDate d = QDate(2024, 5, 1).addDays(pick(span_days));
        if (pick(12) == 0)
            return pick(2) ? QString() : QStringLiteral("不明");
        if (!with_time || pick(3) == 0)
            return d.toString(Qt::ISODate);
        const QString t = QStringLiteral("%1T%2:%3:00")
                              .arg(d.toString(Qt::ISODate))
                              .arg(pick(24), 2, 10, QLatin1Char('0'))
                              .arg(pick(4) * 15, 2, 10, QLatin1Char('0'));
        return t + zones[pick(zones.size())];
    };
    // Amounts on a coarse grid, so that ties and the tolerance edges come up.
    auto amount = [&] { return 1000.0 + 50 * pick(30); };

    int fixes = 0, candidates = 0;
    for (int round = 0; round < 500; ++round) {
        span_days = 10 + (round % 4) * 60;
        std::vector<SalesLine> lines(static_cast<std::size_t>(20 + pick(60)));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SalesLine &l = lines[i];
            l.item_id = static_cast<std::int64_t>(i + 1);
            l.quote_id = static_cast<std::int64_t>(i / 3 + 1);
            l.issued_at = pick(15) == 0 ? std::optional<QString>() : std::optional<QString>(date(true));
            l.source_url = urls[pick(urls.size())];
            l.quantity = 1 + pick(2);
            l.unit_price = amount() / static_cast<double>(l.quantity);
            l.sale_price = l.unit_price * 1.2;
            l.product_name = names[pick(2) ? 3 + pick(2) : pick(names.size())];
            l.customer_name = QStringLiteral("客 %1").arg(pick(5));
        }
        std::vector<Purchase> purchases(static_cast<std::size_t>(20 + pick(80)));
        for (std::size_t k = 0; k < purchases.size(); ++k) {
            Purchase &p = purchases[k];
            p.id = static_cast<std::int64_t>(1000 + k);
            p.purchase_date = date(pick(2) == 0);
            p.supplier_address = mails[pick(mails.size())];
            p.total_price = amount();
            p.item_name = names[pick(2) ? 3 + pick(2) : pick(names.size())];
        }
        QSet<std::int64_t> matched;
        for (int m = 0; m < 3; ++m)
            matched.insert(1 + pick(static_cast<int>(lines.size())));

        const MatchPlan indexed = plan_matches(lines, matched, purchases);
        const MatchPlan plain = all_pairs_plan(lines, matched, purchases);
        QCOMPARE(describe(indexed), describe(plain));
        fixes += static_cast<int>(plain.fixes.size());
        candidates += static_cast<int>(plain.candidates.size());
    }
    qInfo("compared %d fixes and %d candidate rows", fixes, candidates);
    // The data must exercise both outcomes, or the comparison proves little.
    QVERIFY2(fixes > 60, qPrintable(QString::number(fixes)));
    QVERIFY2(candidates > 500, qPrintable(QString::number(candidates)));
}

void TestSalesMatching::log_line()
{
    test::Sandbox box;
    init_db();
    const std::int64_t q = invoice(QStringLiteral("2024-05-10T10:00:00"));
    line(q, QStringLiteral("マウス"), QStringLiteral("https://shop.example.jp/i"), 2000);
    purchase(1, QStringLiteral("マウス"), QStringLiteral("2024-05-10"), QStringLiteral("o@shop.example.jp"),
             2000);
    QLoggingCategory::setFilterRules(QStringLiteral("sales_matching.info=true"));
    QTest::ignoreMessage(QtInfoMsg, "売上・仕入れ突合: 1件マッチ・0件要確認");
    match_sales();
    QLoggingCategory::setFilterRules(QString());
}

QTEST_GUILESS_MAIN(TestSalesMatching)
#include "tst_sales_matching.moc"
