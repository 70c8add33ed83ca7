// The quote and invoice lists from a small real database: the rows as read (order, number, date,
// exact amounts, menu flags, the removed-source flag), their JSON, and the page without rows.
#include "db/database.h"
#include "db/quotes.h"
#include "documents/document_lifecycle.h"
#include "payments/payments.h"
#include "screens/quote_list_page.h"
#include "testutil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest/QtTest>

using namespace orvane;

namespace {

LineItem line(const QString &name, double cost, std::int64_t qty, double sale, bool tax_included = false,
              const QString &url = {})
{
    LineItem item;
    item.product_name = name;
    item.unit_price = cost;
    item.quantity = qty;
    item.sale_price = sale;
    item.tax_included = tax_included;
    item.source_url = url;
    return item;
}

// The ids a list shows after it took a patch, as the page applies it: the changed rows and the
// removed ids out, then each changed row put right after the row it names (first when none).
QList<qint64> apply_patch(QList<qint64> shown, const QString &patch_json)
{
    const QJsonObject change = QJsonDocument::fromJson(patch_json.toUtf8()).object();
    const QJsonArray rows = change.value(QStringLiteral("rows")).toArray();
    const QJsonArray after = change.value(QStringLiteral("after")).toArray();
    for (const QJsonValue &id : change.value(QStringLiteral("removed")).toArray())
        shown.removeAll(id.toInteger());
    for (const QJsonValue &row : rows)
        shown.removeAll(row.toArray().at(0).toInteger());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const qsizetype at = after.at(i).isNull() ? 0 : shown.indexOf(after.at(i).toInteger()) + 1;
        shown.insert(at, rows.at(i).toArray().at(0).toInteger());
    }
    return shown;
}

QList<qint64> ids_of(const std::vector<QuoteListRow> &rows)
{
    QList<qint64> ids;
    for (const QuoteListRow &r : rows)
        ids << r.id;
    return ids;
}

} // namespace

class TestQuoteListPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Sandbox> m_sandbox;
    std::int64_t m_quote = 0;   // markup in its names, a source URL and a tax-inclusive line
    std::int64_t m_invoice = 0; // sent, no URL, empty subject
    std::int64_t m_flagged = 0; // a quote whose stock allocation points to a removed purchase

