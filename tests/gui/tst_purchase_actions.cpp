// The sales and inventory screens' controllers against a real data store, with a recording screen
// and recorded boxes and dialogs: "↻ 更新" and its report, undoing a match, the shop lookups and
// the registration number per line, per purchase and per shop, dismissing, candidates, the manual
// match, and the hand-entered purchases with their validation.
#include "recording_screens.h"
#include "db/purchases.h"
#include "purchases/inventory_actions.h"
#include "purchases/invoice_number_dialog.h"
#include "purchase_fixtures.h"
#include "recording_prompts.h"
#include "purchases/sales_actions.h"
#include "testutil.h"
#include "text/invoice_number.h"

#include <QApplication>
#include <QtTest/QtTest>
#include <stdexcept>

using namespace orvane;
using namespace orvane::test;

namespace {

class RecordingHost : public test::RecordingScreens
{
public:
    int sales_refreshes() const { return count(QStringLiteral("refresh"), screen_keys::SALES); }
    int inventory_updates() const { return count(QStringLiteral("update"), screen_keys::INVENTORY); }
    // Per redraw of the inventory list: whether it came with rows of its own (those with the
    // dismissed section open) instead of the screen's.
    QList<bool> inventory_refreshes() const
    {
        QList<bool> out;
        for (const QString &rows : texts(QStringLiteral("refresh"), screen_keys::INVENTORY))
            out << !rows.isEmpty();
        return out;
    }
    // The manual-purchase forms shown in the inventory tab.
    QStringList forms() const { return texts(QStringLiteral("show"), screen_keys::INVENTORY); }
    QStringList urls() const { return texts(QStringLiteral("new-tab")); }
};

// The boxes recorded by RecordingPrompts, the screens' own dialogs answered here.
struct Recorded
{
    std::shared_ptr<RecordingPrompts> prompts = std::make_shared<RecordingPrompts>();
    std::optional<std::pair<QString, QString>> invoice_answer;
    std::vector<InvoiceNumberRequest> invoice_requests;
    std::optional<SalesLine> chosen_line;
    int match_dialogs = 0;

    // Every box and question in the order shown, as "title|text".
    QStringList boxes() const
    {
        QStringList out;
        for (const Shown &s : prompts->all)
            out << s.title + QLatin1Char('|') + s.text;
        return out;
    }
};

PurchaseDialogs recording_dialogs(Recorded &r)
{
    PurchaseDialogs p;
    p.edit_invoice_number = [&r](QWidget *, const InvoiceNumberRequest &request) {
        r.invoice_requests.push_back(request);
        return r.invoice_answer;
    };
    p.choose_sales_line = [&r](QWidget *, const Purchase &) {
        ++r.match_dialogs;
        return r.chosen_line;
    };
    return p;
}

const QString VALID_FORM = QStringLiteral(
    "{\"mirror_id\":%1,\"item_name\":\"コーキングガン\",\"quantity\":\"2\",\"unit_price\":\"1100\","
    "\"entered_as_exclusive\":false,\"tax_rate\":\"0.10\",\"purchase_date\":\"2026-02-01\","
    "\"supplier_name\":\"ホームセンター\",\"supplier_address\":\"\"}");

std::vector<Purchase> manual_rows()
{
    std::vector<Purchase> out;
    for (const Purchase &p : list_all_purchase_mirror())
        if (p.source == PURCHASE_SOURCE_MANUAL)
            out.push_back(p);
    return out;
}

} // namespace

class TestPurchaseActions : public QObject
{
    Q_OBJECT
    std::unique_ptr<Sandbox> m_sandbox;
    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<Recorded> m_rec;
    RefreshOutcome m_outcome;
    QString m_refresh_error;

    PurchaseRefresh refresh()
    {
        return [this] {
            if (!m_refresh_error.isEmpty())
                throw std::runtime_error(m_refresh_error.toStdString());
            return m_outcome;
        };
    }
    std::unique_ptr<SalesActions> sales()
    {
        return std::make_unique<SalesActions>(*m_host, refresh(), m_rec->prompts, recording_dialogs(*m_rec));
    }
    std::unique_ptr<InventoryActions> inventory()
    {
        auto actions =
            std::make_unique<InventoryActions>(*m_host, refresh(), m_rec->prompts, recording_dialogs(*m_rec));
        actions->set_today([] { return QDate(2026, 3, 4); });
        return actions;
    }

private Q_SLOTS:
    void init()
    {
        m_sandbox = std::make_unique<Sandbox>();
        init_db();
        m_host = std::make_unique<RecordingHost>();
        m_rec = std::make_unique<Recorded>();
        m_outcome = {};
        m_refresh_error.clear();
    }
    void cleanup() { m_sandbox.reset(); }

