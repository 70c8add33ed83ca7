// 「入金管理」's page script in the real browser engine, shown the way the application shows it:
// the open invoices in the order they come (overdue first), every stored text drawn as text, the
// overdue-only box and the search with the sum owed of what is shown, the grouping by customer
// with a heading per customer summing only its shown invoices, and the ticks: the selection bar,
// the bulk marking and the reminder sending the ticked invoices only (never a heading), and new
// data after a payment keeping the ticks of the invoices still open; and the rows handed over to
// a list page that is ready for them only some time after its load has finished.
#include "browser/app_scheme.h"
#include "browser/browser_view.h"
#include "browser/list_screen.h"
#include "payments/payment_status.h"
#include "payments/payments_page.h"
#include "testutil.h"

#include <QApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QtTest/QtTest>
#include <memory>

using namespace orvane;

namespace {

// The page asks for a web font; tests stay off the network.
class OfflineInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            info.block(true);
    }
};

const ThemeChoice THEME{QStringLiteral("dark"), QStringLiteral("100")};
const QDate TODAY(2026, 5, 20);
// A name that would become elements, close the script or break an attribute if it were not text.
const QString MARKUP = QStringLiteral("<img src=x onerror=\"window.hacked=1\">&amp;'</script>");

InvoiceBalance invoice(std::int64_t id, const QString &customer, const std::optional<QString> &due,
                       std::int64_t total, std::int64_t settled, const QString &reminded = {})
{
    InvoiceBalance b;
    b.id = id;
    b.number = QStringLiteral("20260401-%1").arg(id);
    b.customer_name = customer;
    b.project_name = QStringLiteral("案件%1").arg(id);
    b.issued_on = QStringLiteral("2026-04-01");
    b.due_date = due;
    b.status = payment_status(total, settled, due, TODAY);
    b.last_reminder = reminded;
    return b;
}

// Five open invoices of three customers (one without a name), in the order the application
// sends them: overdue first, longest first.
std::vector<InvoiceBalance> open_set()
{
    return open_invoices({
        invoice(1, QStringLiteral("山田商事"), QStringLiteral("2026-06-30"), 11000, 0),
        invoice(2, MARKUP, QStringLiteral("2026-04-30"), 22000, 2000, QStringLiteral("2026-05-15T09:00:00")),
        invoice(3, QStringLiteral("山田商事"), QStringLiteral("2026-03-31"), 5500, 0),
        invoice(4, QString(), std::nullopt, 3300, 0),
        invoice(5, QStringLiteral("佐藤"), QStringLiteral("2026-05-10"), 8800, 8000),
        invoice(6, QStringLiteral("佐藤"), QStringLiteral("2026-04-10"), 1100, 1100), // paid: not sent
    });
}

QString describe(const PageAction &a)
{
    QString arg;
    if (const int *id = std::get_if<int>(&a.argument))
        arg = QString::number(*id);
    else if (const QString *text = std::get_if<QString>(&a.argument))
        arg = *text;
    return a.name + QLatin1Char('(') + arg + QLatin1Char(')');
}

} // namespace

class TestPaymentsScript : public QObject
{
    Q_OBJECT

    QWebEngineProfile *m_profile = nullptr;
    std::unique_ptr<OfflineInterceptor> m_interceptor;
    std::unique_ptr<BrowserView> m_view;
    QStringList m_actions;

