// Purchase mirror, stock allocations, matches, candidates and registration numbers.
#include "db/database.h"
#include "errors.h"
#include "testutil.h"

#include <QtTest/QTest>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace orvane;

namespace {

PurchaseInput synced(std::int64_t source_id, double quantity = 1,
                     const QString &date = QStringLiteral("2026-01-05"))
{
    PurchaseInput p;
    p.source_purchase_id = source_id;
    p.item_name = QStringLiteral("品物 %1").arg(source_id);
    p.quantity = quantity;
    p.unit_price = 1100;
    p.total_price = 1100 * quantity;
    p.purchase_date = date;
    p.supplier_name = QStringLiteral("Amazon.co.jp");
    p.supplier_address = QStringLiteral("auto-confirm@amazon.co.jp");
    return p;
}

std::int64_t mirror_id_of(std::int64_t source_id)
{
    SQLite::Database db = get_connection();
    SQLite::Statement st(db, "SELECT id FROM purchase_mirror WHERE source_purchase_id = ?");
    st.bind(1, static_cast<int64_t>(source_id));
    return st.executeStep() ? st.getColumn(0).getInt64() : 0;
}

std::int64_t invoice_line(const QString &shop = {})
{
    const std::int64_t q =
        create_quote(QStringLiteral("客"), QStringLiteral("案件"), std::nullopt, {}, std::nullopt,
                     DOCUMENT_TYPE_INVOICE, QStringLiteral("2026-01-10T00:00:00"));
    LineItem li;
    li.product_name = QStringLiteral("SSD");
    li.shop_name = shop;
    return add_quote_item(q, li);
}

std::int64_t quote_of(std::int64_t item_id)
{
    SQLite::Database db = get_connection();
    SQLite::Statement st(db, "SELECT quote_id FROM quote_items WHERE id = ?");
    st.bind(1, static_cast<int64_t>(item_id));
    st.executeStep();
    return st.getColumn(0).getInt64();
}

void match(std::int64_t mirror, std::int64_t item)
{
    set_purchase_mirror_match(mirror, item, quote_of(item), QStringLiteral("SSD"), QStringLiteral("客"),
                              12000, QStringLiteral("2026-01-10"));
}

QList<std::int64_t> ids(const std::vector<Purchase> &rows)
{
    QList<std::int64_t> out;
    for (const Purchase &p : rows)
        out << p.id;
    return out;
}

} // namespace

class TestDbPurchases : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void manual_ids_count_down();
    void manual_total_rounds_half_to_even_data();
    void manual_total_rounds_half_to_even();
    void manual_rows_only();
    void upsert_keeps_matches();
    void prune();
    void match_allocates_remaining_quantity();
    void match_on_fully_allocated_purchase();
    void stock_reads();
    void seller_name();
    void list_order_as_sqlite_orders();
    void candidates();
    void supplier_numbers();
    void import_rule();
    void purchase_and_item_numbers();
};

void TestDbPurchases::manual_ids_count_down()
{
    test::Sandbox sandbox;
    upsert_purchase_mirror(synced(500));
    const std::int64_t a = add_manual_purchase_mirror("A", 1, 100, "2026-01-01");
    const std::int64_t b = add_manual_purchase_mirror("B", 1, 100, "2026-01-01");
    QCOMPARE(get_purchase_mirror(a)->source_purchase_id, std::int64_t(-1));
    QCOMPARE(get_purchase_mirror(b)->source_purchase_id, std::int64_t(-2));
    QVERIFY(delete_manual_purchase_mirror(b));
    const std::int64_t c = add_manual_purchase_mirror("C", 1, 100, "2026-01-01");
    QCOMPARE(get_purchase_mirror(c)->source_purchase_id, std::int64_t(-2));
    const Purchase p = *get_purchase_mirror(a);
    QCOMPARE(p.source, PURCHASE_SOURCE_MANUAL);
    QCOMPARE(p.synced_at.size(), 19);
}

void TestDbPurchases::manual_total_rounds_half_to_even_data()
{
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("unit_price");
    QTest::addColumn<double>("total");
    QTest::newRow("1.5 up") << 3.0 << 0.5 << 2.0;
    QTest::newRow("2.5 to even") << 5.0 << 0.5 << 2.0;
    QTest::newRow("3.5 up") << 7.0 << 0.5 << 4.0;
    QTest::newRow("fractional quantity") << 1.5 << 1001.0 << 1502.0; // 1501.5
    QTest::newRow("plain") << 2.0 << 1980.0 << 3960.0;
}