    void refresh_reports_data()
    {
        QTest::addColumn<bool>("on_sales");
        QTest::addColumn<int>("matched");
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("imported");
        QTest::addColumn<QString>("text");
        QTest::newRow("sales, nothing pending")
            << true << 3 << 0 << 0 << "Haverlitの仕入れ記録と同期しました。新たに3件を突合しました。";
        QTest::newRow("sales, pending and numbers")
            << true << 1 << 2 << 4
            << "Haverlitの仕入れ記録と同期しました。新たに1件を突合しました、2件は候補が複数/"
               "不確実なため要確認です"
               "（在庫ページで選択してください）。取引先の登録番号を4件取り込みました。";
        QTest::newRow("inventory, pending") << false << 0 << 5 << 0
                                            << "Haverlitの仕入れ記録と同期しました。新たに0件を突合しました、"
                                               "5件は候補が複数/不確実なため要確認です。";
    }
    void refresh_reports()
    {
        QFETCH(bool, on_sales);
        QFETCH(int, matched);
        QFETCH(int, pending);
        QFETCH(int, imported);
        QFETCH(QString, text);
        m_outcome = RefreshOutcome{matched, pending, imported};
        if (on_sales) {
            sales()->on_sales_refresh_requested();
            QCOMPARE(m_host->sales_refreshes(), 1);
        } else {
            inventory()->on_inventory_refresh_requested();
            QCOMPARE(m_host->inventory_refreshes(), QList<bool>{false});
        }
        QCOMPARE(m_rec->boxes(), QStringList{QStringLiteral("更新完了|") + text});
    }

    void refresh_error_leaves_the_page()
    {
        m_refresh_error = QStringLiteral("database is locked");
        sales()->on_sales_refresh_requested();
        inventory()->on_inventory_refresh_requested();
        const QString box = QStringLiteral("更新エラー|Haverlitとの同期に失敗しました。\ndatabase is locked");
        QCOMPARE(m_rec->boxes(), (QStringList{box, box}));
        QCOMPARE(m_host->sales_refreshes(), 0);
        QVERIFY(m_host->inventory_refreshes().isEmpty());
    }

    void unmatch_asks_first()
    {
        const std::int64_t line = invoice_line();
        const std::int64_t purchase = synced_purchase(1, QStringLiteral("SSD"), 9000);
        match(purchase, line);
        m_rec->prompts->fallback = QMessageBox::No;
        sales()->on_sales_unmatch_requested(static_cast<int>(purchase));
        QVERIFY(get_purchase_mirror(purchase)->matched_item_id.has_value());
        QCOMPARE(m_host->sales_refreshes(), 0);

        m_rec->prompts->fallback = QMessageBox::Yes;
        m_rec->prompts->clear();
        sales()->on_sales_unmatch_requested(static_cast<int>(purchase));
        QVERIFY(!get_purchase_mirror(purchase)->matched_item_id.has_value());
        QCOMPARE(m_host->sales_refreshes(), 1);
        QCOMPARE(m_host->inventory_updates(), 1); // the purchase shows in an open inventory list
        QVERIFY(m_host->inventory_refreshes().isEmpty());
        QCOMPARE(m_rec->boxes().size(), 2);
        QVERIFY(m_rec->boxes()[0].startsWith(QStringLiteral("確認|この突合を解除しますか？\n")));
        QCOMPARE(m_rec->boxes()[1],
                 QStringLiteral("解除完了|突合を解除しました。仕入れ記録は在庫候補一覧に戻りました。"));
        // The purchase is back among the stock candidates.
        QCOMPARE(list_inventory_items().size(), std::size_t(1));
        // A purchase that is gone: nothing changes, success all the same.
        m_rec->prompts->clear();
        sales()->on_sales_unmatch_requested(9999);
        QVERIFY(m_rec->boxes().last().startsWith(QStringLiteral("解除完了|")));
    }

