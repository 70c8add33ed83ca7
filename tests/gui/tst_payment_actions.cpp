// The payments controller with recorded prompts and screens and scripted dialogs: a payment with
// its questions (an overpayment declined, then kept), the lists updated in place, the bulk marking,
// the reminder handed to the mail program and noted, and receipts for cash and card written as PDF
// (stamp box only for the printed cash receipt) with 「再発行」 on the second issue.
#include "db/database.h"
#include "payments/payment_actions.h"
#include "payments/payment_status.h"
#include "payments/payments_page.h"
#include "quotes/document_output.h"
#include "recording_prompts.h"
#include "recording_screens.h"
#include "testutil.h"

#include <QApplication>
#include <QProcess>
#include <QtTest/QTest>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace orvane;

namespace {

std::int64_t make_invoice(double net, const QString &customer = QStringLiteral("山田商事"))
{
    const std::int64_t id = create_quote(customer, QStringLiteral("PC入替"), std::nullopt, {},
                                         QStringLiteral("2026-03-25T10:00:00"), DOCUMENT_TYPE_INVOICE,
                                         QStringLiteral("2026-04-01T10:00:00"));
    LineItem item;
    item.product_name = QStringLiteral("作業費");
    item.sale_price = net;
    add_quote_item(id, item);
    set_quote_deadline(id, DOCUMENT_TYPE_INVOICE, QStringLiteral("2026-04-30"));
    return id;
}

QString pdf_text(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

InvoiceBalance balance(std::int64_t id)
{
    SQLite::Database db = get_connection();
    return *read_invoice_balance(db, id, QDate::currentDate());
}

} // namespace

class TestPaymentActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Sandbox> m_sandbox;
    std::shared_ptr<test::RecordingPrompts> m_prompts;
    std::unique_ptr<test::RecordingScreens> m_screens;
    std::unique_ptr<DocumentOutput> m_output;
    std::optional<Payment> m_typed;                                         // the payment dialog's answer
    std::optional<std::pair<ReceiptRequest, ReceiptDestination>> m_receipt; // the receipt dialog's
    ReceiptDestination m_destination = ReceiptDestination::PrintOpen;

    std::unique_ptr<PaymentActions> make_actions()
    {
        PaymentDialogs d;
        d.ask_payment = [this](QWidget *, const PaymentDialogInput &input) -> std::optional<Payment> {
            if (!m_typed)
                return std::nullopt;
            Payment p = *m_typed;
            p.invoice_id = input.payment.invoice_id;
            return p;
        };
        d.ask_receipt = [this](QWidget *, const ReceiptRequest &proposal, const QString &,
                               std::int64_t) -> std::optional<std::pair<ReceiptRequest, ReceiptDestination>> {
            return std::make_pair(proposal, m_destination);
        };
        d.ask_paid_date = [](QWidget *, int, std::int64_t) {
            return std::optional<QDate>(QDate::currentDate());
        };
        d.show_history = [](QWidget *, std::int64_t, PaymentHistoryActions) {};
        return std::make_unique<PaymentActions>(*m_screens, *m_output, m_prompts, d);
    }

private Q_SLOTS:
    void init()
    {
        m_sandbox = std::make_unique<test::Sandbox>();
        init_db();
        m_prompts = std::make_shared<test::RecordingPrompts>();
        m_screens = std::make_unique<test::RecordingScreens>();
        m_output = std::make_unique<DocumentOutput>(*m_screens, m_prompts);
        m_typed.reset();
    }
    void cleanup()
    {
        m_output.reset();
        m_screens.reset();
        m_sandbox.reset();
    }

