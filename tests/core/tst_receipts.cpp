// Receipts: the stamp duty bands, the numbering and the refusals of issuing, and the PDF read back
// (per-rate breakdown, 「再発行」, the stamp box exactly in the stamp cases, card wording).
#include "db/database.h"
#include "documents/pdf_writer.h"
#include "errors.h"
#include "payments/payments.h"
#include "receipts/receipt_render.h"
#include "receipts/receipts.h"
#include "receipts/stamp_duty.h"
#include "testutil.h"

#include <QProcess>
#include <QtTest/QTest>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace orvane;

namespace {

const QDate TODAY(2026, 5, 20);

// An invoice whose total is gross yen (a tax-exclusive line of gross / 1.1).
std::int64_t make_invoice(double net)
{
    const std::int64_t id = create_quote(QStringLiteral("山田商事"), QStringLiteral("PC入替"), std::nullopt,
                                         {}, QStringLiteral("2026-03-25T10:00:00"), DOCUMENT_TYPE_INVOICE,
                                         QStringLiteral("2026-04-01T10:00:00"));
    LineItem item;
    item.product_name = QStringLiteral("作業費");
    item.sale_price = net;
    add_quote_item(id, item);
    return id;
}

std::int64_t pay(std::int64_t invoice, std::int64_t amount, const QString &method = PAYMENT_METHOD_CASH)
{
    Payment p;
    p.invoice_id = invoice;
    p.amount = amount;
    p.method = method;
    p.paid_on = QStringLiteral("2026-05-10");
    return record_payment(p, TODAY);
}

Receipt issue_for_payment(std::int64_t invoice, std::int64_t payment)
{
    return issue_receipt(default_receipt_request(invoice, payment), TODAY);
}

QString pdf_text_of(const QString &html, const QString &path)
{
    write_pdf(html, path);
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"),
                                                QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

Settings issuer()
{
    Settings s;
    s[QStringLiteral("company_name")] = QStringLiteral("ベロランデ電機");
    s[QStringLiteral("invoice_registration_number")] = QStringLiteral("T1234567890123");
    return s;
}

} // namespace

class TestReceipts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { m_sandbox = std::make_unique<test::Sandbox>(); }
    void cleanup() { m_sandbox.reset(); }

    void duty_bands_data();
    void duty_bands();
    void stamp_box_rules_data();
    void stamp_box_rules();
    void numbering_and_refusals();
    void receipt_for_whole_invoice();
    void pdf_contents_data();
    void pdf_contents();
    void reissue_prints_reissue();
    void breakdown_per_rate();

private:
    std::unique_ptr<test::Sandbox> m_sandbox;
};

void TestReceipts::duty_bands_data()
{
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<qint64>("duty");
    QTest::newRow("49,999") << 49'999LL << 0LL;
    QTest::newRow("50,000") << 50'000LL << 200LL;
    QTest::newRow("1,000,000") << 1'000'000LL << 200LL;
    QTest::newRow("1,000,001") << 1'000'001LL << 400LL;
    QTest::newRow("3,000,001") << 3'000'001LL << 1'000LL;
    QTest::newRow("50,000,000") << 50'000'000LL << 10'000LL;
    QTest::newRow("100,000,000") << 100'000'000LL << 20'000LL;
    QTest::newRow("above") << 2'000'000'000LL << 200'000LL;
}

void TestReceipts::duty_bands()
{
    QFETCH(qint64, amount);
    QFETCH(qint64, duty);
    QCOMPARE(stamp_duty_for(amount), duty);
}

void TestReceipts::stamp_box_rules_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("print");
    QTest::addColumn<qint64>("gross");
    QTest::addColumn<qint64>("tax");
    QTest::addColumn<bool>("stated");
    QTest::addColumn<bool>("box");
    QTest::addColumn<qint64>("duty");

    QTest::newRow("cash 55,000 tax stated") << "現金" << true << 55'000LL << 5'000LL << true << true << 200LL;
    QTest::newRow("cash 54,999 tax stated") << "現金" << true << 54'999LL << 5'000LL << true << false << 0LL;
    QTest::newRow("cash 54,999 tax not stated")
        << "現金" << true << 54'999LL << 5'000LL << false << true << 200LL;
    QTest::newRow("transfer 49,999 no tax") << "振込" << true << 49'999LL << 0LL << true << false << 0LL;
    QTest::newRow("transfer 50,000 no tax") << "振込" << true << 50'000LL << 0LL << true << true << 200LL;
    QTest::newRow("card 55,000") << "カード" << true << 55'000LL << 5'000LL << true << false << 0LL;
    QTest::newRow("cash as PDF only") << "現金" << false << 550'000LL << 50'000LL << true << false << 0LL;
    QTest::newRow("cash 1,100,001") << "現金" << true << 1'100'001LL << 100'000LL << true << true << 400LL;
}