void TestDbPurchases::manual_total_rounds_half_to_even()
{
    QFETCH(double, quantity);
    QFETCH(double, unit_price);
    QFETCH(double, total);
    test::Sandbox sandbox;
    const std::int64_t id =
        add_manual_purchase_mirror("A", quantity, unit_price, "2026-01-01", "店", "住所", true, 0.08);
    const Purchase p = *get_purchase_mirror(id);
    QCOMPARE(p.total_price, total);
    QVERIFY(p.entered_as_exclusive);
    QCOMPARE(p.tax_rate, 0.08);
    QVERIFY(update_manual_purchase_mirror(id, "B", quantity * 2, unit_price, "2026-01-02"));
    QCOMPARE(get_purchase_mirror(id)->total_price, std::nearbyint(quantity * 2 * unit_price));
}

void TestDbPurchases::manual_rows_only()
{
    test::Sandbox sandbox;
    upsert_purchase_mirror(synced(7));
    const std::int64_t mirrored = mirror_id_of(7);
    const std::int64_t manual =
        add_manual_purchase_mirror("手入力", 2, 500, "2026-01-01", "近所の店", "", false, 0.1);
    const QString synced_at = get_purchase_mirror(manual)->synced_at;

    QVERIFY(!update_manual_purchase_mirror(mirrored, "X", 9, 9, "2026-02-02"));
    QCOMPARE(get_purchase_mirror(mirrored)->item_name, QStringLiteral("品物 7"));
    QVERIFY(!delete_manual_purchase_mirror(mirrored));
    QVERIFY(get_purchase_mirror(mirrored));
    QVERIFY(!update_manual_purchase_mirror(manual + 100, "X", 1, 1, "2026-02-02"));

    QVERIFY(
        update_manual_purchase_mirror(manual, "直した", 3, 400, "2026-01-03", "別の店", "大阪", true, 0.08));
    const Purchase p = *get_purchase_mirror(manual);
    QCOMPARE(p.item_name, QStringLiteral("直した"));
    QCOMPARE(p.quantity, 3.0);
    QCOMPARE(p.unit_price, 400.0);
    QCOMPARE(p.total_price, 1200.0);
    QCOMPARE(p.purchase_date, QStringLiteral("2026-01-03"));
    QCOMPARE(p.supplier_name, QStringLiteral("別の店"));
    QCOMPARE(p.supplier_address, QStringLiteral("大阪"));
    QVERIFY(p.entered_as_exclusive);
    QCOMPARE(p.tax_rate, 0.08);
    QCOMPARE(p.synced_at, synced_at);
    QCOMPARE(p.source_purchase_id, std::int64_t(-1));
}

void TestDbPurchases::upsert_keeps_matches()
{
    test::Sandbox sandbox;
    upsert_purchase_mirror(synced(1, 2));
    const std::int64_t id = mirror_id_of(1);
    const std::int64_t item = invoice_line();
    match(id, item);
    set_purchase_mirror_dismissed(id, true);
    set_purchase_invoice_number(id, QStringLiteral("T1234567890123"));

    PurchaseInput changed = synced(1, 3, QStringLiteral("2026-01-06 10:00:00"));
    changed.item_name = QStringLiteral("名前が変わった");
    changed.unit_price = 990;
    changed.total_price = 2970;
    changed.supplier_name = QStringLiteral("楽天");
    changed.supplier_address = QStringLiteral("order@rakuten.example");
    upsert_purchase_mirror(changed);
    QCOMPARE(mirror_id_of(1), id);
    const Purchase p = *get_purchase_mirror(id);
    QCOMPARE(p.item_name, changed.item_name);
    QCOMPARE(p.quantity, 3.0);
    QCOMPARE(p.unit_price, 990.0);
    QCOMPARE(p.total_price, 2970.0);
    QCOMPARE(p.purchase_date, changed.purchase_date);
    QCOMPARE(p.supplier_name, changed.supplier_name);
    QCOMPARE(p.supplier_address, changed.supplier_address);
    QCOMPARE(p.matched_item_id, std::optional<std::int64_t>(item));
    QCOMPARE(p.matched_sales_amount, std::optional<double>(12000));
    QVERIFY(p.inventory_dismissed);
    QCOMPARE(p.source, PURCHASE_SOURCE_HAVERLIT);
    QCOMPARE(list_inventory_allocations().size(), std::size_t(1));
    QCOMPARE(list_inventory_allocations()[0].quantity, 2.0);
    QCOMPARE(get_purchase_invoice_numbers().value(id), QStringLiteral("T1234567890123"));
}