    void payment_with_questions_updates_lists_in_place()
    {
        const std::int64_t id = make_invoice(10'000); // 11,000円
        auto actions = make_actions();
        QVERIFY(m_screens->added.contains(PAYMENTS_SCREEN_KEY));
        Payment p;
        p.paid_on = QDate::currentDate().toString(Qt::ISODate);
        p.amount = 12'000;
        m_typed = p;
        // The overpayment is asked about; No stores nothing.
        m_prompts->set_answers({false});
        QVERIFY(!actions->record_payment_for(id));
        QCOMPARE(balance(id).payment_count, 0);
        QVERIFY(m_prompts->questions.last().text.contains(QStringLiteral("過入金")));
        // Yes keeps it, shown as overpaid; the invoice list gets the changed row only.
        m_prompts->set_answers({true});
        QVERIFY(actions->record_payment_for(id));
        QCOMPARE(balance(id).status.overpaid, 1'000);
        const QStringList rows = m_screens->texts(QStringLiteral("refresh"), screen_keys::INVOICES);
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0].contains(QStringLiteral("updateRows(")));
        QVERIFY(rows[0].contains(QStringLiteral("\"入金済\"")));
        QCOMPARE(m_screens->count(QStringLiteral("refresh"), PAYMENTS_SCREEN_KEY), 1);
        // A refused value (a date in the future) is a warning, nothing stored.
        p.paid_on = QDate::currentDate().addDays(1).toString(Qt::ISODate);
        m_typed = p;
        QVERIFY(!actions->record_payment_for(id));
        QVERIFY(m_prompts->warnings.last().text.contains(QStringLiteral("未来")));
        QCOMPARE(balance(id).payment_count, 1);
    }

    void bulk_marking_and_reminder()
    {
        const std::int64_t a = make_invoice(10'000);
        const std::int64_t b = make_invoice(20'000);
        auto actions = make_actions();
        actions->on_payments_mark_paid_requested(QStringLiteral("%1,%2").arg(a).arg(b));
        QCOMPARE(balance(a).status.state, PaymentState::Paid);
        QCOMPARE(balance(b).status.state, PaymentState::Paid);
        QVERIFY(m_prompts->infos.last().text.contains(QStringLiteral("33,000円")));

        const std::int64_t late = make_invoice(5'000);
        actions->on_payment_remind_requested(QString::number(late));
        QCOMPARE(m_prompts->mails.size(), 1);
        QVERIFY(m_prompts->mails[0].subject.contains(QStringLiteral("【ご入金のお願い】")));
        QVERIFY(m_prompts->mails[0].body.contains(QStringLiteral("残額 5,500円")));
        QVERIFY(m_prompts->infos.last().text.contains(QStringLiteral("請求書のPDFを添付してください")));
        QVERIFY(!balance(late).last_reminder.isEmpty());
    }

    void receipts_for_cash_and_card_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("box");
        QTest::newRow("cash") << QStringLiteral("現金") << true;
        QTest::newRow("card") << QStringLiteral("カード") << false;
    }
    void receipts_for_cash_and_card()
    {
        QFETCH(QString, method);
        QFETCH(bool, box);
        const std::int64_t id = make_invoice(50'000); // 55,000円
        Payment p;
        p.invoice_id = id;
        p.amount = 55'000;
        p.method = method;
        p.paid_on = QDate::currentDate().toString(Qt::ISODate);
        const std::int64_t pay = record_payment(p);
        auto actions = make_actions();
        m_destination = ReceiptDestination::PrintOpen;
        actions->issue_receipt_for(id, pay);
        const QStringList pdfs = m_screens->texts(QStringLiteral("pdf"));
        QCOMPARE(pdfs.size(), 1);
        const QString text = pdf_text(pdfs[0]);
        QVERIFY2(text.contains(QStringLiteral("￥55,000-")), qPrintable(text));
        QCOMPARE(text.contains(QStringLiteral("収入印紙")), box);
        QCOMPARE(text.contains(QStringLiteral("クレジットカード決済")), !box);
        QCOMPARE(m_prompts->infos.last().text.contains(QStringLiteral("200円の収入印紙")), box);

        // Again: the same number, 「再発行」 printed, saved where the user chose.
        m_prompts->choice = 0;
        m_prompts->save_answer = m_sandbox->path("again.pdf");
        actions->issue_receipt_for(id, pay);
        const QString again = pdf_text(m_prompts->save_answer);
        QVERIFY(again.contains(QStringLiteral("再発行")));
        QVERIFY(again.contains(QStringLiteral("R-%1-00001").arg(QDate::currentDate().year())));
    }
};

QTEST_MAIN(TestPaymentActions)
#include "tst_payment_actions.moc"
