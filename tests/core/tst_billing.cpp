// Monthly invoicing: closing days and payment terms, the delivery notes of a period, the combined
// invoice against the sum of its notes, the 請求済 marks, their refusal and their release.
#include "billing/closing_rule.h"
#include "billing/combined_invoice.h"
#include "db/database.h"
#include "errors.h"
#include "money/money.h"
#include "testutil.h"

#include <QtTest/QtTest>

using namespace orvane;

namespace {

LineItem line(const QString &name, double price, std::int64_t quantity,
              TaxClass tax_class = TaxClass::Standard, bool tax_included = false)
{
    LineItem item;
    item.product_name = name;
    item.sale_price = price;
    item.unit_price = price / 2;
    item.quantity = quantity;
    item.tax_class = tax_class;
    item.tax_included = tax_included;
    return item;
}

// An invoice of the customer issued on the date, with its lines.
std::int64_t delivery(SQLite::Database &db, std::int64_t customer_id, const QString &date,
                      const std::vector<LineItem> &items)
{
    const std::int64_t id = create_quote(db, QStringLiteral("山田商事"), QStringLiteral("納品 ") + date,
                                         customer_id, {}, date + QStringLiteral("T09:00:00"),
                                         DOCUMENT_TYPE_INVOICE, date + QStringLiteral("T10:00:00"));
    for (const LineItem &item : items)
        add_quote_item(db, id, item);
    return id;
}

std::int64_t make_customer(SQLite::Database &db)
{
    db.exec("INSERT INTO customers (name, created_at) VALUES ('山田商事', '2026-01-01T00:00:00')");
    return db.getLastInsertRowid();
}

BillingPeriod november()
{
    return {QDate(2026, 11, 1), QDate(2026, 11, 30)};
}

std::vector<std::int64_t> ids_of(const std::vector<DeliveryNote> &notes)
{
    std::vector<std::int64_t> ids;
    for (const DeliveryNote &n : notes)
        ids.push_back(n.quote_id);
    return ids;
}

} // namespace

class TestBilling : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void period_data();
    void period();
    void due_date_data();
    void due_date();
    void rule_storage();
    void combined_invoice_adds_up_data();
    void combined_invoice_adds_up();
    void billed_notes_are_refused_and_released();
    void empty_and_bad_requests();
};

void TestBilling::period_data()
{
    QTest::addColumn<int>("closing_day");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::newRow("末締め, in the month")
        << 31 << QDate(2026, 12, 21) << QDate(2026, 11, 1) << QDate(2026, 11, 30);
    QTest::newRow("末締め, on the last day")
        << 31 << QDate(2026, 12, 31) << QDate(2026, 12, 1) << QDate(2026, 12, 31);
    QTest::newRow("20日締め, after") << 20 << QDate(2026, 12, 21) << QDate(2026, 11, 21)
                                     << QDate(2026, 12, 20);
    QTest::newRow("20日締め, before")
        << 20 << QDate(2026, 12, 19) << QDate(2026, 10, 21) << QDate(2026, 11, 20);
    // 31 in a 30-day month and 30 in February are the month's last day.
    QTest::newRow("31 in April") << 31 << QDate(2026, 5, 10) << QDate(2026, 4, 1) << QDate(2026, 4, 30);
    QTest::newRow("30 in February") << 30 << QDate(2027, 3, 5) << QDate(2027, 1, 31) << QDate(2027, 2, 28);
    QTest::newRow("after February") << 30 << QDate(2027, 3, 30) << QDate(2027, 3, 1) << QDate(2027, 3, 30);
}

void TestBilling::period()
{
    QFETCH(int, closing_day);
    QFETCH(QDate, today);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    ClosingRule rule;
    rule.closing_day = closing_day;
    const BillingPeriod p = proposed_period(rule, today);
    QCOMPARE(p.from, from);
    QCOMPARE(p.to, to);
}

void TestBilling::due_date_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("period_end");
    QTest::addColumn<QDate>("due");
    QTest::addColumn<QString>("label");
    QTest::newRow("翌月末") << 1 << 31 << QDate(2026, 11, 30) << QDate(2026, 12, 31) << "翌月末";
    QTest::newRow("翌月末 into February") << 1 << 31 << QDate(2027, 1, 31) << QDate(2027, 2, 28) << "翌月末";
    QTest::newRow("翌々月10日") << 2 << 10 << QDate(2026, 11, 20) << QDate(2027, 1, 10) << "翌々月10日";
    QTest::newRow("当月末") << 0 << 31 << QDate(2026, 4, 20) << QDate(2026, 4, 30) << "当月末";
}

void TestBilling::due_date()
{
    QFETCH(int, offset);
    QFETCH(int, day);
    QFETCH(QDate, period_end);
    QFETCH(QDate, due);
    QFETCH(QString, label);
    const ClosingRule rule{31, offset, day};
    QCOMPARE(payment_due_date(rule, period_end), due);
    QCOMPARE(payment_term_label(rule), label);
    QCOMPARE(closing_day_label(31), QStringLiteral("末日"));
    QCOMPARE(closing_day_label(20), QStringLiteral("20日"));
}