    void sales_shop_lookups()
    {
        LineFields fields;
        fields.product = QStringLiteral("Samsung T7 Shield 1TB");
        fields.source_url = QStringLiteral("https://www.yodobashi.com/product/1/");
        const std::int64_t line = invoice_line(fields);
        LineFields no_page;
        no_page.source_url = QStringLiteral("javascript:alert(1)");
        const std::int64_t other = invoice_line(no_page);
        auto actions = sales();

        actions->on_sales_shop_search_item_requested(static_cast<int>(line));
        actions->on_sales_shop_search_info_requested(static_cast<int>(line));
        actions->on_sales_shop_open_source_requested(static_cast<int>(line));
        actions->on_sales_shop_open_source_requested(static_cast<int>(other)); // not a web page: nothing
        QCOMPARE(
            m_host->urls(),
            (QStringList{google_search_url(QStringLiteral("yodobashi.com Samsung T7 Shield 1TB")),
                         google_search_url(QStringLiteral("yodobashi.com 特定商取引法 インボイス 登録番号")),
                         QStringLiteral("https://www.yodobashi.com/product/1/")}));

        actions->on_sales_shop_invoice_requested(4242);
        actions->on_sales_shop_search_item_requested(4242);
        const QString gone = QStringLiteral("明細が見つかりません|この明細は削除された可能性があります。"
                                            "売上明細ページを更新してください。");
        QCOMPARE(m_rec->boxes(), (QStringList{gone, gone}));
        QVERIFY(m_rec->invoice_requests.empty());
    }

    void sales_registration_number()
    {
        LineFields fields;
        fields.shop_name = QStringLiteral("ABC電機");
        const std::int64_t line = invoice_line(fields);
        const std::int64_t purchase = synced_purchase(1, QStringLiteral("SSD"), 9000);
        match(purchase, line);
        set_purchase_invoice_number(purchase, QStringLiteral("T5555555555555"));
        set_supplier_invoice_number(QStringLiteral("ABC電機"), QStringLiteral("T1111111111111"));
        auto actions = sales();

        // The line has no number of its own: the matched purchase's is its own.
        m_rec->invoice_answer = std::make_pair(SCOPE_ITEM, QStringLiteral("T2222222222222"));
        actions->on_sales_shop_invoice_requested(static_cast<int>(line));
        QCOMPARE(m_rec->invoice_requests.size(), std::size_t(1));
        const InvoiceNumberRequest &first = m_rec->invoice_requests[0];
        QCOMPARE(first.shop, QStringLiteral("ABC電機"));
        QCOMPARE(first.own_number, QStringLiteral("T5555555555555"));
        QCOMPARE(first.shop_number, QStringLiteral("T1111111111111"));
        QCOMPARE(first.item_label, QStringLiteral("この商品だけ"));
        QCOMPARE(get_item_invoice_numbers().value(line), QStringLiteral("T2222222222222"));
        QCOMPARE(m_host->sales_refreshes(), 1);
        // The dialog's lookup opens in a new tab.
        first.open_url(QStringLiteral("https://example.invalid/x"));
        QCOMPARE(m_host->urls(), QStringList{QStringLiteral("https://example.invalid/x")});

        // The same number again: nothing written, no redraw.
        actions->on_sales_shop_invoice_requested(static_cast<int>(line));
        QCOMPARE(m_rec->invoice_requests[1].own_number, QStringLiteral("T2222222222222"));
        QCOMPARE(m_host->sales_refreshes(), 1);

        // The shop scope writes the shop's number; empty deletes it.
        m_rec->invoice_answer = std::make_pair(SCOPE_SHOP, QString());
        actions->on_sales_shop_invoice_requested(static_cast<int>(line));
        QVERIFY(!get_supplier_invoice_numbers().contains(QStringLiteral("ABC電機")));
        QCOMPARE(m_host->sales_refreshes(), 2);
        // Cancelled: nothing.
        m_rec->invoice_answer.reset();
        actions->on_sales_shop_invoice_requested(static_cast<int>(line));
        QCOMPARE(m_host->sales_refreshes(), 2);
    }