    QVariant js(const QString &code)
    {
        QVariant result;
        bool done = false;
        QEventLoop loop;
        m_view->page()->runJavaScript(code, [&](const QVariant &v) {
            result = v;
            done = true;
            loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        if (!done)
            loop.exec();
        return result;
    }

    QString click(const QString &selector)
    {
        return js(QStringLiteral("(function(){var e=document.querySelector(%1); if(!e) return 'missing'; "
                                 "e.click(); return 'ok';})()")
                      .arg(script_json(selector)))
            .toString();
    }

    QString text(const QString &selector)
    {
        return js(QStringLiteral(
                      "(function(){var e=document.querySelector(%1); return e ? e.textContent : null;})()")
                      .arg(script_json(selector)))
            .toString();
    }

    void set_checked(const QString &selector, bool on)
    {
        js(QStringLiteral("(function(){var e=document.querySelector(%1); e.checked=%2; "
                          "e.dispatchEvent(new Event('change', {bubbles: true}));})()")
               .arg(script_json(selector), on ? QStringLiteral("true") : QStringLiteral("false")));
    }

    void choose_group(const QString &value)
    {
        js(QStringLiteral("(function(){var s=document.getElementById('groupSelect'); s.value=%1; "
                          "s.dispatchEvent(new Event('change'));})()")
               .arg(script_json(value)));
    }

    void type_search(const QString &value)
    {
        js(QStringLiteral("(function(){var s=document.getElementById('searchInput'); s.value=%1; "
                          "s.dispatchEvent(new Event('input'));})()")
               .arg(script_json(value)));
    }

    // The rows in view from the top: an invoice as its id, a heading as "[name] count/owed".
    QString shown()
    {
        return js(QStringLiteral(
                      "Array.prototype.map.call(document.querySelectorAll('#paymentsTable tbody tr'),"
                      "function(r){ if (r.dataset.id) return r.dataset.id;"
                      " var n=r.querySelector('.group-name'); if (!n) return null;"
                      " return '[' + n.textContent + '] ' + r.querySelector('.group-sum').textContent; })"
                      ".filter(function(x){return x !== null;}).join(',')"))
            .toString();
    }

    void give_data(const std::vector<InvoiceBalance> &open)
    {
        const double before = js(QStringLiteral("window.paymentsList.lastDataAt")).toDouble();
        update_list_screen(m_view.get(), payments_set_data_script(payments_rows_json(open)));
        QTRY_VERIFY(js(QStringLiteral("window.paymentsList.lastDataAt")).toDouble() != before);
    }

    QString last_action()
    {
        QTest::qWait(50);
        return m_actions.isEmpty() ? QString() : m_actions.last();
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<orvane::PageAction>();
        m_profile = create_browser_profile(QString(), this);
        m_interceptor = std::make_unique<OfflineInterceptor>();
        m_profile->setUrlRequestInterceptor(m_interceptor.get());
        m_view = std::make_unique<BrowserView>(m_profile);
        m_view->resize(1280, 800);
        m_view->show();
        connect(m_view.get(), &BrowserView::page_action, this,
                [this](const PageAction &a) { m_actions << describe(a); });
    }

    void cleanupTestCase() { m_view.reset(); }

    // Every test starts from the page as it opens: the due order, nothing filtered or ticked.
    void init()
    {
        QSignalSpy loaded(m_view.get(), &QWebEngineView::loadFinished);
        show_list_screen(m_view.get(), render_payments_shell(THEME),
                         payments_set_data_script(payments_rows_json(open_set())));
        QVERIFY(loaded.wait(30000));
        QTRY_VERIFY_WITH_TIMEOUT(
            js(QStringLiteral("!!(window.paymentsList && window.paymentsList.loaded)")).toBool(), 30000);
        m_actions.clear();
    }

    void overdue_first_with_texts_as_text()
    {
        // Overdue (50, 20 and 10 days), then by due date, none last; the paid one is not there.
        QCOMPARE(shown(), QStringLiteral("3,2,5,1,4"));
        QCOMPARE(text(QStringLiteral("tr[data-id=\"3\"] .pay-badge")), QStringLiteral("期限超過 (50日)"));
        QCOMPARE(text(QStringLiteral("tr[data-id=\"1\"] .pay-badge")), QStringLiteral("未入金"));
        QCOMPARE(text(QStringLiteral("tr[data-id=\"2\"] .c-customer")), MARKUP);
        QVERIFY(!js(QStringLiteral("!!document.querySelector('#paymentsTable img') || !!window.hacked"))
                     .toBool());
        QCOMPARE(text(QStringLiteral("tr[data-id=\"4\"] .c-customer")), QStringLiteral("(未入力)"));
        QCOMPARE(text(QStringLiteral("tr[data-id=\"4\"] .c-due")), QStringLiteral("（なし）"));
        QCOMPARE(text(QStringLiteral("tr[data-id=\"2\"] .c-left")), QStringLiteral("20,000円"));
        QCOMPARE(text(QStringLiteral("tr[data-id=\"2\"] .reminded")), QStringLiteral("督促 2026-05-15"));
        // A reminder is offered only where the invoice is overdue.
        QVERIFY(
            js(QStringLiteral("!!document.querySelector('tr[data-id=\"5\"] [data-action=payment-remind]')"))
                .toBool());
        QVERIFY(
            !js(QStringLiteral("!!document.querySelector('tr[data-id=\"1\"] [data-action=payment-remind]')"))
                 .toBool());
        QCOMPARE(text(QStringLiteral("#owedSum")), QStringLiteral("未回収 5件 / 40,600円"));
        // The row's buttons name their invoice.
        QCOMPARE(click(QStringLiteral("tr[data-id=\"1\"] [data-action=payment-record]")),
                 QStringLiteral("ok"));
        QCOMPARE(last_action(), QStringLiteral("payment-record(1)"));
        QCOMPARE(click(QStringLiteral("tr[data-id=\"3\"] [data-action=payment-remind]")),
                 QStringLiteral("ok"));
        QCOMPARE(last_action(), QStringLiteral("payment-remind(3)"));
    }

    void overdue_box_and_search_filter_with_the_sum()
    {
        set_checked(QStringLiteral("#overdueOnly"), true);
        QCOMPARE(shown(), QStringLiteral("3,2,5"));
        QCOMPARE(text(QStringLiteral("#owedSum")), QStringLiteral("未回収 3件 / 26,300円"));
        type_search(QStringLiteral("山田"));
        QCOMPARE(shown(), QStringLiteral("3"));
        QCOMPARE(text(QStringLiteral("#owedSum")), QStringLiteral("未回収 1件 / 5,500円"));
        set_checked(QStringLiteral("#overdueOnly"), false);
        QCOMPARE(shown(), QStringLiteral("3,1"));
        type_search(QStringLiteral("該当なし"));
        QCOMPARE(shown(), QString());
        QCOMPARE(text(QStringLiteral("#owedSum")), QStringLiteral("未回収 0件 / 0円"));
    }

    void grouped_by_customer_each_summing_what_is_shown()
    {
        choose_group(QStringLiteral("customer"));
        // Customers in name order (the unnamed first), each invoice under its customer in due order.
        const QString grouped = shown();
        QCOMPARE(grouped, QStringLiteral("[(未入力)] 1件 / 未回収 3,300円,4,[") + MARKUP +
                              QStringLiteral("] 1件 / 未回収 20,000円,2,[佐藤] 1件 / 未回収 800円,5,"
                                             "[山田商事] 2件 / 未回収 16,500円,3,1"));
        // The overdue box leaves in each heading only what it shows, and customers without any out.
        set_checked(QStringLiteral("#overdueOnly"), true);
        QCOMPARE(shown(), QStringLiteral("[") + MARKUP +
                              QStringLiteral("] 1件 / 未回収 20,000円,2,[佐藤] 1件 / 未回収 800円,5,"
                                             "[山田商事] 1件 / 未回収 5,500円,3"));
        QCOMPARE(text(QStringLiteral("#owedSum")), QStringLiteral("未回収 3件 / 26,300円"));
        choose_group(QStringLiteral("due"));
        QCOMPARE(shown(), QStringLiteral("3,2,5"));
    }

    void ticks_send_the_invoices_only()
    {
        QVERIFY(js(QStringLiteral("document.getElementById('selectionActions').hidden")).toBool());
        set_checked(QStringLiteral("tr[data-id=\"5\"] .row-check"), true);
        set_checked(QStringLiteral("tr[data-id=\"3\"] .row-check"), true);
        QVERIFY(!js(QStringLiteral("document.getElementById('selectionActions').hidden")).toBool());
        QCOMPARE(text(QStringLiteral("#selectionCount")), QStringLiteral("2件を選択中"));
        // In the order of the rows, whatever the order of the ticks.
        QCOMPARE(click(QStringLiteral("#markPaidBtn")), QStringLiteral("ok"));
        QCOMPARE(last_action(), QStringLiteral("payments-mark-paid(3,5)"));
        QCOMPARE(click(QStringLiteral("#remindBtn")), QStringLiteral("ok"));
        QCOMPARE(last_action(), QStringLiteral("payment-remind(3,5)"));

        // After the payment of one of them the new data keeps the other ticked.
        std::vector<InvoiceBalance> after = open_set();
        after.erase(
            std::remove_if(after.begin(), after.end(), [](const InvoiceBalance &b) { return b.id == 3; }),
            after.end());
        give_data(after);
        QCOMPARE(shown(), QStringLiteral("2,5,1,4"));
        QCOMPARE(text(QStringLiteral("#selectionCount")), QStringLiteral("1件を選択中"));
        QVERIFY(
            js(QStringLiteral("document.querySelector('tr[data-id=\"5\"] .row-check').checked")).toBool());
        QCOMPARE(click(QStringLiteral("#markPaidBtn")), QStringLiteral("ok"));
        QCOMPARE(last_action(), QStringLiteral("payments-mark-paid(5)"));

        // Everything ticked in the customer grouping: the invoices, never a heading.
        choose_group(QStringLiteral("customer"));
        set_checked(QStringLiteral("#selectAll"), true);
        QCOMPARE(text(QStringLiteral("#selectionCount")), QStringLiteral("4件を選択中"));
        QCOMPARE(click(QStringLiteral("#markPaidBtn")), QStringLiteral("ok"));
        QCOMPARE(last_action(), QStringLiteral("payments-mark-paid(4,2,5,1)"));
        set_checked(QStringLiteral("#selectAll"), false);
        QVERIFY(js(QStringLiteral("document.getElementById('selectionActions').hidden")).toBool());
    }

    // No further load follows: the rows must still arrive, once the page can take them.
    void rows_reach_a_page_that_takes_them_late()
    {
        QSignalSpy loaded(m_view.get(), &QWebEngineView::loadFinished);
        show_list_screen(
            m_view.get(),
            QStringLiteral("<!DOCTYPE html><html><body><script>window.addEventListener('load',"
                           "function(){setTimeout(function(){window.lateList={took:0};},400);});"
                           "</script></body></html>"),
            QStringLiteral("if(!window.lateList)return false;window.lateList.took++;return true;"));
        QVERIFY(loaded.wait(30000));
        QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("window.lateList ? window.lateList.took : -1")).toInt(),
                                  1, 10000);
        // Taken once, it is not handed over again.
        QTest::qWait(300);
        QCOMPARE(js(QStringLiteral("window.lateList.took")).toInt(), 1);
    }
};

int main(int argc, char **argv)
{
    orvane::test::Sandbox sandbox;
    orvane::prepare_web_engine();
    QApplication app(argc, argv);
    TestPaymentsScript test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_payments_script.moc"
