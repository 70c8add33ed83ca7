// Quote and line-item records: life cycle, header changes, refused values, deletions and the sales lines.
#include "db/database.h"
#include "errors.h"
#include "testutil.h"

#include <QtTest/QTest>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace orvane;

namespace {

LineItem line(const QString &name, double cost, double sale, std::int64_t quantity = 1)
{
    LineItem li;
    li.product_name = name;
    li.unit_price = cost;
    li.sale_price = sale;
    li.quantity = quantity;
    return li;
}

Customer customer_named(const QString &name)
{
    Customer c;
    c.name = name;
    return c;
}

std::int64_t count(const char *query)
{
    SQLite::Database db = get_connection();
    return db.execAndGet(query).getInt64();
}

std::int64_t new_invoice(const QString &customer)
{
    return create_quote(customer, QStringLiteral("案件"), std::nullopt, {}, std::nullopt,
                        DOCUMENT_TYPE_INVOICE, QStringLiteral("2026-01-10T10:00:00"));
}

} // namespace

class TestDbQuotes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void create_and_read();
    void lists_by_type_newest_first();
    void update_header_data();
    void update_header();
    void tax_rounding_data();
    void tax_rounding();
    void deadline_data();
    void deadline();
    void lines_round_trip();
    void tax_included_flags();
    void deleting_lines_clears_matches();
    void delete_quote_releases_everything();
    void invoice_and_back();
    void failing_operation_commits_nothing();
    void sales_lines();
};

void TestDbQuotes::create_and_read()
{
    test::Sandbox sandbox;
    const std::int64_t customer = create_customer(customer_named(QStringLiteral("山田商店")));
    const std::int64_t id = create_quote(QStringLiteral("山田商店"), QStringLiteral("PC入替"), customer,
                                         QStringLiteral("備考"), QStringLiteral("2026-01-05T09:00:00"),
                                         DOCUMENT_TYPE_QUOTE, std::nullopt, QStringLiteral("様"));
    const std::optional<Quote> q = get_quote(id);
    QVERIFY(q);
    QCOMPARE(q->customer_id, std::optional<std::int64_t>(customer));
    QCOMPARE(q->customer_name, QStringLiteral("山田商店"));
    QCOMPARE(q->project_name, QStringLiteral("PC入替"));
    QCOMPARE(q->notes, QStringLiteral("備考"));
    QCOMPARE(q->created_at, QStringLiteral("2026-01-05T09:00:00"));
    QCOMPARE(q->status, QStringLiteral("作成中"));
    QCOMPARE(q->document_type, DOCUMENT_TYPE_QUOTE);
    QCOMPARE(q->honorific, QStringLiteral("様"));
    QVERIFY(!q->issued_at && !q->due_date && !q->validity_date && !q->tax_rounding && !q->sent);
    QVERIFY(!get_quote(id + 1));

    // Without a date the quote is dated now, to the second.
    const std::optional<Quote> now = get_quote(create_quote(QStringLiteral("A"), QStringLiteral("B")));
    QVERIFY(QDateTime::fromString(now->created_at, Qt::ISODate).secsTo(QDateTime::currentDateTime()) < 5);
    QCOMPARE(now->created_at.size(), 19);

    set_quote_sent(id, true);
    QVERIFY(get_quote(id)->sent);
    set_quote_sent(id, false);
    QVERIFY(!get_quote(id)->sent);
}