void TestBilling::rule_storage()
{
    test::Sandbox sandbox;
    SQLite::Database db = get_connection();
    const std::int64_t customer = make_customer(db);
    QVERIFY(!get_closing_rule(db, customer));
    save_closing_rule(db, customer, {20, 2, 10});
    const std::optional<ClosingRule> rule = get_closing_rule(db, customer);
    QVERIFY(rule);
    QCOMPARE(rule->closing_day, 20);
    QCOMPARE(rule->payment_month_offset, 2);
    QCOMPARE(rule->payment_day, 10);
    QVERIFY_THROWS_EXCEPTION(ValueError, save_closing_rule(db, customer, {0, 1, 31}));
    QVERIFY_THROWS_EXCEPTION(ValueError, save_closing_rule(db, customer, {31, 4, 31}));
    QVERIFY_THROWS_EXCEPTION(ValueError, save_closing_rule(db, customer, {31, 1, 32}));
    // The customer's deletion takes its rule along.
    db.exec("DELETE FROM customers");
    QVERIFY(!get_closing_rule(db, customer));
}

void TestBilling::combined_invoice_adds_up_data()
{
    QTest::addColumn<int>("layout");
    QTest::newRow("grouped") << int(CombinedLayout::Grouped);
    QTest::newRow("one line per note") << int(CombinedLayout::OnePerNote);
}

void TestBilling::combined_invoice_adds_up()
{
    QFETCH(int, layout);
    test::Sandbox sandbox;
    SQLite::Database db = get_connection();
    const std::int64_t customer = make_customer(db);
    // Three deliveries in November (one with coffee at 8 %, one tax-inclusive), one in December.
    const std::int64_t a =
        delivery(db, customer, QStringLiteral("2026-11-05"),
                 {line(QStringLiteral("トナー"), 1005, 1), line(QStringLiteral("用紙"), 333, 3)});
    const std::int64_t b = delivery(db, customer, QStringLiteral("2026-11-12"),
                                    {line(QStringLiteral("設定作業"), 5500, 1, TaxClass::Standard, true),
                                     line(QStringLiteral("コーヒー豆"), 1555, 2, TaxClass::Reduced)});
    const std::int64_t c =
        delivery(db, customer, QStringLiteral("2026-11-30"), {line(QStringLiteral("ケーブル"), 777, 1)});
    delivery(db, customer, QStringLiteral("2026-12-01"), {line(QStringLiteral("翌月分"), 9999, 1)});

    const std::vector<DeliveryNote> notes =
        list_delivery_notes(db, customer, QStringLiteral("山田商事"), november());
    QCOMPARE(ids_of(notes), (std::vector<std::int64_t>{a, b, c}));
    QCOMPARE(notes[1].number, QStringLiteral("20261112-%1").arg(b));
    // 1005 + 999 = 2004; 5000 + 3110 = 8110; 777.
    QCOMPARE(notes[0].subtotal, 2004.0);
    QCOMPARE(notes[1].subtotal, 8110.0);

    CombinedInvoiceRequest request;
    request.customer_id = customer;
    request.customer_name = QStringLiteral("山田商事");
    request.period = november();
    request.note_ids = ids_of(notes);
    request.layout = CombinedLayout(layout);
    request.issue_date = QDate(2026, 12, 1);
    request.due_date = QDate(2026, 12, 31);
    const std::int64_t invoice = create_combined_invoice(db, request);

    const std::optional<Quote> combined = get_quote(db, invoice);
    QVERIFY(combined);
    QCOMPARE(combined->document_type, DOCUMENT_TYPE_INVOICE);
    QCOMPARE(combined->due_date.value_or(QString()), QStringLiteral("2026-12-31"));
    const std::vector<LineItem> items = list_quote_items(db, invoice);
    QCOMPARE(items.size(), std::size_t(layout == int(CombinedLayout::Grouped) ? 3 + 5 : 4));
    // The nets are the notes' own, per rate; the tax is computed once per rate over the whole:
    // 10 %: 2004 + 5000 + 777 = 7781 → 778; 8 %: 3110 → 248.8 → 249.
    const TaxBreakdown b10 = compute_tax_breakdown(items, std::nullopt, QDate(2026, 12, 1));
    QCOMPARE(b10.of(TaxClass::Standard, 10).net, 7781.0);
    QCOMPARE(b10.of(TaxClass::Standard, 10).tax, 778);
    QCOMPARE(b10.of(TaxClass::Reduced, 8).net, 3110.0);
    QCOMPARE(b10.of(TaxClass::Reduced, 8).tax, 249);
    QCOMPARE(b10.total, 7781.0 + 3110 + 778 + 249);
    double notes_subtotal = 0;
    for (const DeliveryNote &n : notes)
        notes_subtotal += n.subtotal;
    QCOMPARE(b10.subtotal, notes_subtotal);
    if (layout == int(CombinedLayout::Grouped)) {
        QVERIFY(is_heading_line(items[0]));
        QCOMPARE(items[0].product_name, QStringLiteral("納品書 20261105-%1（2026年11月05日）").arg(a));
    }

    // Marked as billed by the new invoice's number.
    const QString number = QStringLiteral("20261201-%1").arg(invoice);
    const QHash<std::int64_t, QString> marks = billed_numbers(db);
    QCOMPARE(marks.size(), 3);
    QCOMPARE(marks.value(b), number);
    QCOMPARE(billed_mark(marks.value(b)), QStringLiteral("請求済（%1）").arg(number));
    // The deliveries' own invoices stay the sales; the combined invoice is not counted again.
    double sales = 0;
    for (const SalesLine &sale : list_invoiced_sales_items(db)) {
        QVERIFY(sale.quote_id != invoice);
        if (sale.product_name == QStringLiteral("コーヒー豆")) {
            QCOMPARE(sale.tax_class, TaxClass::Reduced);
            QCOMPARE(sale.rate_percent, 8);
        }
        if (sale.quote_id != ids_of(notes).back() + 1)
            sales += sale.line_ex;
    }
    QCOMPARE(sales, notes_subtotal);
    // The combined invoice is no delivery note of a later period.
    QVERIFY(list_delivery_notes(db, customer, QStringLiteral("山田商事"),
                                {QDate(2026, 12, 1), QDate(2026, 12, 31)})
                .size() == 1);
}