void TestDbPurchases::prune()
{
    test::Sandbox sandbox;
    for (std::int64_t s : {1, 2, 3})
        upsert_purchase_mirror(synced(s));
    const std::int64_t manual = add_manual_purchase_mirror("手入力", 1, 100, "2026-01-01");
    const std::int64_t allocated = mirror_id_of(2);
    const std::int64_t dropped = mirror_id_of(3);
    const std::int64_t item = invoice_line();
    create_inventory_allocation(allocated, item, 1);
    add_purchase_match_candidate(dropped, item, quote_of(item), "SSD", "客", 100, "2026-01-10");
    set_purchase_invoice_number(dropped, QStringLiteral("T1111111111111"));

    QCOMPARE(prune_purchase_mirror({1}), 1);
    QVERIFY(!get_purchase_mirror(dropped));
    QCOMPARE(count_pending_purchase_matches(), 0);
    QVERIFY(get_purchase_invoice_numbers().isEmpty());
    const std::optional<QString> stamp = get_purchase_mirror(allocated)->source_removed_at;
    QVERIFY(stamp && stamp->size() == 19);
    QVERIFY(!get_purchase_mirror(mirror_id_of(1))->source_removed_at);
    QVERIFY(get_purchase_mirror(manual));
    QCOMPARE(list_quote_ids_with_removed_source_allocations(), QSet<std::int64_t>({quote_of(item)}));

    // A second pass keeps the first stamp, even once the companion lists the purchase again.
    {
        SQLite::Database db = get_connection();
        SQLite::Statement st(
            db, "UPDATE purchase_mirror SET source_removed_at = '2020-01-01T00:00:00' WHERE id = ?");
        st.bind(1, static_cast<int64_t>(allocated));
        st.exec();
    }
    QCOMPARE(prune_purchase_mirror({}), 1); // only purchase 1 is deleted
    upsert_purchase_mirror(synced(2));
    QCOMPARE(get_purchase_mirror(allocated)->source_removed_at,
             std::optional<QString>("2020-01-01T00:00:00"));
    QVERIFY(get_purchase_mirror(manual));
    QCOMPARE(prune_purchase_mirror({}), 0);
}

void TestDbPurchases::match_allocates_remaining_quantity()
{
    test::Sandbox sandbox;
    const std::int64_t mirror = add_manual_purchase_mirror("SSD", 3, 9000, "2026-01-05");
    const std::int64_t picked = add_quote_item(create_quote("別", "見積"), LineItem{});
    const std::int64_t picked_alloc = create_inventory_allocation(mirror, picked, 1);
    const std::int64_t item = invoice_line();
    QCOMPARE(get_purchase_mirror_remaining_quantity(mirror), 2.0);

    match(mirror, item);
    const Purchase p = *get_purchase_mirror(mirror);
    QCOMPARE(p.matched_item_id, std::optional<std::int64_t>(item));
    QCOMPARE(p.matched_quote_id, std::optional<std::int64_t>(quote_of(item)));
    QCOMPARE(p.matched_product_name, std::optional<QString>("SSD"));
    QCOMPARE(p.matched_customer_name, std::optional<QString>("客"));
    QCOMPARE(p.matched_invoice_date, std::optional<QString>("2026-01-10"));
    std::vector<Allocation> allocs = list_inventory_allocations();
    QCOMPARE(allocs.size(), std::size_t(2));
    QCOMPARE(allocs[1].quote_item_id, item);
    QCOMPARE(allocs[1].quantity, 2.0);
    QCOMPARE(allocs[1].status, ALLOCATION_CONFIRMED);
    QCOMPARE(get_purchase_mirror_remaining_quantity(mirror), 0.0);
    QCOMPARE(get_matched_item_ids(), QSet<std::int64_t>({item}));
    QCOMPARE(get_purchase_mirror_matches_by_item_id().value(item).id, mirror);

    clear_purchase_mirror_match(mirror);
    QVERIFY(!get_purchase_mirror(mirror)->matched_item_id);
    allocs = list_inventory_allocations();
    QCOMPARE(allocs.size(), std::size_t(1));
    QCOMPARE(allocs[0].id, picked_alloc);
    QVERIFY(list_inventory_items().empty()); // still allocated to the other quote
    QCOMPARE(ids(list_unmatched_purchase_mirror()), QList<std::int64_t>());
    delete_quote_items(quote_of(picked));
    QCOMPARE(ids(list_inventory_items()), QList<std::int64_t>({mirror}));
    QCOMPARE(ids(list_unmatched_purchase_mirror()), QList<std::int64_t>({mirror}));
}