void TestDbQuotes::lists_by_type_newest_first()
{
    test::Sandbox sandbox;
    const std::int64_t a = create_quote("A", "1", std::nullopt, {}, QStringLiteral("2026-01-02T00:00:00"));
    const std::int64_t b = create_quote("B", "2", std::nullopt, {}, QStringLiteral("2026-03-01T00:00:00"),
                                        DOCUMENT_TYPE_INVOICE, QStringLiteral("2026-03-02T00:00:00"));
    const std::int64_t c = create_quote("C", "3", std::nullopt, {}, QStringLiteral("2026-02-01T00:00:00"));
    add_quote_item(a, line("a1", 1, 2));
    add_quote_item(b, line("b1", 1, 2));
    add_quote_item(a, line("a2", 1, 2));

    auto ids = [](const std::vector<Quote> &qs) {
        QList<std::int64_t> out;
        for (const Quote &q : qs)
            out << q.id;
        return out;
    };
    QCOMPARE(ids(list_quotes()), (QList<std::int64_t>{b, c, a}));
    QCOMPARE(ids(list_quotes(DOCUMENT_TYPE_QUOTE)), (QList<std::int64_t>{c, a}));
    QCOMPARE(ids(list_quotes(DOCUMENT_TYPE_INVOICE)), (QList<std::int64_t>{b}));

    const std::vector<Quote> with_items = list_quotes_with_items(DOCUMENT_TYPE_QUOTE);
    QCOMPARE(ids(with_items), (QList<std::int64_t>{c, a}));
    QCOMPARE(with_items[0].items.size(), std::size_t(0));
    QCOMPARE(with_items[1].items.size(), std::size_t(2));
    QCOMPARE(with_items[1].items[0].product_name, QStringLiteral("a1"));
    QCOMPARE(with_items[1].items[1].product_name, QStringLiteral("a2"));
    QCOMPARE(list_quotes_with_items()[0].items.at(0).product_name, QStringLiteral("b1"));
}

void TestDbQuotes::update_header_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("created");
    QTest::addColumn<QString>("issued");
    const QString c0 = QStringLiteral("2026-01-01T00:00:00");
    const QString i0 = QStringLiteral("2026-01-02T00:00:00");
    const QString v = QStringLiteral("2026-05-05");
    QTest::newRow("created_at") << "created_at" << v << v << i0;
    QTest::newRow("issued_at") << "issued_at" << v << c0 << v;
    QTest::newRow("other column") << "status" << v << c0 << i0;
    QTest::newRow("spliced text") << "created_at = '1', notes" << v << c0 << i0;
    QTest::newRow("empty value") << "created_at"
                                 << "" << c0 << i0;
    QTest::newRow("no field") << "" << v << c0 << i0;
}

void TestDbQuotes::update_header()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, created);
    QFETCH(QString, issued);
    test::Sandbox sandbox;
    const std::int64_t customer = create_customer(customer_named(QStringLiteral("B")));
    const std::int64_t id = create_quote("A", "P", std::nullopt, {}, QStringLiteral("2026-01-01T00:00:00"),
                                         DOCUMENT_TYPE_INVOICE, QStringLiteral("2026-01-02T00:00:00"));
    update_quote_header(id, QStringLiteral("B"), QStringLiteral("Q"), customer, QStringLiteral("N"), field,
                        value, QStringLiteral("様"));
    const Quote q = *get_quote(id);
    QCOMPARE(q.customer_name, QStringLiteral("B"));
    QCOMPARE(q.project_name, QStringLiteral("Q"));
    QCOMPARE(q.customer_id, std::optional<std::int64_t>(customer));
    QCOMPARE(q.notes, QStringLiteral("N"));
    QCOMPARE(q.honorific, QStringLiteral("様"));
    QCOMPARE(q.created_at, created);
    QCOMPARE(q.issued_at, std::optional<QString>(issued));
    QCOMPARE(q.status, QStringLiteral("作成中"));
}

void TestDbQuotes::tax_rounding_data()
{
    QTest::addColumn<std::optional<QString>>("value");
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QString>("error");
    QTest::newRow("trimmed") << std::optional<QString>(" floor ") << std::optional<QString>("floor") << "";
    QTest::newRow("round") << std::optional<QString>("round") << std::optional<QString>("round") << "";
    QTest::newRow("empty") << std::optional<QString>("") << std::optional<QString>() << "";
    QTest::newRow("blank") << std::optional<QString>("  ") << std::optional<QString>() << "";
    QTest::newRow("null") << std::optional<QString>() << std::optional<QString>() << "";
    QTest::newRow("unknown") << std::optional<QString>("half") << std::optional<QString>("ceil")
                             << "不正な端数処理: 'half'";
    QTest::newRow("upper case") << std::optional<QString>("ROUND") << std::optional<QString>("ceil")
                                << "不正な端数処理: 'ROUND'";
}