void TestBilling::billed_notes_are_refused_and_released()
{
    test::Sandbox sandbox;
    SQLite::Database db = get_connection();
    const std::int64_t customer = make_customer(db);
    const std::int64_t a =
        delivery(db, customer, QStringLiteral("2026-11-05"), {line(QStringLiteral("A"), 1000, 1)});
    const std::int64_t b =
        delivery(db, customer, QStringLiteral("2026-11-06"), {line(QStringLiteral("B"), 2000, 1)});
    CombinedInvoiceRequest request;
    request.customer_id = customer;
    request.customer_name = QStringLiteral("山田商事");
    request.period = november();
    request.note_ids = {a};
    request.issue_date = QDate(2026, 12, 1);
    const std::int64_t first = create_combined_invoice(db, request);

    // A second combined invoice with a billed note is refused, names the invoice and writes nothing.
    request.note_ids = {b, a};
    try {
        create_combined_invoice(db, request);
        QFAIL("a billed note was billed twice");
    } catch (const ValueError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("20261201-%1").arg(first)), qPrintable(e.message()));
    }
    QCOMPARE(db.execAndGet("SELECT COUNT(*) FROM quotes").getInt(), 3);
    QVERIFY(!billed_by(db, b));
    const std::vector<DeliveryNote> listed =
        list_delivery_notes(db, customer, QStringLiteral("山田商事"), november());
    QCOMPARE(listed.size(), std::size_t(2));
    QCOMPARE(listed[0].billed_invoice_id.value_or(0), first);

    // Turned back into a quote, the combined invoice frees its note; billed again, then deleted, too.
    revert_invoice_to_quote(db, first);
    QVERIFY(!billed_by(db, a));
    request.note_ids = {a, b};
    const std::int64_t second = create_combined_invoice(db, request);
    QCOMPARE(notes_of_invoice(db, second), (std::vector<std::int64_t>{a, b}));
    delete_quote(db, second);
    QVERIFY(billed_numbers(db).isEmpty());
    // The notes themselves are untouched.
    QCOMPARE(list_quote_items(db, a).size(), std::size_t(1));
}

void TestBilling::empty_and_bad_requests()
{
    test::Sandbox sandbox;
    SQLite::Database db = get_connection();
    const std::int64_t customer = make_customer(db);
    QVERIFY(list_delivery_notes(db, customer, QStringLiteral("山田商事"), november()).empty());
    CombinedInvoiceRequest request;
    request.customer_id = customer;
    request.customer_name = QStringLiteral("山田商事");
    request.period = november();
    QVERIFY_THROWS_EXCEPTION(ValueError, create_combined_invoice(db, request));
    // A quote, another customer's invoice and a missing id are no delivery notes of this customer.
    const std::int64_t quote = create_quote(db, QStringLiteral("山田商事"), QString(), customer);
    const std::int64_t other = create_quote(db, QStringLiteral("佐藤"), QString(), std::nullopt, {},
                                            QStringLiteral("2026-11-02T00:00:00"), DOCUMENT_TYPE_INVOICE,
                                            QStringLiteral("2026-11-02T00:00:00"));
    for (const std::int64_t id : {quote, other, std::int64_t(999)}) {
        request.note_ids = {id};
        QVERIFY_THROWS_EXCEPTION(ValueError, create_combined_invoice(db, request));
    }
    QCOMPARE(db.execAndGet("SELECT COUNT(*) FROM quotes").getInt(), 2);
}

QTEST_GUILESS_MAIN(TestBilling)
#include "tst_billing.moc"