void TestDbPurchases::match_on_fully_allocated_purchase()
{
    test::Sandbox sandbox;
    const std::int64_t mirror = add_manual_purchase_mirror("SSD", 1, 9000, "2026-01-05");
    const std::int64_t picked = add_quote_item(create_quote("別", "見積"), LineItem{});
    create_inventory_allocation(mirror, picked, 1);
    const std::int64_t item = invoice_line();
    match(mirror, item);
    QCOMPARE(get_purchase_mirror(mirror)->matched_item_id, std::optional<std::int64_t>(item));
    QCOMPARE(list_inventory_allocations().size(), std::size_t(1));
    // Matching a purchase that no longer exists writes nothing.
    set_purchase_mirror_match(mirror + 50, item, 1, "SSD", "客", 1, "2026-01-10");
    QCOMPARE(list_inventory_allocations().size(), std::size_t(1));
    QCOMPARE(get_purchase_mirror_remaining_quantity(mirror + 50), 0.0);
}

void TestDbPurchases::stock_reads()
{
    test::Sandbox sandbox;
    upsert_purchase_mirror(synced(1, 2, "2026-01-03"));
    upsert_purchase_mirror(synced(2, 1, "2026-01-09"));
    upsert_purchase_mirror(synced(3, 1, "2026-01-05"));
    upsert_purchase_mirror(synced(4, 5, "2026-01-05"));
    const std::int64_t half = mirror_id_of(1), newest = mirror_id_of(2), dismissed = mirror_id_of(3),
                       removed = mirror_id_of(4);
    const std::int64_t line = add_quote_item(create_quote("A", "B"), LineItem{});
    create_inventory_allocation(half, line, 1);
    create_inventory_allocation(removed, line, 1);
    set_purchase_mirror_dismissed(dismissed, true);
    {
        SQLite::Database db = get_connection();
        SQLite::Statement st(
            db, "UPDATE purchase_mirror SET source_removed_at = '2026-01-20T00:00:00' WHERE id = ?");
        st.bind(1, static_cast<int64_t>(removed));
        st.exec();
    }

    QCOMPARE(ids(list_inventory_items()), QList<std::int64_t>({newest}));
    QCOMPARE(ids(list_dismissed_inventory_items()), QList<std::int64_t>({dismissed}));
    const std::vector<Purchase> picker = list_available_purchase_mirror_for_picker();
    QCOMPARE(ids(picker), QList<std::int64_t>({newest, dismissed, half})); // date desc, then id desc
    QCOMPARE(picker[2].remaining_quantity, std::optional<double>(1.0));
    QCOMPARE(ids(list_all_purchase_mirror()), QList<std::int64_t>({newest, removed, dismissed, half}));
    const std::vector<Purchase> all = list_purchases_with_remaining();
    QCOMPARE(ids(all), QList<std::int64_t>({newest, removed, dismissed, half}));
    QCOMPARE(all[1].remaining_quantity, std::optional<double>(4.0));
    QVERIFY(!list_all_purchase_mirror()[0].remaining_quantity);

    QVERIFY_THROWS_EXCEPTION(ValueError,
                             create_inventory_allocation(newest, line, 1, QStringLiteral("used")));
    QCOMPARE(list_inventory_allocations().size(), std::size_t(2));
    create_inventory_allocation(newest, line, 1);
    set_purchase_mirror_dismissed(dismissed, false);
    confirm_inventory_allocations_for_quote(quote_of(line));
    for (const Allocation &a : list_inventory_allocations())
        QCOMPARE(a.status, ALLOCATION_CONFIRMED);
    QCOMPARE(ids(list_inventory_items()), QList<std::int64_t>({dismissed}));
}

