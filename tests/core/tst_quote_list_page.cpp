// The quote and invoice lists rendered from a small real database: escaping of stored text, the
// number and amount cells, the badges, the per-row menu conditions and the empty list.
#include "db/database.h"
#include "screens/quote_list_page.h"
#include "testutil.h"

#include <QRegularExpression>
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

// The rows of the table body keyed by document id (taken from the row's check box).
QMap<std::int64_t, QString> rows_by_id(const QString &html)
{
    QMap<std::int64_t, QString> rows;
    static const QRegularExpression row(QStringLiteral("<tr data-key=.*?</tr>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression id(QStringLiteral("class=\"row-check\" data-id=\"(\\d+)\""));
    for (auto it = row.globalMatch(html); it.hasNext();) {
        const QString text = it.next().captured(0);
        rows.insert(id.match(text).captured(1).toLongLong(), text);
    }
    return rows;
}

QStringList row_ids_in_order(const QString &html)
{
    QStringList ids;
    static const QRegularExpression id(QStringLiteral("class=\"row-check\" data-id=\"(\\d+)\""));
    for (auto it = id.globalMatch(html); it.hasNext();)
        ids << it.next().captured(1);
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

    void empty_list_shows_one_row_data()
    {
        QTest::addColumn<bool>("invoices_only");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("new_action");
        QTest::newRow("quotes") << false << QStringLiteral("見積一覧") << QStringLiteral("quote-new");
        QTest::newRow("invoices") << true << QStringLiteral("請求書一覧")
                                  << QStringLiteral("quote-new-invoice");
    }
    void empty_list_shows_one_row()
    {
        QFETCH(bool, invoices_only);
        QFETCH(QString, title);
        QFETCH(QString, new_action);
        const QString html =
            render_quote_list_html(invoices_only, QStringLiteral("dark"), QStringLiteral("100"));
        QVERIFY(html.contains(QStringLiteral("<title>%1</title>").arg(title)));
        QVERIFY(html.contains(QStringLiteral("<h1>%1</h1>").arg(title)));
        QCOMPARE(html.count(QStringLiteral("<td colspan=\"10\" class=\"empty\">まだ登録がありません</td>")),
                 1);
        QVERIFY(!html.contains(QStringLiteral("class=\"row-check\"")));
        QVERIFY(html.contains(QStringLiteral("id=\"selectionActions\" hidden")));
        QVERIFY(html.contains(QStringLiteral("send('%1', '1')").arg(new_action)));
        // The other list's new-document button is not offered.
        QCOMPARE(html.contains(QStringLiteral("send('quote-new', '1')")), !invoices_only);
    }

    void rows_from_database()
    {
        m_quote = create_quote(QStringLiteral("<b>A&B\"商店\"</b> ABC"),
                               QStringLiteral("<script>alert(1)</script>"), std::nullopt, {},
                               QStringLiteral("2026-10-06T09:00:00"));
        add_quote_item(m_quote, line(QStringLiteral("SSD"), 800, 2, 1000, false,
                                     QStringLiteral("https://shop.example/1")));
        add_quote_item(m_quote, line(QStringLiteral("設定作業"), 900, 1, 1100, true));

        m_invoice = create_quote(QStringLiteral("山田商事"), QString(), std::nullopt, {},
                                 QStringLiteral("2026-10-01T10:00:00"), DOCUMENT_TYPE_INVOICE,
                                 QStringLiteral("2026-11-02T15:00:00"));
        add_quote_item(m_invoice, line(QStringLiteral("ケーブル"), 100, 3, 150));
        set_quote_sent(m_invoice, true);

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

        const QString html = render_quote_list_html(false, QStringLiteral("dark"), QStringLiteral("100"));
        QVERIFY(!html.contains(QStringLiteral("まだ登録がありません")));

        // Stored text never becomes markup.
        QVERIFY(!html.contains(QStringLiteral("<script>alert")));
        QVERIFY(!html.contains(QStringLiteral("<b>A&B")));
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;A&amp;B&quot;商店&quot;&lt;/b&gt; ABC")));
        QVERIFY(html.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));

        // Newest created_at first, invoices included.
        QCOMPARE(row_ids_in_order(html), (QStringList{QString::number(m_flagged), QString::number(m_quote),
                                                      QString::number(m_invoice)}));
        const auto rows = rows_by_id(html);
        const QString q = rows.value(m_quote);
        const QString inv = rows.value(m_invoice);
        const QString flagged = rows.value(m_flagged);

        // Number from created_at for a quote, from issued_at for an invoice; the date is created_at.
        QVERIFY(q.contains(QStringLiteral("<td>20261006-%1</td><td>2026-10-06</td>").arg(m_quote)));
        QVERIFY(inv.contains(QStringLiteral("<td>20261102-%1</td><td>2026-10-01</td>").arg(m_invoice)));

        // 2 × 1000 plus a tax-inclusive 1100 (1000 without tax): 3000 + 300 tax; cost 2500.
        QVERIFY(
            q.contains(QStringLiteral("<td class=\"num\">3,300円</td><td class=\"num profit\">800円</td>")));
        QVERIFY(
            inv.contains(QStringLiteral("<td class=\"num\">495円</td><td class=\"num profit\">195円</td>")));

        QVERIFY(q.contains(QStringLiteral("<span class=\"tag quote\">見積</span>")));
        QVERIFY(inv.contains(QStringLiteral("<span class=\"tag invoice\">請求書</span>")));
        QVERIFY(q.contains(QStringLiteral("data-action=\"quote-mark-sent\"")));
        QVERIFY(q.contains(QStringLiteral(">未送付</a>")));
        QVERIFY(inv.contains(QStringLiteral("data-action=\"quote-mark-unsent\"")));
        QVERIFY(inv.contains(QStringLiteral(">✓ 送付済み</a>")));
        QVERIFY(inv.contains(QStringLiteral("title=\"(未入力)\">(未入力)</span>")));

        QVERIFY(flagged.contains(QStringLiteral("⚠ 仕入れ削除済み")));
        QVERIFY(!q.contains(QStringLiteral("⚠ 仕入れ削除済み")));
        QVERIFY(!inv.contains(QStringLiteral("⚠ 仕入れ削除済み")));

        // What the shared row menu offers follows the row's attributes.
        QVERIFY(q.contains(QStringLiteral("data-doc=\"quote\" data-urls=\"1\" data-taxinc=\"1\"")));
        QVERIFY(inv.contains(QStringLiteral("data-doc=\"invoice\" data-urls=\"0\" data-taxinc=\"0\"")));
        QVERIFY(!q.contains(QStringLiteral("data-menu=\"dnMenu\"")));
        QVERIFY(inv.contains(
            QStringLiteral("data-menu=\"dnMenu\" data-id=\"%1\">納品書</button>").arg(m_invoice)));
        QVERIFY(q.contains(QStringLiteral("data-menu=\"pdfMenu\" data-id=\"%1\">PDF</button>").arg(m_quote)));

        // The search key is lower-cased, so typed capitals (lower-cased by the page) match.
        QVERIFY(q.contains(
            QStringLiteral("data-key=\"20261006-%1 2026-10-06 &lt;b&gt;a&amp;b&quot;商店&quot;&lt;/b&gt; abc")
                .arg(m_quote)));
        // The check box carries what the merge check needs.
        QVERIFY(inv.contains(QStringLiteral("data-type=\"請求書\" data-customer=\"山田商事\"")));

        // The invoice list holds the invoice only.
        const QString invoices = render_quote_list_html(true, QStringLiteral("white"), QStringLiteral("130"));
        QCOMPARE(row_ids_in_order(invoices), QStringList{QString::number(m_invoice)});
        QVERIFY(invoices.contains(QStringLiteral("send('quote-new-invoice', '1')")));
    }

    // Each entry of the "⋯" menu and the condition under which the page shows it.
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
        const QString html = render_quote_list_html(QuoteListData{}, false, {QStringLiteral("dark"), {}});
        QCOMPARE(html.count(entry), 1);
    }
};

QTEST_GUILESS_MAIN(TestQuoteListPage)
#include "tst_quote_list_page.moc"