    void dismissing_and_candidates()
    {
        const std::int64_t a = synced_purchase(1, QStringLiteral("SSD"), 9000);
        const std::int64_t b = synced_purchase(2, QStringLiteral("HDD"), 7000);
        const std::int64_t line = invoice_line();
        const std::int64_t other = invoice_line();
        add_purchase_match_candidate(b, line, quote_of(line), QStringLiteral("SSD"), QStringLiteral("客"),
                                     12000, QStringLiteral("2026-01-10"));
        add_purchase_match_candidate(b, other, quote_of(other), QStringLiteral("SSD"), QStringLiteral("客"),
                                     12000, QStringLiteral("2026-01-10"));
        auto actions = inventory();

        actions->on_inventory_dismiss_requested(static_cast<int>(a));
        QVERIFY(get_purchase_mirror(a)->inventory_dismissed);
        actions->on_inventory_restore_requested(static_cast<int>(a));
        QVERIFY(!get_purchase_mirror(a)->inventory_dismissed);
        QCOMPARE(m_host->inventory_refreshes(), (QList<bool>{true, true}));
        QCOMPARE(m_host->texts(QStringLiteral("refresh"), screen_keys::INVENTORY).last(),
                 read_inventory_set_data_script(true));

        actions->on_inventory_resolve_candidate_requested(static_cast<int>(b), static_cast<int>(other));
        QCOMPARE(get_purchase_mirror(b)->matched_item_id, std::optional<std::int64_t>(other));
        QVERIFY(list_all_purchase_match_candidates_grouped().isEmpty());
        QCOMPARE(list_inventory_items().size(), std::size_t(1)); // b left the list

        add_purchase_match_candidate(a, line, quote_of(line), QStringLiteral("SSD"), QStringLiteral("客"),
                                     12000, QStringLiteral("2026-01-10"));
        actions->on_inventory_dismiss_candidates_requested(static_cast<int>(a));
        QVERIFY(list_all_purchase_match_candidates_grouped().isEmpty());
        QCOMPARE(list_inventory_items().size(), std::size_t(1)); // a stays, without its badge
    }

    void manual_match()
    {
        const std::int64_t purchase = synced_purchase(1, QStringLiteral("SSD"), 9000);
        LineFields fields;
        fields.sale_price = 6000;
        fields.quantity = 2;
        fields.customer = QStringLiteral("顧客X");
        const std::int64_t line = invoice_line(fields);
        add_purchase_match_candidate(purchase, line, quote_of(line), QStringLiteral("SSD"),
                                     QStringLiteral("客"), 1, QStringLiteral("2026-01-10"));
        auto actions = inventory();

        actions->on_inventory_manual_match_requested(static_cast<int>(purchase)); // cancelled
        QCOMPARE(m_rec->match_dialogs, 1);
        QVERIFY(!get_purchase_mirror(purchase)->matched_item_id);

        actions->on_inventory_manual_match_requested(9999); // gone: no dialog
        QCOMPARE(m_rec->match_dialogs, 1);

        const std::vector<SalesLine> lines = list_invoiced_sales_items();
        m_rec->chosen_line = lines.at(0);
        actions->on_inventory_manual_match_requested(static_cast<int>(purchase));
        const Purchase p = *get_purchase_mirror(purchase);
        QCOMPARE(p.matched_item_id, std::optional<std::int64_t>(line));
        QCOMPARE(p.matched_sales_amount, std::optional<double>(12000));
        QCOMPARE(p.matched_customer_name, std::optional<QString>(QStringLiteral("顧客X")));
        QCOMPARE(p.matched_invoice_date, std::optional<QString>(QStringLiteral("2026-01-10T09:00:00")));
        QVERIFY(list_all_purchase_match_candidates_grouped().isEmpty());
        QVERIFY(list_inventory_items().empty());
        QCOMPARE(m_host->sales_refreshes(), 1);
        // Told what was paired and where to undo it.
        QCOMPARE(m_rec->prompts->infos.size(), 1);
        QCOMPARE(m_rec->prompts->infos[0].title, QStringLiteral("突合しました"));
        QVERIFY(m_rec->prompts->infos[0].text.contains(QStringLiteral("（12,000円・数量 2）")));
        QVERIFY(m_rec->prompts->infos[0].text.contains(QStringLiteral("売上表でこの明細の行の「解除」")));
    }

