// Payments against invoices: the state table, the checks of a payment, recording, bulk marking,
// the refusal of life-cycle changes while payments exist, and the journal entries.
#include "db/database.h"
#include "documents/document_lifecycle.h"
#include "payments/payment_journal.h"
#include "payments/payment_status.h"
#include "payments/payments.h"
#include "payments/reminder_mail.h"
#include "db/sql_util.h"
#include "maintenance/backup.h"
#include "receipts/receipts.h"
#include "tax/tax_rates.h"
#include "testutil.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>
#include <iterator>

#include <QtTest/QTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <random>

using namespace orvane;

namespace {

const QDate TODAY(2026, 5, 20);

// An invoice of 11,000円 (10,000 + tax) issued 2026-04-01, due as given.
std::int64_t make_invoice(const std::optional<QString> &due = QStringLiteral("2026-04-30"),
                          const QString &customer = QStringLiteral("山田商事"), double price = 10000)
{
    const std::int64_t id = create_quote(customer, QStringLiteral("PC入替"), std::nullopt, {},
                                         QStringLiteral("2026-03-25T10:00:00"), DOCUMENT_TYPE_INVOICE,
                                         QStringLiteral("2026-04-01T10:00:00"));
    LineItem item;
    item.product_name = QStringLiteral("作業費");
    item.sale_price = price;
    add_quote_item(id, item);
    set_quote_deadline(id, DOCUMENT_TYPE_INVOICE, due);
    return id;
}

Payment payment_of(std::int64_t invoice, std::int64_t amount,
                   const QString &date = QStringLiteral("2026-05-01"), std::int64_t fee = 0,
                   const QString &method = PAYMENT_METHOD_TRANSFER)
{
    Payment p;
    p.invoice_id = invoice;
    p.amount = amount;
    p.fee = fee;
    p.paid_on = date;
    p.method = method;
    return p;
}

std::int64_t count(const char *query)
{
    SQLite::Database db = get_connection();
    return db.execAndGet(query).getInt64();
}

InvoiceBalance balance(std::int64_t id, const QDate &today = TODAY)
{
    SQLite::Database db = get_connection();
    return *read_invoice_balance(db, id, today);
}

// A balance as one line of text, so that two lists compare with a readable difference.
QStringList described(const std::vector<InvoiceBalance> &balances)
{
    QStringList out;
    for (const InvoiceBalance &b : balances)
        out << QStringLiteral("%1 %2 %3 due=%4 %5 total=%6 settled=%7 left=%8 over=%9 count=%10 reminded=%11")
                   .arg(b.id)
                   .arg(b.number, b.customer_name, b.due_date.value_or(QStringLiteral("-")),
                        payment_status_label(b.status))
                   .arg(b.status.total)
                   .arg(b.status.settled)
                   .arg(b.status.left)
                   .arg(b.status.overpaid)
                   .arg(b.payment_count)
                   .arg(b.last_reminder);
    return out;
}

// The screens' reads through the kept amounts against the computation from every line.
void compare_with_lines(const QDate &today)
{
    SQLite::Database db = get_connection();
    const std::vector<InvoiceBalance> all = read_invoice_balances(db, today);
    QCOMPARE(described(read_open_invoice_balances(today)), described(open_invoices(all)));
    const OverdueSummary fast = read_overdue_summary(today);
    const OverdueSummary full = overdue_summary(all);
    QCOMPARE(fast.count, full.count);
    QCOMPARE(fast.left, full.left);
}

// Invoices of every kind the states know, made with a fixed seed: one or both tax rates, prices
// with tax included, discounts, the three roundings and none; due dates missing, empty, past,
// today and later; nothing paid, part, exactly, too much, with a deducted fee, in several
// payments. Returns the ids.
QList<std::int64_t> make_varied_invoices(int count)
{
    std::mt19937 random(24);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::optional<QString> roundings[] = {std::nullopt, QStringLiteral("round"),
                                                QStringLiteral("floor"), QStringLiteral("ceil")};
    const std::optional<QString> dues[] = {std::nullopt,
                                           QString(),
                                           QStringLiteral("2026-03-31"),
                                           QStringLiteral("2026-05-19"),
                                           QStringLiteral("2026-05-20"),
                                           QStringLiteral("2026-06-30")};
    QList<std::int64_t> ids;
    for (int n = 0; n < count; ++n) {
        const std::int64_t id =
            create_quote(QStringLiteral("顧客%1").arg(n % 7), QStringLiteral("案件%1").arg(n), std::nullopt,
                         {}, QStringLiteral("2026-03-25T10:00:00"), DOCUMENT_TYPE_INVOICE,
                         QStringLiteral("2026-04-01T10:00:00"));
        const int lines = pick(4); // an invoice without lines now and then
        for (int k = 0; k < lines; ++k) {
            LineItem item;
            item.product_name = QStringLiteral("品%1").arg(k);
            item.sale_price = 100 + pick(30000) + (pick(3) == 0 ? 0.5 : 0.0);
            item.quantity = 1 + pick(3);
            item.tax_included = pick(4) == 0;
            item.tax_class = pick(3) == 0 ? TaxClass::Reduced : TaxClass::Standard;
            if (k > 0 && pick(5) == 0)
                item.sale_price = -item.sale_price / 4; // a discount
            add_quote_item(id, item);
        }
        set_quote_tax_rounding(id, roundings[pick(4)]);
        set_quote_deadline(id, DOCUMENT_TYPE_INVOICE, dues[pick(6)]);
        const std::int64_t due = balance(id).status.total;
        switch (pick(6)) {
        case 1: // part
            record_payment(payment_of(id, std::max<std::int64_t>(1, due / 3)), TODAY);
            break;
        case 2: // exactly, in two payments
            if (due > 1) {
                record_payment(payment_of(id, due / 2), TODAY);
                record_payment(payment_of(id, due - due / 2, QStringLiteral("2026-05-10")), TODAY);
            }
            break;
        case 3: // too much
            record_payment(payment_of(id, due + 500), TODAY);
            break;
        case 4: // the customer's bank deducted the fee
            if (due > 440)
                record_payment(payment_of(id, due - 440, QStringLiteral("2026-05-01"), 440), TODAY);
            break;
        default: // nothing yet
            break;
        }
        ids << id;
    }
    return ids;
}

} // namespace