void TestDbQuotes::tax_rounding()
{
    QFETCH(std::optional<QString>, value);
    QFETCH(std::optional<QString>, stored);
    QFETCH(QString, error);
    test::Sandbox sandbox;
    const std::int64_t id = create_quote("A", "B");
    set_quote_tax_rounding(id, QStringLiteral("ceil"));
    try {
        set_quote_tax_rounding(id, value);
        QVERIFY2(error.isEmpty(), "a bad value was accepted");
    } catch (const ValueError &e) {
        QCOMPARE(e.message(), error);
    }
    QCOMPARE(get_quote(id)->tax_rounding, stored);
}

void TestDbQuotes::deadline_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<std::optional<QString>>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<std::optional<QString>>("validity");
    QTest::addColumn<std::optional<QString>>("due");
    const std::optional<QString> old = QStringLiteral("2025-12-31");
    const std::optional<QString> none;
    QTest::newRow("quote date-time cut") << "見積書" << std::optional<QString>("2026-03-01T00:00") << true
                                         << std::optional<QString>("2026-03-01") << old;
    QTest::newRow("invoice") << "請求書" << std::optional<QString>(" 2026-04-30 ") << true << old
                             << std::optional<QString>("2026-04-30");
    QTest::newRow("empty is automatic") << "見積書" << std::optional<QString>("") << true << none << old;
    QTest::newRow("null is automatic") << "請求書" << none << true << old << none;
    QTest::newRow("no such day") << "見積書" << std::optional<QString>("2026-02-30") << false << old << old;
    QTest::newRow("slashes") << "請求書" << std::optional<QString>("2026/03/01") << false << old << old;
    QTest::newRow("short") << "見積書" << std::optional<QString>("2026-3-1") << false << old << old;
    QTest::newRow("words") << "見積書" << std::optional<QString>("来月末") << false << old << old;
}

void TestDbQuotes::deadline()
{
    QFETCH(QString, type);
    QFETCH(std::optional<QString>, value);
    QFETCH(bool, ok);
    QFETCH(std::optional<QString>, validity);
    QFETCH(std::optional<QString>, due);
    test::Sandbox sandbox;
    const std::int64_t id = create_quote("A", "B");
    set_quote_deadline(id, DOCUMENT_TYPE_QUOTE, QStringLiteral("2025-12-31"));
    set_quote_deadline(id, DOCUMENT_TYPE_INVOICE, QStringLiteral("2025-12-31"));
    bool accepted = true;
    try {
        set_quote_deadline(id, type, value);
    } catch (const ValueError &e) {
        accepted = false;
        QVERIFY(!e.message().isEmpty());
    }
    QCOMPARE(accepted, ok);
    QCOMPARE(get_quote(id)->validity_date, validity);
    QCOMPARE(get_quote(id)->due_date, due);
}

void TestDbQuotes::lines_round_trip()
{
    test::Sandbox sandbox;
    const std::int64_t id = create_quote("A", "B");
    LineItem li;
    li.product_name = QStringLiteral("SSD 1TB");
    li.product_detail = QStringLiteral("型番 X\n保証 1年");
    li.source_url = QStringLiteral("https://shop.example.jp/ssd");
    li.unit_price = 9800.5;
    li.quantity = 3;
    li.unit = QStringLiteral("台");
    li.margin_rate = 15;
    li.round_unit = 100;
    li.round_mode = QStringLiteral("down");
    li.sale_price = 11200;
    li.tax_included = true;
    li.shop_name = QStringLiteral("  ヨドバシ.com ");
    li.invoice_number = QStringLiteral("T1234567890123");
    li.inventory_mirror_id = 42;
    const std::int64_t first = add_quote_item(id, li);
    const std::int64_t second = add_quote_item(id, line("作業費", 0, 5000));
    QVERIFY(second > first);

    const std::vector<LineItem> items = list_quote_items(id);
    QCOMPARE(items.size(), std::size_t(2));
    const LineItem &r = items[0];
    QCOMPARE(r.id, first);
    QCOMPARE(r.quote_id, id);
    QCOMPARE(r.product_name, li.product_name);
    QCOMPARE(r.product_detail, li.product_detail);
    QCOMPARE(r.source_url, li.source_url);
    QCOMPARE(r.unit_price, 9800.5);
    QCOMPARE(r.quantity, std::int64_t(3));
    QCOMPARE(r.unit, QStringLiteral("台"));
    QCOMPARE(r.margin_rate, 15.0);
    QCOMPARE(r.round_unit, std::int64_t(100));
    QCOMPARE(r.round_mode, QStringLiteral("down"));
    QCOMPARE(r.sale_price, 11200.0);
    QVERIFY(r.tax_included);
    QCOMPARE(r.shop_name, QStringLiteral("ヨドバシ.com"));
    QCOMPARE(r.invoice_number, li.invoice_number);
    QCOMPARE(r.inventory_mirror_id, std::optional<std::int64_t>(42));
    QCOMPARE(r.fetched_at.size(), 19);
    QCOMPARE(items[1].unit, QStringLiteral("個"));
    QVERIFY(!items[1].inventory_mirror_id);
}