void TestReceipts::stamp_box_rules()
{
    QFETCH(QString, method);
    QFETCH(bool, print);
    QFETCH(qint64, gross);
    QFETCH(qint64, tax);
    QFETCH(bool, stated);
    QFETCH(bool, box);
    QFETCH(qint64, duty);
    const StampDecision d =
        stamp_decision(method, print ? ReceiptOutput::Print : ReceiptOutput::Electronic, gross, tax, stated);
    QCOMPARE(d.box, box);
    QCOMPARE(d.duty, duty);
}

void TestReceipts::numbering_and_refusals()
{
    const std::int64_t invoice = make_invoice(100'000); // 110,000円
    const std::int64_t first = pay(invoice, 55'000);
    const std::int64_t second = pay(invoice, 55'000, PAYMENT_METHOD_CARD);
    const Receipt a = issue_for_payment(invoice, first);
    QCOMPARE(a.number, QStringLiteral("R-2026-00001"));
    QCOMPARE(a.amount, 55'000);
    QCOMPARE(a.addressee, QStringLiteral("山田商事"));
    QCOMPARE(a.honorific, QStringLiteral("御中"));
    QCOMPARE(a.proviso, DEFAULT_RECEIPT_PROVISO);
    QCOMPARE(a.breakdown, (std::vector<ReceiptRateAmounts>{{QStringLiteral("10%"), 50'000, 5'000}}));

    // One receipt per payment: a second is a reissue, not a new number.
    QVERIFY_THROWS_EXCEPTION(ValueError, issue_for_payment(invoice, first));
    // More than the payment brought in is refused.
    ReceiptRequest too_much = default_receipt_request(invoice, second);
    too_much.amount = 55'001;
    QVERIFY_THROWS_EXCEPTION(ValueError, issue_receipt(too_much, TODAY));
    ReceiptRequest nameless = default_receipt_request(invoice, second);
    nameless.addressee = QStringLiteral("  ");
    QVERIFY_THROWS_EXCEPTION(ValueError, issue_receipt(nameless, TODAY));
    const Receipt b = issue_for_payment(invoice, second);
    QCOMPARE(b.number, QStringLiteral("R-2026-00002"));
    QCOMPARE(b.method, PAYMENT_METHOD_CARD);
    // The invoice is now paid, but both payments have their receipts: a receipt for the whole
    // would acknowledge the same money twice.
    QVERIFY_THROWS_EXCEPTION(ValueError,
                             issue_receipt(default_receipt_request(invoice, std::nullopt), TODAY));
    // A new year starts a new series.
    SQLite::Database db = get_connection();
    QCOMPARE(next_receipt_number(db, 2027), QStringLiteral("R-2027-00001"));
    QCOMPARE(next_receipt_number(db, 2026), QStringLiteral("R-2026-00003"));
}

void TestReceipts::receipt_for_whole_invoice()
{
    const std::int64_t invoice = make_invoice(10'000);
    pay(invoice, 5'000, PAYMENT_METHOD_TRANSFER);
    // Not yet paid: no receipt for the whole.
    QVERIFY_THROWS_EXCEPTION(ValueError, default_receipt_request(invoice, std::nullopt));
    pay(invoice, 6'000, PAYMENT_METHOD_CASH);
    const Receipt r = issue_receipt(default_receipt_request(invoice, std::nullopt), TODAY);
    QCOMPARE(r.amount, 11'000);
    QCOMPARE(r.method, QStringLiteral("振込・現金"));
    QCOMPARE(r.tax(), 1'000);
}

void TestReceipts::pdf_contents_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<bool>("print");
    QTest::addColumn<bool>("box");

    QTest::newRow("cash 55,000 printed") << "現金" << 55'000LL << true << true;
    QTest::newRow("card 55,000 printed") << "カード" << 55'000LL << true << false;
    QTest::newRow("cash 55,000 as PDF only") << "現金" << 55'000LL << false << false;
    QTest::newRow("transfer 54,999 printed") << "振込" << 54'999LL << true << false;
}

void TestReceipts::pdf_contents()
{
    QFETCH(QString, method);
    QFETCH(qint64, amount);
    QFETCH(bool, print);
    QFETCH(bool, box);
    const std::int64_t invoice = make_invoice(100'000);
    const Receipt r = issue_for_payment(invoice, pay(invoice, amount, method));
    const ReceiptOutput output = print ? ReceiptOutput::Print : ReceiptOutput::Electronic;
    const QString text = pdf_text_of(render_receipt_html(r, output, issuer()), m_sandbox->path("r.pdf"));
    QVERIFY2(text.contains(QStringLiteral("領 収 書")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("山田商事 御中")));
    QVERIFY(text.contains(QStringLiteral("￥%1-").arg(format_yen(double(amount)))));
    QVERIFY(text.contains(QStringLiteral("但し お品代として")));
    const std::int64_t tax = r.tax();
    QVERIFY2(text.contains(QStringLiteral("10%対象 %1円 %2円")
                               .arg(format_yen(double(amount - tax)), format_yen(double(tax)))),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("登録番号: T1234567890123")));
    QCOMPARE(text.contains(QStringLiteral("収入印紙")), box);
    QCOMPARE(text.contains(QStringLiteral("クレジットカード決済")), method == PAYMENT_METHOD_CARD);
    QVERIFY(!text.contains(QStringLiteral("再発行")));
    QCOMPARE(receipt_stamp_notice(receipt_stamp(r, output)).contains(QStringLiteral("200円の収入印紙")), box);
}

void TestReceipts::reissue_prints_reissue()
{
    const std::int64_t invoice = make_invoice(100'000);
    const Receipt first = issue_for_payment(invoice, pay(invoice, 55'000));
    const Receipt again = reissue_receipt(first.id);
    QCOMPARE(again.number, first.number);
    QCOMPARE(again.issue_count, 2);
    const QString text =
        pdf_text_of(render_receipt_html(again, ReceiptOutput::Print, issuer()), m_sandbox->path("r2.pdf"));
    QVERIFY2(text.contains(QStringLiteral("再発行")), qPrintable(text));
    QVERIFY(text.contains(first.number));
    QVERIFY_THROWS_EXCEPTION(ValueError, reissue_receipt(9999));
}

void TestReceipts::breakdown_per_rate()
{
    LineItem standard;
    standard.product_name = QStringLiteral("設定作業");
    standard.sale_price = 10'000;
    LineItem reduced;
    reduced.product_name = QStringLiteral("お茶菓子");
    reduced.sale_price = 5'000;
    reduced.tax_class = TaxClass::Reduced;
    const QDate issued(2026, 4, 1);
    // The whole invoice: its own figures per rate (16,400 = 10,000 + 1,000 + 5,000 + 400).
    QCOMPARE(receipt_breakdown({standard, reduced}, std::nullopt, 16'400, issued),
             (std::vector<ReceiptRateAmounts>{{QStringLiteral("10%"), 10'000, 1'000},
                                              {QStringLiteral("8%"), 5'000, 400}}));
    // Half of it: each rate's half, adding up to the amount.
    QCOMPARE(receipt_breakdown({standard, reduced}, std::nullopt, 8'200, issued),
             (std::vector<ReceiptRateAmounts>{{QStringLiteral("10%"), 5'000, 500},
                                              {QStringLiteral("8%"), 2'500, 200}}));
    // An odd amount: the rows still add up to it exactly.
    std::int64_t sum = 0;
    for (const ReceiptRateAmounts &r : receipt_breakdown({standard, reduced}, std::nullopt, 7'777, issued))
        sum += r.gross();
    QCOMPARE(sum, 7'777);

    // On the PDF, both rates are stated.
    Receipt r;
    r.number = QStringLiteral("R-2026-00009");
    r.addressee = QStringLiteral("山田商事");
    r.amount = 16'400;
    r.method = PAYMENT_METHOD_CASH;
    r.received_on = QStringLiteral("2026-05-10");
    r.last_issued_at = QStringLiteral("2026-05-10T10:00:00");
    r.breakdown = receipt_breakdown({standard, reduced}, std::nullopt, 16'400, issued);
    const QString text =
        pdf_text_of(render_receipt_html(r, ReceiptOutput::Print, issuer()), m_sandbox->path("two.pdf"));
    QVERIFY2(text.contains(QStringLiteral("10%対象 10,000円 1,000円")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("8%対象 5,000円 400円")));
}

QTEST_MAIN(TestReceipts)
#include "tst_receipts.moc"