void TestDbPurchases::seller_name()
{
    test::Sandbox sandbox;
    const std::int64_t plain = invoice_line();
    const std::int64_t with_shop = invoice_line(QStringLiteral("出品者A"));
    const std::int64_t second_shop = invoice_line(QStringLiteral("出品者B"));
    const std::int64_t m1 = add_manual_purchase_mirror("1", 1, 1, "2026-01-01");
    const std::int64_t m2 = add_manual_purchase_mirror("2", 3, 1, "2026-01-01");
    const std::int64_t m3 = add_manual_purchase_mirror("3", 1, 1, "2026-01-01");
    match(m1, with_shop); // shop of the matched line
    create_inventory_allocation(m2, plain, 1, ALLOCATION_CONFIRMED);
    create_inventory_allocation(m2, second_shop, 1, ALLOCATION_CONFIRMED);
    create_inventory_allocation(m2, with_shop, 1, ALLOCATION_CONFIRMED);
    match(m2, plain); // matched line without a shop: the first confirmed allocation with one
    create_inventory_allocation(m3, with_shop, 1, ALLOCATION_RESERVED); // reserved ones do not count

    QCOMPARE(get_purchase_mirror(m1)->seller_name, QStringLiteral("出品者A"));
    QCOMPARE(get_purchase_mirror(m2)->seller_name, QStringLiteral("出品者B"));
    QCOMPARE(get_purchase_mirror(m3)->seller_name, QString());
    QCOMPARE(get_purchase_mirror_matches_by_item_id().value(plain).seller_name, QStringLiteral("出品者B"));

    const std::optional<SalesItemShopContext> ctx = get_sales_item_shop_context(with_shop);
    QVERIFY(ctx);
    QCOMPARE(ctx->shop_name, QStringLiteral("出品者A"));
    QCOMPARE(ctx->product_name, QStringLiteral("SSD"));
    QCOMPARE(ctx->mirror_id, std::optional<std::int64_t>(m1));
    QCOMPARE(ctx->supplier_name, QString());
    QVERIFY(!get_sales_item_shop_context(second_shop)->mirror_id);
    QVERIFY(!get_sales_item_shop_context(9999));
}

// The readers that keep the lists' order in code give SQLite's own order, whatever the dates hold.
void TestDbPurchases::list_order_as_sqlite_orders()
{
    test::Sandbox sandbox;
    const QStringList dates = {QStringLiteral("2026-01-05"),
                               QStringLiteral("2026-01-05T20:00:00"),
                               QStringLiteral("2026-01-05"),
                               QStringLiteral("2026-01-06"),
                               QStringLiteral(""),
                               QStringLiteral("令和8年1月5日"),
                               QStringLiteral("2026-01-05 09:00"),
                               QStringLiteral("2026-01-05T20:00:00"),
                               QStringLiteral("𠀋2026"),
                               QStringLiteral("\uFF10 2026")};
    std::vector<std::int64_t> ids;
    for (const QString &date : dates)
        ids.push_back(add_manual_purchase_mirror(QStringLiteral("品"), 1, 100, date));
    {
        SQLite::Database db = get_connection();
        // Bytes rather than text sort after every text, among themselves by their bytes.
        SQLite::Statement st(db, "UPDATE purchase_mirror SET purchase_date = CAST(? AS BLOB) WHERE id = ?");
        for (const auto &[text, id] : {std::pair("2026-01-01", ids[2]), std::pair("2025", ids[4])}) {
            st.bind(1, text);
            st.bind(2, static_cast<int64_t>(id));
            st.exec();
            st.reset();
        }
    }
    create_inventory_allocation(ids[3], invoice_line(), 1);
    const auto sqlite_order = [](const char *where) {
        std::vector<std::int64_t> out;
        SQLite::Database db = get_connection();
        SQLite::Statement st(db, std::string("SELECT id FROM purchase_mirror pm") + where +
                                     " ORDER BY pm.purchase_date DESC, pm.id DESC");
        while (st.executeStep())
            out.push_back(st.getColumn(0).getInt64());
        return out;
    };
    std::vector<std::int64_t> all;
    for (const Purchase &p : list_all_purchase_mirror())
        all.push_back(p.id);
    QCOMPARE(all, sqlite_order(""));
    std::vector<std::int64_t> unmatched;
    {
        SQLite::Database db = get_connection();
        for (const MatchingPurchase &p : list_unmatched_purchases_for_matching(db))
            unmatched.push_back(p.id);
    }
    QCOMPARE(unmatched, sqlite_order(" WHERE pm.matched_item_id IS NULL AND NOT EXISTS "
                                     "(SELECT 1 FROM inventory_allocations a WHERE a.mirror_id = pm.id)"));
    QCOMPARE(unmatched.size(), dates.size() - 1);
}