void TestDbQuotes::tax_included_flags()
{
    test::Sandbox sandbox;
    const std::int64_t id = create_quote("A", "B");
    const std::int64_t other = create_quote("C", "D");
    add_quote_item(id, line("x", 100, 120));
    add_quote_item(id, line("y", 100, 120));
    add_quote_item(other, line("z", 100, 120));
    apply_tax_included_discount(id);
    for (const LineItem &li : list_quote_items(id)) {
        QVERIFY(li.tax_included);
        QCOMPARE(li.sale_price, 120.0);
    }
    QVERIFY(!list_quote_items(other)[0].tax_included);
    clear_tax_included(id);
    for (const LineItem &li : list_quote_items(id))
        QVERIFY(!li.tax_included);
}

void TestDbQuotes::deleting_lines_clears_matches()
{
    test::Sandbox sandbox;
    const std::int64_t id = new_invoice("A");
    const std::int64_t item = add_quote_item(id, line("SSD", 9000, 11000));
    const std::int64_t mirror = add_manual_purchase_mirror("SSD", 1, 9000, "2026-01-05");
    set_purchase_mirror_match(mirror, item, id, "SSD", "A", 11000, "2026-01-10");
    QVERIFY(get_purchase_mirror(mirror)->matched_item_id);

    delete_quote_items(id);
    QVERIFY(list_quote_items(id).empty());
    QVERIFY(get_quote(id));
    const Purchase p = *get_purchase_mirror(mirror);
    QVERIFY(!p.matched_item_id && !p.matched_quote_id && !p.matched_product_name &&
            !p.matched_customer_name && !p.matched_sales_amount && !p.matched_invoice_date);
    QVERIFY(list_inventory_allocations().empty());
    QCOMPARE(list_inventory_items().size(), std::size_t(1));
}

void TestDbQuotes::delete_quote_releases_everything()
{
    test::Sandbox sandbox;
    const std::int64_t customer = create_customer(customer_named(QStringLiteral("A")));
    const std::int64_t id = create_quote("A", "B", customer);
    const std::int64_t matched = add_quote_item(id, line("SSD", 9000, 11000));
    const std::int64_t reserved = add_quote_item(id, line("HDD", 5000, 6000));
    const std::int64_t keep = create_quote("C", "D");
    const std::int64_t kept_line = add_quote_item(keep, line("X", 1, 2));
    const std::int64_t m1 = add_manual_purchase_mirror("SSD", 1, 9000, "2026-01-05");
    const std::int64_t m2 = add_manual_purchase_mirror("HDD", 1, 5000, "2026-01-05");
    set_purchase_mirror_match(m1, matched, id, "SSD", "A", 11000, "2026-01-10");
    create_inventory_allocation(m2, reserved, 1);
    add_purchase_match_candidate(m2, matched, id, "SSD", "A", 11000, "2026-01-10");
    set_item_invoice_number(kept_line, QStringLiteral("T0000000000001"));
    {
        SQLite::Database db = get_connection();
        SQLite::Statement st(db, "INSERT INTO item_invoice_numbers VALUES (?, 'T1111111111111', 'x')");
        st.bind(1, static_cast<int64_t>(reserved));
        st.exec();
    }

    delete_quote(id);
    QVERIFY(!get_quote(id));
    QVERIFY(list_quote_items(id).empty());
    QVERIFY(list_inventory_allocations().empty());
    QCOMPARE(count_pending_purchase_matches(), 0);
    QCOMPARE(get_item_invoice_numbers(),
             (QMap<std::int64_t, QString>{{kept_line, QStringLiteral("T0000000000001")}}));
    QCOMPARE(list_inventory_items().size(), std::size_t(2));
    QVERIFY(get_matched_item_ids().isEmpty());
    QVERIFY(get_quote(keep));
    QCOMPARE(list_quote_items(keep).size(), std::size_t(1));

    // Deleting a customer keeps its quotes' names and unlinks them.
    const std::int64_t linked = create_quote("A", "E", customer);
    delete_customer(customer);
    QCOMPARE(get_quote(linked)->customer_name, QStringLiteral("A"));
    QVERIFY(!get_quote(linked)->customer_id);
}