    void manual_purchases()
    {
        auto actions = inventory();
        actions->on_inventory_manual_open_requested();
        // A new purchase's form, dated today.
        const QString new_form = render_inventory_form_html(new_manual_form(QDate(2026, 3, 4)));
        QCOMPARE(m_host->forms(), QStringList{new_form});
        QVERIFY(new_form.contains(QStringLiteral("2026-03-04")));

        // Refused: the box, nothing stored, the form not redrawn.
        actions->on_inventory_manual_save_requested(
            QString(VALID_FORM)
                .arg(QStringLiteral("null"))
                .replace(QStringLiteral("\"quantity\":\"2\""), QStringLiteral("\"quantity\":\"0\"")));
        QCOMPARE(m_rec->boxes(),
                 QStringList{QStringLiteral("入力エラー|数量は1以上の数値を入力してください。")});
        QVERIFY(manual_rows().empty());
        QVERIFY(m_host->inventory_refreshes().isEmpty());
        QCOMPARE(m_host->forms().size(), 1);

        actions->on_inventory_manual_save_requested(QString(VALID_FORM).arg(QStringLiteral("null")));
        std::vector<Purchase> rows = manual_rows();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].total_price, 2200.0);
        QCOMPARE(rows[0].supplier_name, QStringLiteral("ホームセンター"));
        QCOMPARE(m_host->inventory_refreshes(), QList<bool>{false});
        const std::int64_t id = rows[0].id;

        // Editing opens the form with the row; saving with its id updates it.
        actions->on_inventory_manual_edit_open_requested(static_cast<int>(id));
        const ManualFormValues edited = manual_form_of(*get_purchase_mirror(id));
        QCOMPARE(edited.mirror_id, std::optional<std::int64_t>(id));
        QCOMPARE(edited.unit_price, QStringLiteral("1100"));
        QCOMPARE(m_host->forms().last(), render_inventory_form_html(edited));
        actions->on_inventory_manual_save_requested(
            QString(VALID_FORM).arg(id).replace(QStringLiteral("\"2\""), QStringLiteral("\"3\"")));
        rows = manual_rows();
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].quantity, 3.0);

        // A synced purchase is not opened in the form.
        const std::int64_t synced = synced_purchase(1, QStringLiteral("SSD"), 1000);
        const qsizetype forms = m_host->forms().size();
        actions->on_inventory_manual_edit_open_requested(static_cast<int>(synced));
        actions->on_inventory_manual_edit_open_requested(9999);
        QCOMPARE(m_host->forms().size(), forms);

        // "保存して続けて入力": always a new one, then an empty form.
        actions->on_inventory_manual_save_continue_requested(QString(VALID_FORM).arg(id));
        QCOMPARE(manual_rows().size(), std::size_t(2));
        QCOMPARE(m_host->forms().last(), new_form);

        m_rec->prompts->clear();
        m_rec->prompts->fallback = QMessageBox::No;
        actions->on_inventory_manual_delete_requested(static_cast<int>(id));
        QCOMPARE(manual_rows().size(), std::size_t(2));
        QCOMPARE(m_rec->boxes(), QStringList{QStringLiteral("削除確認|この仕入れ記録を削除しますか？")});
        m_rec->prompts->fallback = QMessageBox::Yes;
        actions->on_inventory_manual_delete_requested(static_cast<int>(id));
        QCOMPARE(manual_rows().size(), std::size_t(1));

        actions->on_inventory_manual_form_close_requested();
        QCOMPARE(m_host->inventory_refreshes().last(), false);
    }

    void inventory_shop_lookups_and_number()
    {
        const std::int64_t purchase =
            synced_purchase(1, QStringLiteral("コーキングガン"), 1000, QStringLiteral(" モノタロウ "));
        auto actions = inventory();
        actions->on_inventory_shop_search_item_requested(static_cast<int>(purchase));
        actions->on_inventory_shop_search_info_requested(static_cast<int>(purchase));
        QCOMPARE(
            m_host->urls(),
            (QStringList{google_search_url(QStringLiteral("モノタロウ コーキングガン")),
                         google_search_url(QStringLiteral("モノタロウ 特定商取引法 インボイス 登録番号"))}));

        m_rec->invoice_answer = std::make_pair(SCOPE_ITEM, QStringLiteral("T7123456789012"));
        actions->on_inventory_shop_invoice_requested(static_cast<int>(purchase));
        QCOMPARE(m_rec->invoice_requests.at(0).item_label, QStringLiteral("この仕入れだけ"));
        QCOMPARE(m_rec->invoice_requests.at(0).shop, QStringLiteral("モノタロウ"));
        QCOMPARE(get_purchase_invoice_numbers().value(purchase), QStringLiteral("T7123456789012"));
        QCOMPARE(m_host->inventory_refreshes(), QList<bool>{false});

        m_rec->invoice_answer = std::make_pair(SCOPE_SHOP, QStringLiteral("T1111111111111"));
        actions->on_inventory_shop_invoice_requested(static_cast<int>(purchase));
        QCOMPARE(get_supplier_invoice_numbers().value(QStringLiteral("モノタロウ")),
                 QStringLiteral("T1111111111111"));

        actions->on_inventory_shop_invoice_requested(9999);
        QCOMPARE(m_rec->boxes(), QStringList{QStringLiteral(
                                     "仕入れ記録が見つかりません|この仕入れ記録は削除された可能性があります。"
                                     "在庫ページを更新してください。")});
    }
};

QTEST_MAIN(TestPurchaseActions)
#include "tst_purchase_actions.moc"