class TestPayments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_sandbox = std::make_unique<test::Sandbox>(); }
    void cleanup() { m_sandbox.reset(); }

    void status_table_data();
    void status_table();
    void check_refuses_and_asks_data();
    void check_refuses_and_asks();
    void partial_payments_add_up_and_can_be_edited();
    void overpayment_is_kept_and_shown();
    void bulk_marking_pays_what_is_left();
    void lifecycle_changes_are_refused_while_paid();
    void payment_with_receipt_cannot_be_deleted();
    void balances_and_overdue_summary();
    void amount_due_at_the_rates_of_the_issue_date();
    void journal_entries_data();
    void journal_entries();
    void payments_between_dates();
    void database_of_previous_version_upgrades();
    void reminder_mail_from_templates();
    void kept_amounts_agree_with_the_lines();
    void kept_amounts_while_another_connection_writes();
    void backup_and_restore_carry_payments_reminders_receipts();

private:
    std::unique_ptr<test::Sandbox> m_sandbox;
};

void TestPayments::status_table_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("settled");
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("label");
    QTest::addColumn<qint64>("left");
    QTest::addColumn<qint64>("overpaid");

    QTest::newRow("nothing paid, not due") << 11000LL << 0LL << "2026-05-31"
                                           << "未入金" << 11000LL << 0LL;
    QTest::newRow("partial") << 11000LL << 5000LL << "2026-05-31"
                             << "一部入金" << 6000LL << 0LL;
    QTest::newRow("exact") << 11000LL << 11000LL << "2026-05-31"
                           << "入金済" << 0LL << 0LL;
    QTest::newRow("over") << 11000LL << 12000LL << "2026-05-31"
                          << "入金済" << 0LL << 1000LL;
    // The fee the customer's bank deducted settles with the amount: 10,560 + 440 is paid in full.
    QTest::newRow("fee settles") << 11000LL << 11000LL << "2026-04-30"
                                 << "入金済" << 0LL << 0LL;
    QTest::newRow("due today is not overdue") << 11000LL << 0LL << "2026-05-20"
                                              << "未入金" << 11000LL << 0LL;
    QTest::newRow("overdue by one day") << 11000LL << 0LL << "2026-05-19"
                                        << "期限超過 (1日)" << 11000LL << 0LL;
    QTest::newRow("partial and overdue") << 11000LL << 1000LL << "2026-04-20"
                                         << "期限超過 (30日)" << 10000LL << 0LL;
    QTest::newRow("paid after due is paid") << 11000LL << 11000LL << "2026-01-01"
                                            << "入金済" << 0LL << 0LL;
    QTest::newRow("no due date is never overdue") << 11000LL << 0LL << ""
                                                  << "未入金" << 11000LL << 0LL;
    QTest::newRow("unreadable due date") << 11000LL << 0LL << "2026-13-45"
                                         << "未入金" << 11000LL << 0LL;
    QTest::newRow("zero invoice is paid") << 0LL << 0LL << "2026-04-01"
                                          << "入金済" << 0LL << 0LL;
}