void TestDbQuotes::invoice_and_back()
{
    test::Sandbox sandbox;
    const std::int64_t id = create_quote("A", "B");
    const std::int64_t matched = add_quote_item(id, line("SSD", 9000, 11000));
    const std::int64_t picked = add_quote_item(id, line("HDD", 5000, 6000));
    const std::int64_t stock = add_manual_purchase_mirror("HDD", 2, 5000, "2026-01-03");
    create_inventory_allocation(stock, picked, 1);
    set_quote_deadline(id, DOCUMENT_TYPE_INVOICE, QStringLiteral("2026-02-28"));

    mark_as_invoice(id);
    confirm_inventory_allocations_for_quote(id);
    Quote q = *get_quote(id);
    QCOMPARE(q.document_type, DOCUMENT_TYPE_INVOICE);
    QVERIFY(q.issued_at && q.issued_at->size() == 19);
    QVERIFY(!q.due_date);

    const std::int64_t bought = add_manual_purchase_mirror("SSD", 1, 9000, "2026-01-05");
    set_purchase_mirror_match(bought, matched, id, "SSD", "A", 11000, *q.issued_at);
    add_purchase_match_candidate(stock, matched, id, "SSD", "A", 11000, *q.issued_at);
    const std::int64_t other = new_invoice("Z");
    const std::int64_t other_line = add_quote_item(other, line("Z", 1, 2));
    add_purchase_match_candidate(stock, other_line, other, "Z", "Z", 2, "2026-01-10");
    set_quote_deadline(id, DOCUMENT_TYPE_INVOICE, QStringLiteral("2026-02-28"));

    revert_invoice_to_quote(id);
    q = *get_quote(id);
    QCOMPARE(q.document_type, DOCUMENT_TYPE_QUOTE);
    QVERIFY(!q.issued_at);
    QVERIFY(!q.due_date);
    const Purchase p = *get_purchase_mirror(bought);
    QVERIFY(!p.matched_item_id && !p.matched_quote_id && !p.matched_product_name &&
            !p.matched_customer_name && !p.matched_sales_amount && !p.matched_invoice_date);
    const std::vector<Allocation> allocations = list_inventory_allocations();
    QCOMPARE(allocations.size(), std::size_t(1)); // the match allocation is gone
    QCOMPARE(allocations[0].mirror_id, stock);
    QCOMPARE(allocations[0].quote_item_id, picked);
    QCOMPARE(allocations[0].status, ALLOCATION_RESERVED);
    // Only the candidates of this quote go.
    const auto candidates = list_all_purchase_match_candidates_grouped();
    QCOMPARE(candidates.value(stock).size(), std::size_t(1));
    QCOMPARE(candidates.value(stock)[0].quote_id, other);
    QCOMPARE(get_purchase_mirror_remaining_quantity(bought), 1.0);
}