private Q_SLOTS:
    void init()
    {
        m_sandbox = std::make_unique<test::Sandbox>();
        init_db();
    }

    void cleanup() { m_sandbox.reset(); }

    void page_without_rows_data()
    {
        QTest::addColumn<bool>("invoices_only");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("new_button");
        QTest::newRow("quotes") << false << QStringLiteral("見積一覧") << QStringLiteral("＋ 新規見積を作成");
        QTest::newRow("invoices") << true << QStringLiteral("請求書一覧")
                                  << QStringLiteral("＋ 見積書なしで請求書を新規作成");
    }
    void page_without_rows()
    {
        QFETCH(bool, invoices_only);
        QFETCH(QString, title);
        QFETCH(QString, new_button);
        create_quote(QStringLiteral("山田商事"), QStringLiteral("案件"));
        const QString html =
            render_quote_list_shell(invoices_only, QStringLiteral("dark"), QStringLiteral("100"));
        QVERIFY(html.contains(QStringLiteral("<title>%1</title>").arg(title)));
        QVERIFY(html.contains(QStringLiteral("<h1>%1</h1>").arg(title)));
        // The rows come later, by script: the page carries none, whatever is stored.
        QVERIFY(html.contains(QStringLiteral("<tbody></tbody>")));
        QVERIFY(!html.contains(QStringLiteral("山田商事")));
        QVERIFY(html.contains(QStringLiteral("id=\"selectionActions\" hidden")));
        QVERIFY(html.contains(QStringLiteral(">%1</button>").arg(new_button)));
        QCOMPARE(html.contains(QStringLiteral("data-invoices-only=\"1\"")), invoices_only);
        // Small whatever the data: it goes through the application scheme in one piece.
        QVERIFY(html.toUtf8().size() < 100'000);
    }

    void rows_from_database()
    {
        m_quote = create_quote(QStringLiteral("<b>A&B\"商店\"</b> ABC"),
                               QStringLiteral("</script><script>alert(1)</script>"), std::nullopt, {},
                               QStringLiteral("2026-10-06T09:00:00"));
        add_quote_item(m_quote, line(QStringLiteral("SSD"), 800, 2, 1000, false,
                                     QStringLiteral("https://shop.example/1")));
        add_quote_item(m_quote, line(QStringLiteral("設定作業"), 900, 1, 1100, true));

        m_invoice = create_quote(QStringLiteral("山田商事"), QString(), std::nullopt, {},
                                 QStringLiteral("2026-10-01T10:00:00"), DOCUMENT_TYPE_INVOICE,
                                 QStringLiteral("2026-11-02T15:00:00"));
        add_quote_item(m_invoice, line(QStringLiteral("ケーブル"), 100, 3, 150));
        add_quote_item(m_invoice,
                       line(QStringLiteral("空白のURL"), 0, 1, 0, false, QStringLiteral(" \u3000 ")));
        set_quote_sent(m_invoice, true);
        Payment part;
        part.invoice_id = m_invoice;
        part.amount = 200;
        part.paid_on = QStringLiteral("2026-11-10");
        record_payment(part, QDate(2026, 12, 1));
        {
            SQLite::Database db = get_connection();
            record_reminders(db, {m_invoice});
        }

        m_flagged = create_quote(QStringLiteral("鈴木"), QStringLiteral("在庫品"), std::nullopt, {},
                                 QStringLiteral("2026-12-24T09:00:00"));
        const std::int64_t stock_line = add_quote_item(m_flagged, line(QStringLiteral("HDD"), 5000, 1, 6000));
        PurchaseInput purchase;
        purchase.source_purchase_id = 501;
        purchase.item_name = QStringLiteral("HDD");
        purchase.quantity = 1;
        purchase.unit_price = 5500;
        purchase.total_price = 5500;
        purchase.purchase_date = QStringLiteral("2026-12-01 10:00:00");
        upsert_purchase_mirror(purchase);
        create_inventory_allocation(list_all_purchase_mirror().front().id, stock_line, 1);
        prune_purchase_mirror({}); // the purchase vanished from the companion ledger

        const std::int64_t broken = create_quote(QStringLiteral("日付不明"), QString(), std::nullopt, {},
                                                 QStringLiteral("2026-09-01T09:00:00"), DOCUMENT_TYPE_INVOICE,
                                                 QStringLiteral("not a date"));

        SQLite::Database db = get_connection();
        const std::vector<QuoteListRow> rows = read_quote_list_rows(db, false, QDate(2026, 12, 1));
        // Newest created_at first, invoices included.
        QCOMPARE(rows.size(), std::size_t(4));
        QCOMPARE(rows[0].id, m_flagged);
        QCOMPARE(rows[1].id, m_quote);
        QCOMPARE(rows[2].id, m_invoice);
        QCOMPARE(rows[3].id, broken);
        const QuoteListRow &q = rows[1];
        const QuoteListRow &inv = rows[2];

        // Number from created_at for a quote, from issued_at for an invoice; the date is created_at.
        QCOMPARE(q.number, QStringLiteral("20261006-%1").arg(m_quote));
        QCOMPARE(q.date, QStringLiteral("2026-10-06"));
        QCOMPARE(inv.number, QStringLiteral("20261102-%1").arg(m_invoice));
        QCOMPARE(inv.date, QStringLiteral("2026-10-01"));
        QCOMPARE(rows[3].number, QStringLiteral("-%1").arg(broken)); // an unreadable date keeps the list

        // 2 × 1000 plus a tax-inclusive 1100 (1000 without tax): 3000 + 300 tax; cost 2500.
        QCOMPARE(q.total, 3300.0);
        QCOMPARE(q.profit, 800.0);
        QCOMPARE(inv.total, 495.0);
        QCOMPARE(inv.profit, 195.0);

        QVERIFY(!q.invoice && inv.invoice);
        QVERIFY(!q.sent && inv.sent);
        QVERIFY(q.has_source_url && q.has_tax_included);
        QVERIFY(!inv.has_source_url); // blanks are no address
        QVERIFY(!inv.has_tax_included);
        QVERIFY(rows[0].removed_source);
        QVERIFY(!q.removed_source && !inv.removed_source);
        QCOMPARE(q.customer_name, QStringLiteral("<b>A&B\"商店\"</b> ABC"));

        // The invoice list holds the invoices only.
        const std::vector<QuoteListRow> invoices = read_quote_list_rows(db, true);
        QCOMPARE(invoices.size(), std::size_t(2));
        QCOMPARE(invoices[0].id, m_invoice);

        // The JSON: one array per row in that order, amounts formatted, nothing that ends a script.
        const QString json = quote_list_rows_json(rows);
        QVERIFY(!json.contains(QStringLiteral("</")));
        const QJsonArray parsed = QJsonDocument::fromJson(json.toUtf8()).array();
        QCOMPARE(parsed.size(), 4);
        const QJsonArray first = parsed.at(1).toArray();
        QCOMPARE(first.size(), 18);
        QCOMPARE(first.at(17).toString(), QString()); // not billed by a combined invoice
        QCOMPARE(first.at(0).toInteger(), m_quote);
        QCOMPARE(first.at(1).toInt(), 0);
        QCOMPARE(first.at(3).toString(), q.number);
        QCOMPARE(first.at(5).toString(), q.customer_name);
        QCOMPARE(first.at(6).toString(), QStringLiteral("</script><script>alert(1)</script>"));
        QCOMPARE(first.at(7).toString(), QStringLiteral("3,300"));
        QCOMPARE(first.at(8).toString(), QStringLiteral("800"));
        QCOMPARE(first.at(9).toInt(), 1);
        QCOMPARE(first.at(10).toInt(), 1);
        QCOMPARE(parsed.at(0).toArray().at(11).toInt(), 1);
        QCOMPARE(parsed.at(2).toArray().at(2).toInt(), 1);
        // Payment state: a quote has none; the invoice has 200 of 495 paid and no due date.
        QVERIFY(!q.payment.has_value());
        QCOMPARE(first.at(12).toString(), QString());
        const QJsonArray invoice_row = parsed.at(2).toArray();
        QCOMPARE(invoice_row.at(12).toString(), QStringLiteral("partial"));
        QCOMPARE(invoice_row.at(13).toString(), QStringLiteral("一部入金"));
        QCOMPARE(invoice_row.at(14).toInteger(), 295);
        QCOMPARE(invoice_row.at(15).toInteger(), 0);
        QCOMPARE(invoice_row.at(16).toString(), current_timestamp().left(10));
        // A row sent alone after a change is the row of the full read: the removed purchase's flag,
        // the payment state, every field.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QJsonObject change =
                QJsonDocument::fromJson(
                    quote_list_patch_json(db, false, {rows[i].id}, QDate(2026, 12, 1)).toUtf8())
                    .object();
            const QJsonArray patched = change.value(QStringLiteral("rows")).toArray();
            QCOMPARE(patched.size(), 1);
            QCOMPARE(patched.at(0).toArray(), parsed.at(qsizetype(i)).toArray());
        }
        // Past the due date the same invoice is overdue, by the days since.
        set_quote_deadline(m_invoice, DOCUMENT_TYPE_INVOICE, QStringLiteral("2026-11-30"));
        const std::vector<QuoteListRow> later = read_quote_list_rows(db, true, QDate(2026, 12, 3));
        QCOMPARE(payment_status_label(*later[0].payment), QStringLiteral("期限超過 (3日)"));
        QCOMPARE(quote_list_rows_json({}), QStringLiteral("[]"));
    }

    // Each entry of the "⋯" menu and the condition under which the page shows it.

    // Years of documents are made into rows in parts side by side: every document once, in the
    // list's order, each with its own amounts and payment state.
    void many_documents_each_get_their_row()
    {
        constexpr int COUNT = 9000;
        {
            SQLite::Database db = get_connection();
            SQLite::Transaction tx(db);
            SQLite::Statement quote(db, "INSERT INTO quotes (customer_name, project_name, created_at, "
                                        "document_type, issued_at) VALUES (?, '', ?, ?, ?)");
            SQLite::Statement item(db,
                                   "INSERT INTO quote_items (quote_id, product_name, unit_price, quantity, "
                                   "sale_price, fetched_at) VALUES (?, 'x', ?, ?, ?, '')");
            for (int i = 1; i <= COUNT; ++i) {
                const bool invoice = i % 3 == 0;
                const std::string created =
                    QDate(2000, 1, 1).addDays(i / 2).toString(Qt::ISODate).toStdString() + "T09:00:00";
                quote.bind(1, QStringLiteral("顧客%1").arg(i).toStdString());
                quote.bind(2, created);
                quote.bind(3, (invoice ? DOCUMENT_TYPE_INVOICE : DOCUMENT_TYPE_QUOTE).toStdString());
                if (invoice)
                    quote.bind(4, created);
                else
                    quote.bind(4);
                quote.exec();
                quote.reset();
                const std::int64_t id = db.getLastInsertRowid();
                for (int k = 1; k <= 1 + i % 3; ++k) {
                    item.bind(1, static_cast<std::int64_t>(id));
                    item.bind(2, 100.0 * k);
                    item.bind(3, k);
                    item.bind(4, 110.0 * k + i % 7);
                    item.exec();
                    item.reset();
                }
            }
            tx.commit();
        }
        SQLite::Database db = get_connection();
        const QDate today(2026, 12, 1);
        const std::vector<QuoteListRow> rows = read_quote_list_rows(db, false, today);
        const std::vector<QuoteSummary> documents = list_quote_summaries(db, std::nullopt);
        QCOMPARE(rows.size(), std::size_t(COUNT));
        QCOMPARE(documents.size(), std::size_t(COUNT));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const QuoteListRow one = quote_list_row(documents[i], false);
            QCOMPARE(rows[i].id, one.id);
            QCOMPARE(rows[i].total, one.total);
            QCOMPARE(rows[i].profit, one.profit);
            QCOMPARE(rows[i].number, one.number);
            QCOMPARE(rows[i].payment.has_value(), one.invoice);
        }
        // Newest first over the whole list, the ties of a day by id.
        QCOMPARE(rows.front().id, qint64(COUNT));
        QCOMPARE(rows.back().id, qint64(1));
    }

    // After a change the open lists get only the changed documents; the list they then show is the
    // one a full read gives, in the same order, for both lists.
    // A row's total is the document's as it prints: the rates in force on its own date (an invoice's
    // issue date, a quote's creation), not today's, when the reduced rate changed in between.
    void totals_take_the_rates_of_the_document_date()
    {
        {
            SQLite::Database db = get_connection();
            db.exec(
                "INSERT INTO tax_rates (tax_class, rate_percent, valid_from) VALUES (1, 5, '2026-12-01')");
        }
        init_db();
        LineItem food = line(QStringLiteral("コーヒー豆"), 600, 1, 1000);
        food.tax_class = TaxClass::Reduced;
        const auto make = [&](const QString &created, const std::optional<QString> &issued) {
            const std::int64_t id =
                create_quote(QStringLiteral("喫茶みどり"), QStringLiteral("豆"), std::nullopt, {}, created,
                             issued ? DOCUMENT_TYPE_INVOICE : DOCUMENT_TYPE_QUOTE, issued);
            add_quote_item(id, food);
            return id;
        };
        const std::int64_t quote = make(QStringLiteral("2026-11-20T09:00:00"), std::nullopt);
        const std::int64_t issued_after =
            make(QStringLiteral("2026-11-25T09:00:00"), QStringLiteral("2026-12-02T09:00:00"));
        const std::int64_t issued_before =
            make(QStringLiteral("2026-11-01T09:00:00"), QStringLiteral("2026-11-02T09:00:00"));
        SQLite::Database db = get_connection();
        QHash<qint64, double> totals;
        for (const QuoteListRow &row : read_quote_list_rows(db, false, QDate(2026, 12, 21)))
            totals.insert(row.id, row.total);
        set_active_tax_rates(TaxRates::seeded());
        QCOMPARE(totals.value(quote), 1080.0);
        QCOMPARE(totals.value(issued_after), 1050.0);
        QCOMPARE(totals.value(issued_before), 1080.0);
    }

    void patch_gives_the_full_list()
    {
        const auto made = [](const QString &name, const QString &created, bool invoice = false) {
            return create_quote(name, QString(), std::nullopt, {}, created,
                                invoice ? DOCUMENT_TYPE_INVOICE : DOCUMENT_TYPE_QUOTE,
                                invoice ? std::optional<QString>(created) : std::nullopt);
        };
        const std::int64_t a = made(QStringLiteral("A"), QStringLiteral("2026-01-10T09:00:00"));
        const std::int64_t b = made(QStringLiteral("B"), QStringLiteral("2026-02-10T09:00:00"), true);
        const std::int64_t c = made(QStringLiteral("C"), QStringLiteral("2026-03-10T09:00:00"), true);
        const std::int64_t d = made(QStringLiteral("D"), QStringLiteral("2026-03-10T09:00:00"));
        const std::int64_t e = made(QStringLiteral("E"), QStringLiteral("2026-04-10T09:00:00"));

        SQLite::Database db = get_connection();
        QList<qint64> quotes = ids_of(read_quote_list_rows(db, false));
        QList<qint64> invoices = ids_of(read_quote_list_rows(db, true));
        QCOMPARE(quotes, (QList<qint64>{e, d, c, b, a}));

        // A new one between others (same created_at as c and d: the id orders them), one deleted,
        // an invoice turned back into a quote, one sent.
        const std::int64_t f = made(QStringLiteral("F"), QStringLiteral("2026-03-10T09:00:00"), true);
        delete_quote(a);
        QVERIFY(revert_to_quote(c));
        set_quote_sent(e, true);
        const QList<std::int64_t> changed{f, a, c, e};

        const QString quote_patch = quote_list_patch_json(db, false, changed);
        const QString invoice_patch = quote_list_patch_json(db, true, changed);
        quotes = apply_patch(quotes, quote_patch);
        invoices = apply_patch(invoices, invoice_patch);
        QCOMPARE(quotes, ids_of(read_quote_list_rows(db, false)));
        QCOMPARE(invoices, ids_of(read_quote_list_rows(db, true)));
        QCOMPARE(invoices, (QList<qint64>{f, b}));

        // The rows carry the list's new state; only the changed ones travel.
        const QJsonObject change = QJsonDocument::fromJson(quote_patch.toUtf8()).object();
        const QJsonArray rows = change.value(QStringLiteral("rows")).toArray();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).toArray().at(0).toInteger(), e);
        QCOMPARE(rows.at(0).toArray().at(2).toInt(), 1); // sent
        QCOMPARE(change.value(QStringLiteral("removed")).toArray(), QJsonArray{qint64(a)});
        const QJsonObject inv_change = QJsonDocument::fromJson(invoice_patch.toUtf8()).object();
        QCOMPARE(inv_change.value(QStringLiteral("removed")).toArray(),
                 (QJsonArray{qint64(a), qint64(c), qint64(e)}));
        // The script waits for the page's first rows.
        QVERIFY(
            quote_list_patch_script(false, {e})
                .startsWith(QStringLiteral("if(!window.quoteList||!window.quoteList.loaded)return false;")));
    }

    void more_menu_conditions_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("duplicate") << QStringLiteral("data-menu-action=\"quote-duplicate\" title=");
        QTest::newRow("urls") << QStringLiteral(
            "data-menu-action=\"quote-open-urls\" data-when=\"urls\">仕入先を開く");
        QTest::newRow("no urls greyed")
            << QStringLiteral("<button type=\"button\" class=\"menu-item\" disabled data-when=\"nourls\" "
                              "title=\"仕入先URLが記録された明細がありません\">仕入先を開く");
        QTest::newRow("invoice") << QStringLiteral(
            "data-menu-action=\"quote-invoice\" data-when=\"quote\">請求書化");
        QTest::newRow("discount") << QStringLiteral(
            "class=\"menu-item warn\" data-menu-action=\"quote-invoice-discount\" data-when=\"quote\"");
        QTest::newRow("revert") << QStringLiteral(
            "data-menu-action=\"quote-revert-to-quote\" data-when=\"invoice\"");
        QTest::newRow("clear tax") << QStringLiteral(
            "class=\"menu-item warn\" data-menu-action=\"quote-clear-tax-included\" "
            "data-when=\"taxinc\"");
        QTest::newRow("delete") << QStringLiteral(
            "class=\"menu-item danger\" data-menu-action=\"quote-delete\">削除");
    }
    void more_menu_conditions()
    {
        QFETCH(QString, entry);
        const QString html = render_quote_list_shell(false, ThemeChoice{QStringLiteral("dark"), {}});
        QCOMPARE(html.count(entry), 1);
    }
};

QTEST_GUILESS_MAIN(TestQuoteListPage)
#include "tst_quote_list_page.moc"