void TestPayments::status_table()
{
    QFETCH(qint64, total);
    QFETCH(qint64, settled);
    QFETCH(QString, due);
    QFETCH(QString, label);
    QFETCH(qint64, left);
    QFETCH(qint64, overpaid);
    const PaymentStatus s =
        payment_status(total, settled, due.isEmpty() ? std::nullopt : std::optional<QString>(due), TODAY);
    QCOMPARE(payment_status_label(s), label);
    QCOMPARE(s.left, left);
    QCOMPARE(s.overpaid, overpaid);
}

void TestPayments::check_refuses_and_asks_data()
{
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("fee");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("error");     // a part of the refusal, or empty
    QTest::addColumn<QStringList>("asked"); // a part of each question

    QTest::newRow("fits") << 5000LL << 0LL << "振込"
                          << "2026-05-01"
                          << "" << QStringList{};
    QTest::newRow("zero") << 0LL << 0LL << "振込"
                          << "2026-05-01"
                          << "1円以上" << QStringList{};
    QTest::newRow("negative") << -100LL << 0LL << "振込"
                              << "2026-05-01"
                              << "1円以上" << QStringList{};
    QTest::newRow("future") << 5000LL << 0LL << "振込"
                            << "2026-05-21"
                            << "未来" << QStringList{};
    QTest::newRow("bad date") << 5000LL << 0LL << "振込"
                              << "2026/05/01"
                              << "YYYY-MM-DD" << QStringList{};
    QTest::newRow("fee on cash") << 5000LL << 440LL << "現金"
                                 << "2026-05-01"
                                 << "振込手数料" << QStringList{};
    QTest::newRow("unknown method") << 5000LL << 0LL << "小切手"
                                    << "2026-05-01"
                                    << "入金方法" << QStringList{};
    QTest::newRow("more than left") << 12000LL << 0LL << "振込"
                                    << "2026-05-01"
                                    << "" << QStringList{"超過分1,000円は過入金"};
    QTest::newRow("fee pushes over") << 10800LL << 440LL << "振込"
                                     << "2026-05-01"
                                     << "" << QStringList{"超過分240円"};
    QTest::newRow("before invoice date") << 5000LL << 0LL << "振込"
                                         << "2026-03-31"
                                         << "" << QStringList{"請求日（2026-04-01）より前"};
}

void TestPayments::check_refuses_and_asks()
{
    QFETCH(qint64, amount);
    QFETCH(qint64, fee);
    QFETCH(QString, method);
    QFETCH(QString, date);
    QFETCH(QString, error);
    QFETCH(QStringList, asked);
    Payment p = payment_of(1, amount, date, fee, method);
    const PaymentCheck check = check_payment(p, {11000, QDate(2026, 4, 1)}, TODAY);
    if (error.isEmpty())
        QVERIFY2(check.ok(), qPrintable(check.error));
    else
        QVERIFY2(check.error.contains(error), qPrintable(check.error));
    if (!error.isEmpty())
        return;
    QCOMPARE(check.questions.size(), asked.size());
    for (int i = 0; i < asked.size(); ++i)
        QVERIFY2(check.questions[i].contains(asked[i]), qPrintable(check.questions[i]));
}

void TestPayments::partial_payments_add_up_and_can_be_edited()
{
    const std::int64_t id = make_invoice(QStringLiteral("2026-05-31"));
    QCOMPARE(payment_status_label(balance(id).status), QStringLiteral("未入金"));
    const std::int64_t first = record_payment(payment_of(id, 4000), TODAY);
    InvoiceBalance b = balance(id);
    QCOMPARE(payment_status_label(b.status), QStringLiteral("一部入金"));
    QCOMPARE(b.status.left, 7000);
    record_payment(payment_of(id, 6560, QStringLiteral("2026-05-10"), 440), TODAY);
    b = balance(id);
    QCOMPARE(payment_status_label(b.status), QStringLiteral("入金済"));
    QCOMPARE(b.payment_count, 2);

    // Edited down, the invoice is owed again; the edit is checked against what is left without it.
    Payment edited = [&] {
        SQLite::Database db = get_connection();
        return *get_payment(db, first);
    }();
    edited.amount = 3000;
    QVERIFY(update_payment(edited, TODAY));
    QCOMPARE(balance(id).status.left, 1000);
    edited.amount = 0;
    QVERIFY_THROWS_EXCEPTION(ValueError, update_payment(edited, TODAY));
    QCOMPARE(balance(id).status.left, 1000);

    QVERIFY(delete_payment(first));
    QCOMPARE(balance(id).status.left, 4000);
    QVERIFY(!delete_payment(first));

    // A quote takes no payment.
    const std::int64_t quote = create_quote(QStringLiteral("客"), QStringLiteral("案件"));
    QVERIFY_THROWS_EXCEPTION(ValueError, record_payment(payment_of(quote, 100), TODAY));
    QCOMPARE(count("SELECT COUNT(*) FROM payments"), 1);
}