void TestDbQuotes::failing_operation_commits_nothing()
{
    test::Sandbox sandbox;
    const std::int64_t id = new_invoice("A");
    const std::int64_t item = add_quote_item(id, line("SSD", 9000, 11000));
    const std::int64_t other = add_quote_item(create_quote("B", "C"), line("SSD", 9000, 11000));
    const std::int64_t mirror = add_manual_purchase_mirror("SSD", 2, 9000, "2026-01-05");
    create_inventory_allocation(mirror, other, 1);
    {
        SQLite::Database db = get_connection();
        db.exec("CREATE TRIGGER test_refuse_allocation BEFORE INSERT ON inventory_allocations "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        db.exec("CREATE TRIGGER test_refuse_line_delete BEFORE DELETE ON quote_items "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    // The matched columns are written first; the match allocation of the remaining unit then fails.
    QVERIFY_THROWS_EXCEPTION(SQLite::Exception,
                             set_purchase_mirror_match(mirror, item, id, "SSD", "A", 1, "2026-01-10"));
    QVERIFY(!get_purchase_mirror(mirror)->matched_item_id);
    QCOMPARE(list_inventory_allocations().size(), std::size_t(1));

    {
        SQLite::Database db = get_connection();
        db.exec("DROP TRIGGER test_refuse_allocation");
    }
    set_purchase_mirror_match(mirror, item, id, "SSD", "A", 1, "2026-01-10");
    // The matches are cleared first; the deletion of the lines then fails.
    QVERIFY_THROWS_EXCEPTION(SQLite::Exception, delete_quote_items(id));
    QCOMPARE(get_purchase_mirror(mirror)->matched_item_id, std::optional<std::int64_t>(item));
    QCOMPARE(list_quote_items(id).size(), std::size_t(1));

    // A caller's bundle of operations is all or nothing as well.
    QVERIFY_THROWS_EXCEPTION(SQLite::Exception, with_transaction([](SQLite::Database &db) {
                                 const std::int64_t q = create_quote(db, "A", "B");
                                 add_quote_item(db, q, line("x", 1, 2));
                                 db.exec("INSERT INTO no_such_table VALUES (1)");
                             }));
    QCOMPARE(count("SELECT COUNT(*) FROM quotes"), 2);
    QCOMPARE(count("SELECT COUNT(*) FROM quote_items"), 2);
}

void TestDbQuotes::sales_lines()
{
    test::Sandbox sandbox;
    const std::int64_t older =
        create_quote("古い", "P1", std::nullopt, {}, QStringLiteral("2026-01-01T00:00:00"),
                     DOCUMENT_TYPE_INVOICE, QStringLiteral("2026-01-05T00:00:00"));
    const std::int64_t newer =
        create_quote("新しい", "P2", std::nullopt, {}, QStringLiteral("2026-02-01T00:00:00"),
                     DOCUMENT_TYPE_INVOICE, QStringLiteral("2026-02-05T00:00:00"));
    const std::int64_t quote = create_quote("見積", "P3");
    const std::int64_t l1 = add_quote_item(newer, line("A", 800, 1000));
    const std::int64_t l2 = add_quote_item(newer, line("B", 0, 2000));
    const std::int64_t l3 = add_quote_item(older, line("C", 100, 300, 2));
    add_quote_item(quote, line("D", 1, 2));

    const std::vector<SalesLine> lines = list_invoiced_sales_items();
    QCOMPARE(lines.size(), std::size_t(3));
    QCOMPARE(lines[0].item_id, l1);
    QCOMPARE(lines[1].item_id, l2);
    QCOMPARE(lines[2].item_id, l3);
    QCOMPARE(lines[0].quote_id, newer);
    QCOMPARE(lines[0].customer_name, QStringLiteral("新しい"));
    QCOMPARE(lines[0].project_name, QStringLiteral("P2"));
    QCOMPARE(lines[0].issued_at, std::optional<QString>("2026-02-05T00:00:00"));
    QCOMPARE(lines[0].quote_created_at, QStringLiteral("2026-02-01T00:00:00"));
    QCOMPARE(lines[0].line_ex, 1000.0);
    QCOMPARE(lines[1].line_ex, 2000.0);
    QCOMPARE(lines[0].line_tax, 100.0);
    QCOMPARE(lines[1].line_tax, 200.0);
    // Profit: the line's share of the tax-inclusive total minus its cost; the invoice adds up.
    QCOMPARE(lines[0].line_profit + lines[1].line_profit, 3300.0 - 800.0);
    QCOMPARE(lines[2].line_ex, 600.0);
    QCOMPARE(lines[2].line_tax, 60.0);
    QCOMPARE(lines[2].line_profit, 660.0 - 200.0);
}

QTEST_GUILESS_MAIN(TestDbQuotes)
#include "tst_db_quotes.moc"