void TestDbPurchases::candidates()
{
    test::Sandbox sandbox;
    const std::int64_t m1 = add_manual_purchase_mirror("1", 2, 1, "2026-01-01");
    const std::int64_t m2 = add_manual_purchase_mirror("2", 1, 1, "2026-01-01");
    const std::int64_t a = invoice_line(), b = invoice_line(), c = invoice_line();
    add_purchase_match_candidate(m1, b, quote_of(b), "B", "客B", 200, "2026-01-11");
    add_purchase_match_candidate(m1, a, quote_of(a), "A", "客A", 100, "2026-01-10");
    add_purchase_match_candidate(m2, a, quote_of(a), "A", "客A", 100, "2026-01-10");
    QCOMPARE(count_pending_purchase_matches(), 2);
    // A purchase taken off the inventory list cannot be settled there: no screen counts it.
    set_purchase_mirror_dismissed(m2, true);
    QCOMPARE(count_pending_purchase_matches(), 1);
    set_purchase_mirror_dismissed(m2, false);
    QCOMPARE(count_pending_purchase_matches(), 2);
    const auto grouped = list_all_purchase_match_candidates_grouped();
    QCOMPARE(grouped.value(m1).size(), std::size_t(2));
    QCOMPARE(grouped.value(m1)[0].item_id, b);
    QCOMPARE(grouped.value(m1)[1].customer_name, QStringLiteral("客A"));

    resolve_purchase_match_candidate(m1, c); // not among its candidates
    QCOMPARE(count_pending_purchase_matches(), 2);
    QVERIFY(!get_purchase_mirror(m1)->matched_item_id);

    resolve_purchase_match_candidate(m1, b);
    const Purchase p = *get_purchase_mirror(m1);
    QCOMPARE(p.matched_item_id, std::optional<std::int64_t>(b));
    QCOMPARE(p.matched_customer_name, std::optional<QString>("客B"));
    QCOMPARE(p.matched_sales_amount, std::optional<double>(200));
    QCOMPARE(p.matched_invoice_date, std::optional<QString>("2026-01-11"));
    QCOMPARE(list_inventory_allocations().size(), std::size_t(1));
    QCOMPARE(list_inventory_allocations()[0].quantity, 2.0);
    QCOMPARE(list_all_purchase_match_candidates_grouped().keys(), QList<std::int64_t>({m2}));

    dismiss_purchase_match_candidates(m2);
    QCOMPARE(count_pending_purchase_matches(), 0);
    QVERIFY(!get_purchase_mirror(m2)->matched_item_id);
    add_purchase_match_candidate(m2, a, quote_of(a), "A", "客A", 100, "2026-01-10");
    clear_all_purchase_match_candidates();
    QVERIFY(list_all_purchase_match_candidates_grouped().isEmpty());
}

void TestDbPurchases::supplier_numbers()
{
    test::Sandbox sandbox;
    set_supplier_invoice_number(QStringLiteral("  ヨドバシ.com "), QStringLiteral("T1111111111111"));
    set_supplier_invoice_number(QStringLiteral("アスクル"), QStringLiteral("T2222222222222"));
    QCOMPARE(get_supplier_invoice_numbers(),
             (QMap<QString, QString>{{QStringLiteral("ヨドバシ.com"), QStringLiteral("T1111111111111")},
                                     {QStringLiteral("アスクル"), QStringLiteral("T2222222222222")}}));
    set_supplier_invoice_number(QStringLiteral("アスクル"), QString());
    QCOMPARE(get_supplier_invoice_numbers().keys(), QStringList({"ヨドバシ.com"}));
    for (const QString &name : {QString(), QStringLiteral("   ")}) {
        try {
            set_supplier_invoice_number(name, QStringLiteral("T3333333333333"));
            QFAIL("an empty supplier name was accepted");
        } catch (const ValueError &e) {
            QCOMPARE(e.message(), QStringLiteral("仕入先名が空のため登録番号を保存できません"));
        }
    }
    QCOMPARE(get_supplier_invoice_numbers().size(), 1);
}