void TestPayments::overpayment_is_kept_and_shown()
{
    const std::int64_t id = make_invoice();
    record_payment(payment_of(id, 11500), TODAY);
    const InvoiceBalance b = balance(id);
    QCOMPARE(b.status.state, PaymentState::Paid);
    QCOMPARE(b.status.overpaid, 500);
    QCOMPARE(b.status.left, 0);
}

void TestPayments::bulk_marking_pays_what_is_left()
{
    const std::int64_t a = make_invoice();
    const std::int64_t b = make_invoice(QStringLiteral("2026-06-30"), QStringLiteral("佐藤"), 20000);
    const std::int64_t paid = make_invoice();
    record_payment(payment_of(a, 1000), TODAY);
    record_payment(payment_of(paid, 11000), TODAY);
    const std::vector<Payment> made = mark_invoices_paid({a, b, paid, a, 9999}, QDate(2026, 5, 15), TODAY);
    QCOMPARE(made.size(), std::size_t(2));
    QCOMPARE(made[0].amount, 10000);
    QCOMPARE(made[1].amount, 22000);
    QCOMPARE(made[1].paid_on, QStringLiteral("2026-05-15"));
    for (std::int64_t id : {a, b, paid})
        QCOMPARE(balance(id).status.state, PaymentState::Paid);
    // A date in the future changes nothing.
    const std::int64_t c = make_invoice();
    QVERIFY_THROWS_EXCEPTION(ValueError, mark_invoices_paid({c}, QDate(2026, 5, 21), TODAY));
    QCOMPARE(balance(c).status.left, 11000);
}

void TestPayments::lifecycle_changes_are_refused_while_paid()
{
    const std::int64_t id = make_invoice();
    const std::int64_t other = make_invoice();
    record_payment(payment_of(id, 5000), TODAY);

    try {
        revert_to_quote(id);
        QFAIL("revert was not refused");
    } catch (const PaymentsRecorded &e) {
        QVERIFY2(e.message().contains(QStringLiteral("2026-05-01 5,000円（振込）")), qPrintable(e.message()));
        QVERIFY(e.message().contains(QStringLiteral("見積に戻すことはできません")));
    }
    QCOMPARE(get_quote(id)->document_type, DOCUMENT_TYPE_INVOICE);

    QVERIFY_THROWS_EXCEPTION(PaymentsRecorded, merge_drafts({other, id}));
    QVERIFY_THROWS_EXCEPTION(PaymentsRecorded, delete_documents({other, id}));
    // Refused whole: the unpaid one of the two stays as well.
    QVERIFY(get_quote(other).has_value());
    QVERIFY(get_quote(id).has_value());

    // A merge prepared before the payment arrived is refused when it is saved.
    const auto merged = merge_drafts({other, make_invoice()});
    DocumentDraft draft = std::get<DocumentDraft>(merged);
    record_payment(payment_of(other, 100), TODAY);
    QVERIFY_THROWS_EXCEPTION(PaymentsRecorded, save_draft(draft));
    QVERIFY(get_quote(other).has_value());

    // The key refuses a delete that skips the rules.
    QVERIFY_THROWS_EXCEPTION(SQLite::Exception, delete_quote(id));

    // Without payments, the changes go through.
    const std::int64_t free = make_invoice();
    QCOMPARE(delete_documents({free}), 1);
    QVERIFY(!get_quote(free).has_value());
}

void TestPayments::payment_with_receipt_cannot_be_deleted()
{
    const std::int64_t id = make_invoice();
    const std::int64_t pay = record_payment(payment_of(id, 11000), TODAY);
    {
        SQLite::Database db = get_connection();
        SQLite::Statement st(db, "INSERT INTO receipts (receipt_number, invoice_id, payment_id, amount, "
                                 "received_on, issued_at, last_issued_at) VALUES ('R-1', ?, ?, 11000, "
                                 "'2026-05-01', 'x', 'x')");
        st.bind(1, static_cast<int64_t>(id));
        st.bind(2, static_cast<int64_t>(pay));
        st.exec();
    }
    try {
        delete_payment(pay);
        QFAIL("deleted");
    } catch (const ValueError &e) {
        QVERIFY(e.message().contains(QStringLiteral("R-1")));
    }
    QCOMPARE(count("SELECT COUNT(*) FROM payments"), 1);
}

void TestPayments::balances_and_overdue_summary()
{
    const std::int64_t late = make_invoice(QStringLiteral("2026-04-30"));  // 20 days
    const std::int64_t later = make_invoice(QStringLiteral("2026-03-31")); // 50 days
    const std::int64_t not_due = make_invoice(QStringLiteral("2026-06-30"));
    const std::int64_t no_due = make_invoice(std::nullopt);
    const std::int64_t paid = make_invoice(QStringLiteral("2026-03-31"));
    record_payment(payment_of(late, 1000), TODAY);
    record_payment(payment_of(paid, 11000), TODAY);
    SQLite::Database db = get_connection();
    const std::vector<InvoiceBalance> all = read_invoice_balances(db, TODAY);
    QCOMPARE(all.size(), std::size_t(5));
    const std::vector<InvoiceBalance> open = open_invoices(all);
    QList<std::int64_t> order;
    for (const InvoiceBalance &b : open)
        order << b.id;
    QCOMPARE(order, (QList<std::int64_t>{later, late, not_due, no_due}));
    const OverdueSummary s = overdue_summary(all);
    QCOMPARE(s.count, 2);
    QCOMPARE(s.left, 10000 + 11000);

    record_reminders(db, {late});
    QVERIFY(!read_invoice_balance(db, late, TODAY)->last_reminder.isEmpty());
    QVERIFY(read_invoice_balance(db, later, TODAY)->last_reminder.isEmpty());
}

// An invoice asks for what it printed: a rate that changed after it was issued changes neither its
// balance in the lists nor what a payment is checked against.
void TestPayments::amount_due_at_the_rates_of_the_issue_date()
{
    {
        SQLite::Database db = get_connection();
        db.exec("INSERT INTO tax_rates (tax_class, rate_percent, valid_from) VALUES (0, 12, '2026-04-15')");
    }
    init_db();
    const std::int64_t before = make_invoice(); // issued 2026-04-01
    const std::int64_t after = create_quote(QStringLiteral("鈴木"), QStringLiteral("修理"), std::nullopt, {},
                                            QStringLiteral("2026-04-20T10:00:00"), DOCUMENT_TYPE_INVOICE,
                                            QStringLiteral("2026-04-20T10:00:00"));
    LineItem item;
    item.sale_price = 10000;
    add_quote_item(after, item);
    SQLite::Database db = get_connection();
    QHash<std::int64_t, std::int64_t> left;
    for (const InvoiceBalance &b : read_invoice_balances(db, TODAY))
        left.insert(b.id, b.status.left);
    const std::int64_t context_left = payment_context(db, before, std::nullopt).left;
    const std::int64_t one_left = read_invoice_balance(db, before, TODAY)->status.left;
    set_active_tax_rates(TaxRates::seeded());
    QCOMPARE(left.value(before), 11000);
    QCOMPARE(left.value(after), 11200);
    QCOMPARE(one_left, 11000);
    QCOMPARE(context_left, 11000);
}

void TestPayments::journal_entries_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("fee");
    QTest::addColumn<QStringList>("debits");
    QTest::addColumn<QString>("credit");

    QTest::newRow("transfer") << "振込" << 11000LL << 0LL << QStringList{"普通預金 11000"} << "売掛金 11000";
    QTest::newRow("transfer with fee")
        << "振込" << 10560LL << 440LL << QStringList{"普通預金 10560", "支払手数料 440"} << "売掛金 11000";
    QTest::newRow("cash") << "現金" << 55000LL << 0LL << QStringList{"現金 55000"} << "売掛金 55000";
    QTest::newRow("card") << "カード" << 3300LL << 0LL << QStringList{"普通預金 3300"} << "売掛金 3300";
}

void TestPayments::journal_entries()
{
    QFETCH(QString, method);
    QFETCH(qint64, amount);
    QFETCH(qint64, fee);
    QFETCH(QStringList, debits);
    QFETCH(QString, credit);
    PaymentWithInvoice row;
    row.payment = payment_of(7, amount, QStringLiteral("2026-05-01"), fee, method);
    row.customer_name = QStringLiteral("山田商事");
    row.invoice_number = QStringLiteral("20260401-7");
    const std::vector<PaymentJournalEntry> entries = payment_journal_entries({row});
    QCOMPARE(entries.size(), std::size_t(1));
    QStringList got;
    for (const JournalAmount &d : entries[0].debits)
        got << d.account + QLatin1Char(' ') + QString::number(d.amount);
    QCOMPARE(got, debits);
    QCOMPARE(entries[0].credit.account + QLatin1Char(' ') + QString::number(entries[0].credit.amount),
             credit);
    QCOMPARE(entries[0].description, QStringLiteral("入金 山田商事 20260401-7"));
}