void TestDbPurchases::import_rule()
{
    test::Sandbox sandbox;
    const QString shop = QStringLiteral("モノタロウ");
    const QString n1 = QStringLiteral("T1000000000001"), n2 = QStringLiteral("T2000000000002");
    QVERIFY(!import_supplier_invoice_number(QString(), n1));
    QVERIFY(!import_supplier_invoice_number(shop, QString()));
    QVERIFY(!import_supplier_invoice_number(shop, QStringLiteral(" \t　"))); // only blanks
    QVERIFY(get_supplier_invoice_numbers().isEmpty());
    QVERIFY(import_supplier_invoice_number(QStringLiteral(" モノタロウ "), QStringLiteral(" ") + n1 + u' '));
    QCOMPARE(get_supplier_invoice_numbers().value(shop), n1);
    QVERIFY(!import_supplier_invoice_number(shop, n2)); // never overwrites
    QCOMPARE(get_supplier_invoice_numbers().value(shop), n1);

    set_supplier_invoice_number(shop, QString()); // the user deletes it
    QVERIFY(!import_supplier_invoice_number(shop, n1));
    QVERIFY(get_supplier_invoice_numbers().isEmpty());
    QVERIFY(import_supplier_invoice_number(shop, n2)); // the companion's number changed
    QCOMPARE(get_supplier_invoice_numbers().value(shop), n2);

    // A number the user wrote is never replaced by an import.
    set_supplier_invoice_number(QStringLiteral("ツクモ"), n1);
    QVERIFY(!import_supplier_invoice_number(QStringLiteral("ツクモ"), n2));
    QCOMPARE(get_supplier_invoice_numbers().value(QStringLiteral("ツクモ")), n1);
}

void TestDbPurchases::purchase_and_item_numbers()
{
    test::Sandbox sandbox;
    const std::int64_t m = add_manual_purchase_mirror("1", 1, 1, "2026-01-01");
    set_purchase_invoice_number(m, QStringLiteral("T1111111111111"));
    set_purchase_invoice_number(m, QStringLiteral("T2222222222222"));
    QCOMPARE(get_purchase_invoice_numbers(),
             (QMap<std::int64_t, QString>{{m, QStringLiteral("T2222222222222")}}));
    set_purchase_invoice_number(m, QString());
    QVERIFY(get_purchase_invoice_numbers().isEmpty());

    const std::int64_t old_only = invoice_line(), both = invoice_line(), own = invoice_line();
    {
        SQLite::Database db = get_connection();
        SQLite::Statement st(db, "INSERT INTO item_invoice_numbers VALUES (?, ?, 'x')");
        for (auto [id, number] : {std::pair{old_only, "T0000000000001"}, std::pair{both, "T0000000000002"}}) {
            st.bind(1, static_cast<int64_t>(id));
            st.bind(2, number);
            st.exec();
            st.reset();
        }
        SQLite::Statement line(db, "UPDATE quote_items SET invoice_number = 'T9999999999999' WHERE id = ?");
        line.bind(1, static_cast<int64_t>(both));
        line.exec();
    }
    set_item_invoice_number(own, QStringLiteral("T5555555555555"));
    QCOMPARE(get_item_invoice_numbers(),
             (QMap<std::int64_t, QString>{{old_only, QStringLiteral("T0000000000001")},
                                          {both, QStringLiteral("T9999999999999")},
                                          {own, QStringLiteral("T5555555555555")}}));
    // Writing a line's number empties the older place; an empty number lets the line fall back further.
    set_item_invoice_number(old_only, QString());
    QVERIFY(!get_item_invoice_numbers().contains(old_only));
    QCOMPARE(list_quote_items(quote_of(own))[0].invoice_number, QStringLiteral("T5555555555555"));
}

QTEST_GUILESS_MAIN(TestDbPurchases)
#include "tst_db_purchases.moc"