void TestPayments::payments_between_dates()
{
    const std::int64_t id = make_invoice();
    record_payment(payment_of(id, 1000, QStringLiteral("2026-04-30")), TODAY);
    record_payment(payment_of(id, 2000, QStringLiteral("2026-05-01")), TODAY);
    record_payment(payment_of(id, 3000, QStringLiteral("2026-05-19")), TODAY);
    const auto may = list_payments_between(QStringLiteral("2026-05-01"), QStringLiteral("2026-05-31"));
    QCOMPARE(may.size(), std::size_t(2));
    QCOMPARE(may[0].payment.amount, 2000);
    QCOMPARE(may[0].customer_name, QStringLiteral("山田商事"));
    QCOMPARE(may[0].invoice_number, QStringLiteral("20260401-%1").arg(id));
    QCOMPARE(list_payments_between({}, {}).size(), std::size_t(3));
    QCOMPARE(read_payment_journal({}, QStringLiteral("2026-04-30")).size(), std::size_t(1));
}

void TestPayments::database_of_previous_version_upgrades()
{
    // The previous version's database: today's schema without the payment tables and settings.
    const std::int64_t id = make_invoice();
    {
        SQLite::Database db(config::db_path().toStdString(), SQLite::OPEN_READWRITE);
        for (const char *sql :
             {"DROP TRIGGER orvane_invoice_amount_line_insert",
              "DROP TRIGGER orvane_invoice_amount_line_update",
              "DROP TRIGGER orvane_invoice_amount_line_delete",
              "DROP TRIGGER orvane_invoice_amount_quote_update", "DROP TRIGGER orvane_invoice_settled_insert",
              "DROP TRIGGER orvane_invoice_settled_update", "DROP TRIGGER orvane_invoice_settled_delete",
              "DROP TABLE invoice_amounts", "DROP TABLE receipts", "DROP TABLE payment_reminders",
              "DROP TABLE payments", "ALTER TABLE app_settings DROP COLUMN reminder_subject_template",
              "ALTER TABLE app_settings DROP COLUMN reminder_body_template"})
            db.exec(sql);
        db.exec("INSERT INTO app_settings (id, company_name) VALUES (1, '旧版商店')");
    }
    const std::int64_t pay = record_payment(payment_of(id, 5000), TODAY);
    QVERIFY(pay > 0);
    QCOMPARE(payment_status_label(balance(id).status), QStringLiteral("期限超過 (20日)"));
    QCOMPARE(get_settings().value(QStringLiteral("company_name")), QStringLiteral("旧版商店"));
    QCOMPARE(get_settings().value(QStringLiteral("reminder_subject_template")),
             DEFAULT_REMINDER_SUBJECT_TEMPLATE);
    QCOMPARE(count("SELECT COUNT(*) FROM receipts"), 0);
    // The invoices' kept amounts start from the lines of the old data.
    compare_with_lines(TODAY);
    QCOMPARE(read_overdue_summary(TODAY).left, 6000);
    QCOMPARE(count("SELECT COUNT(*) FROM invoice_amounts"), 1);
}

void TestPayments::reminder_mail_from_templates()
{
    Customer c;
    c.name = QStringLiteral("山田商事");
    c.email = QStringLiteral("keiri@yamada.example");
    const std::int64_t customer = create_customer(c);
    auto invoice_of = [&](const QString &due, const QString &name) {
        const std::int64_t id = make_invoice(due, name);
        SQLite::Database db = get_connection();
        SQLite::Statement st(db, "UPDATE quotes SET customer_id = ? WHERE id = ?");
        st.bind(1, static_cast<int64_t>(customer));
        st.bind(2, static_cast<int64_t>(id));
        st.exec();
        return id;
    };
    const std::int64_t a = invoice_of(QStringLiteral("2026-04-30"), QStringLiteral("山田商事"));
    const std::int64_t b = invoice_of(QStringLiteral("2026-05-10"), QStringLiteral("山田商事"));
    const std::int64_t other = make_invoice(QStringLiteral("2026-04-30"), QStringLiteral("佐藤"));
    record_payment(payment_of(a, 1000), TODAY);
    Settings settings;
    settings[QStringLiteral("bank_name")] = QStringLiteral("みずほ銀行");
    settings[QStringLiteral("account_number")] = QStringLiteral("1234567");
    settings[QStringLiteral("reminder_subject_template")] = QStringLiteral("督促 {invoice_numbers}");
    save_settings(settings);

    const ReminderMail mail = prepare_reminder({a, b}, TODAY);
    QCOMPARE(mail.to, QStringLiteral("keiri@yamada.example"));
    QCOMPARE(mail.subject, QStringLiteral("督促 20260401-%1、20260401-%2").arg(a).arg(b));
    QVERIFY(!mail.template_error);
    QVERIFY2(mail.body.startsWith(QStringLiteral("山田商事 様\n")), qPrintable(mail.body));
    QVERIFY(mail.body.contains(QStringLiteral("残額 10,000円 / お支払期限 2026-04-30")));
    QVERIFY(mail.body.contains(QStringLiteral("ご請求残額合計: 21,000円")));
    QVERIFY(mail.body.contains(QStringLiteral("みずほ銀行 1234567")));
    // The reminder shows on both invoices, not on the other customer's.
    SQLite::Database db = get_connection();
    QVERIFY(!read_invoice_balance(db, a, TODAY)->last_reminder.isEmpty());
    QVERIFY(!read_invoice_balance(db, b, TODAY)->last_reminder.isEmpty());
    QVERIFY(read_invoice_balance(db, other, TODAY)->last_reminder.isEmpty());

    // Two customers in one mail, or a paid invoice, are refused and note nothing.
    QVERIFY_THROWS_EXCEPTION(ValueError, prepare_reminder({a, other}, TODAY));
    record_payment(payment_of(other, 11000), TODAY);
    QVERIFY_THROWS_EXCEPTION(ValueError, prepare_reminder({other}, TODAY));
    QVERIFY(read_invoice_balance(db, other, TODAY)->last_reminder.isEmpty());

    // A template with an unknown placeholder comes back as typed.
    settings[QStringLiteral("reminder_subject_template")] = QStringLiteral("督促 {unknown}");
    save_settings(settings);
    const ReminderMail bad = prepare_reminder({b}, TODAY);
    QVERIFY(bad.template_error);
    QCOMPARE(bad.subject, QStringLiteral("督促 {unknown}"));
}

void TestPayments::kept_amounts_agree_with_the_lines()
{
    const QList<std::int64_t> ids = make_varied_invoices(60);
    {
        // Due dates as another tool may have written them: empty, and with a time.
        SQLite::Database db = get_connection();
        sql::exec(db, "UPDATE quotes SET due_date = '' WHERE id = ?", ids[0]);
        sql::exec(db, "UPDATE quotes SET due_date = '2026-04-30T23:59:00' WHERE id = ?", ids[1]);
        with_transaction([&](SQLite::Database &w) { record_reminders(w, {ids[2], ids[3]}); });
    }
    for (const QDate &today : {TODAY, QDate(2026, 3, 1), QDate(2026, 7, 1)}) {
        compare_with_lines(today);
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(read_overdue_summary(TODAY).count > 0);
    // Every invoice's amount is kept now.
    QCOMPARE(count("SELECT COUNT(*) FROM invoice_amounts"),
             count("SELECT COUNT(*) FROM quotes WHERE document_type = '請求書'"));

    // Whatever changes what an amount comes from, through the application or in plain SQL, the
    // reads follow.
    QList<std::int64_t> unpaid; // among those not changed below
    for (std::int64_t id : ids.mid(20)) {
        if (balance(id).payment_count == 0 && balance(id).status.total > 0)
            unpaid << id;
    }
    QVERIFY(unpaid.size() >= 2);
    LineItem extra;
    extra.product_name = QStringLiteral("追加作業");
    extra.sale_price = 30000;
    const std::function<void()> changes[] = {
        [&] { add_quote_item(ids[4], extra); },
        [&] {
            SQLite::Database db = get_connection();
            sql::exec(db, "UPDATE quote_items SET sale_price = sale_price * 2 WHERE quote_id = ?", ids[5]);
        },
        [&] { delete_quote_items(ids[6]); },
        [&] { set_quote_tax_rounding(ids[7], QStringLiteral("ceil")); },
        [&] { record_payment(payment_of(ids[8], 700), TODAY); },
        [&] {
            Payment p = list_payments(ids[9]).empty() ? Payment() : list_payments(ids[9]).front();
            if (p.id == 0) {
                record_payment(payment_of(ids[9], 900), TODAY);
                p = list_payments(ids[9]).front();
            }
            p.amount += 2500;
            update_payment(p, TODAY);
        },
        [&] {
            for (const Payment &p : list_payments(ids[10]))
                delete_payment(p.id);
        },
        [&] { revert_invoice_to_quote(unpaid[0]); },
        [&] { mark_as_invoice(unpaid[0]); },
        [&] {
            // An invoice without lines, then its first line.
            const std::int64_t id =
                create_quote(QStringLiteral("新規"), QStringLiteral("後から"), std::nullopt, {},
                             QStringLiteral("2026-04-02T10:00:00"), DOCUMENT_TYPE_INVOICE,
                             QStringLiteral("2026-04-02T10:00:00"));
            set_quote_deadline(id, DOCUMENT_TYPE_INVOICE, QStringLiteral("2026-04-15"));
            compare_with_lines(TODAY);
            add_quote_item(id, extra);
        },
        [&] {
            SQLite::Database db = get_connection();
            sql::exec(db, "UPDATE quote_items SET quote_id = ? WHERE quote_id = ?", ids[11], ids[12]);
        },
        [&] { delete_quote(unpaid[1]); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        changes[i]();
        compare_with_lines(TODAY);
        if (QTest::currentTestFailed()) {
            qWarning() << "after change" << i;
            return;
        }
    }

    // Other rates in force: the amounts kept at the old ones count for nothing.
    const auto seeded = qScopeGuard([] { set_active_tax_rates(TaxRates::seeded()); });
    set_active_tax_rates(
        TaxRates({{TaxClass::Standard, 12, QDate(2019, 10, 1)}, {TaxClass::Reduced, 9, QDate(2019, 10, 1)}}));
    compare_with_lines(TODAY);
    set_active_tax_rates(TaxRates::seeded());
    compare_with_lines(TODAY);
}

void TestPayments::kept_amounts_while_another_connection_writes()
{
    const QList<std::int64_t> ids = make_varied_invoices(12);
    compare_with_lines(TODAY);
    auto missing = [] {
        return count("SELECT COUNT(*) FROM quotes WHERE document_type = '請求書'") -
               count("SELECT COUNT(*) FROM invoice_amounts");
    };
    QCOMPARE(missing(), 0);
    {
        SQLite::Database db = get_connection();
        for (std::int64_t id : {ids[0], ids[1], ids[2]})
            sql::exec(db, "UPDATE quote_items SET sale_price = sale_price + 1000 WHERE quote_id = ?", id);
    }
    const std::int64_t dropped = missing();
    QVERIFY(dropped > 0);
    // While another connection holds the write lock the reads keep nothing, and are right.
    SQLite::Database other = get_connection();
    other.exec("BEGIN IMMEDIATE");
    compare_with_lines(TODAY);
    QCOMPARE(missing(), dropped);
    other.exec("COMMIT");
    compare_with_lines(TODAY);
    QCOMPARE(missing(), 0);
}

void TestPayments::backup_and_restore_carry_payments_reminders_receipts()
{
    const std::int64_t id = make_invoice();
    const std::int64_t cash =
        record_payment(payment_of(id, 5000, QStringLiteral("2026-05-01"), 0, PAYMENT_METHOD_CASH), TODAY);
    const std::int64_t transfer =
        record_payment(payment_of(id, 2000, QStringLiteral("2026-05-10"), 0), TODAY);
    with_transaction([&](SQLite::Database &db) { record_reminders(db, {id}); });
    const Receipt receipt = issue_receipt(default_receipt_request(id, cash), TODAY);
    const std::vector<Payment> payments = list_payments(id);
    const InvoiceBalance before = balance(id);
    QTemporaryDir keep;
    const QString zip = keep.filePath(QStringLiteral("backup.zip"));
    QVERIFY(QFile::copy(create_backup(), zip));

    m_sandbox = std::make_unique<test::Sandbox>(); // an empty data folder
    QVERIFY(!QFile::exists(config::db_path()));
    restore_from_zip(zip);

    const std::vector<Payment> restored = list_payments(id);
    QCOMPARE(restored.size(), payments.size());
    for (std::size_t i = 0; i < payments.size(); ++i) {
        QCOMPARE(restored[i].id, payments[i].id);
        QCOMPARE(payment_display_text(restored[i]), payment_display_text(payments[i]));
        QCOMPARE(restored[i].created_at, payments[i].created_at);
    }
    const InvoiceBalance after = balance(id);
    QCOMPARE(described({after}), described({before}));
    QCOMPARE(payment_status_label(after.status), QStringLiteral("期限超過 (20日)"));
    QCOMPARE(after.status.left, 4000);
    QVERIFY(!after.last_reminder.isEmpty());
    QCOMPARE(read_overdue_summary(TODAY).left, 4000);

    const std::optional<Receipt> back = get_receipt(receipt.id);
    QVERIFY(back.has_value());
    QCOMPARE(back->number, receipt.number);
    QCOMPARE(back->amount, 5000);
    QCOMPARE(back->payment_id, std::optional<std::int64_t>(cash));
    QCOMPARE(back->method, PAYMENT_METHOD_CASH);
    QCOMPARE(back->issue_count, 1);
    // The receipts go on from where they were: the same one issued again says so, and the next
    // one takes the next number.
    QVERIFY(reissue_receipt(receipt.id).reissue());
    QVERIFY_THROWS_EXCEPTION(ValueError, issue_receipt(default_receipt_request(id, cash), TODAY));
    const Receipt next = issue_receipt(default_receipt_request(id, transfer), TODAY);
    QVERIFY(next.number != receipt.number);
}

QTEST_GUILESS_MAIN(TestPayments)
#include "tst_payments.moc"
