// The record flows of the quote actions against a real database and a real quote panel: saving new
// and edited records with their stock, copying, merging (refusals, names, deletion only on save),
// invoicing and back with allocations and matches, the sent flag, source pages, deletion, and the
// changes to a delivery note that a combined invoice bills.
#include "billing/combined_invoice.h"
#include "db/database.h"
#include "money/money.h"
#include "quotes/quote_actions.h"
#include "quotes/quote_panel.h"
#include "recording_prompts.h"
#include "recording_screens.h"
#include "testutil.h"
#include "widgets/widgets.h"

#include <QtTest/QtTest>
#include <memory>

using namespace orvane;

namespace {

using Message = test::Shown;

class Host : public test::RecordingScreens
{
public:
    // Both lists are sent the changed rows after every change.
    int refreshes() const
    {
        const int quotes = count(QStringLiteral("patch"), screen_keys::QUOTES);
        return quotes == count(QStringLiteral("patch"), screen_keys::INVOICES) ? quotes : -1;
    }
    QStringList opened() const { return texts(QStringLiteral("default-browser")); }

    std::unique_ptr<QuotePanel> panel = std::make_unique<QuotePanel>();
};

LineItem line(const QString &name, double sale, std::int64_t qty = 1, const QString &url = {})
{
    LineItem item;
    item.product_name = name;
    item.unit_price = sale * 0.8;
    item.quantity = qty;
    item.sale_price = sale;
    item.source_url = url;
    return item;
}

std::int64_t stored_quote(const QString &customer, const QString &project, const QString &type,
                          const std::vector<LineItem> &items, const QString &notes = {})
{
    const bool invoice = type == DOCUMENT_TYPE_INVOICE;
    const std::int64_t id =
        create_quote(customer, project, std::nullopt, notes, QStringLiteral("2026-02-01T00:00:00"), type,
                     invoice ? std::optional<QString>(QStringLiteral("2026-02-10T00:00:00")) : std::nullopt);
    for (const LineItem &item : items)
        add_quote_item(id, item);
    return id;
}

std::int64_t purchase(std::int64_t source_id, double quantity = 5)
{
    PurchaseInput p;
    p.source_purchase_id = source_id;
    p.item_name = QStringLiteral("在庫品 %1").arg(source_id);
    p.quantity = quantity;
    p.unit_price = 1000;
    p.total_price = 1000 * quantity;
    p.purchase_date = QStringLiteral("2026-01-20 10:00:00");
    upsert_purchase_mirror(p);
    for (const Purchase &row : list_all_purchase_mirror())
        if (row.source_purchase_id == source_id)
            return row.id;
    return 0;
}

std::vector<Allocation> allocations_of_item(std::int64_t item_id)
{
    std::vector<Allocation> out;
    for (const Allocation &a : list_inventory_allocations())
        if (a.quote_item_id == item_id)
            out.push_back(a);
    return out;
}

// The names and amounts of a document's lines, to see that they did not change.
QStringList line_texts(std::int64_t quote_id)
{
    QStringList out;
    for (const LineItem &item : list_quote_items(quote_id))
        out << QStringLiteral("%1 %2x%3 %4")
                   .arg(item.product_name)
                   .arg(item.sale_price)
                   .arg(item.quantity)
                   .arg(item.tax_included);
    return out;
}

QList<std::int64_t> item_ids(std::int64_t quote_id)
{
    QList<std::int64_t> ids;
    for (const LineItem &item : list_quote_items(quote_id))
        ids << item.id;
    return ids;
}

} // namespace

class TestQuoteActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Sandbox> m_sandbox;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<QuoteActions> m_actions;
    // Questions are answered No unless the test set answers.
    std::shared_ptr<test::RecordingPrompts> m_prompts;

    QuotePanel *panel() { return m_host->panel.get(); }

private Q_SLOTS:
    void init()
    {
        m_sandbox = std::make_unique<test::Sandbox>();
        init_db();
        m_host = std::make_unique<Host>();
        m_prompts = std::make_shared<test::RecordingPrompts>();
        m_actions = std::make_unique<QuoteActions>(*m_host, m_host->panel.get(), m_prompts);
    }

    void cleanup()
    {
        m_actions.reset();
        m_host.reset();
        m_sandbox.reset();
    }

    void save_without_lines_stores_nothing()
    {
        panel()->set_header(QStringLiteral("山田"), QStringLiteral("PC"));
        m_actions->on_save_requested();
        QCOMPARE(m_prompts->warnings.size(), 1);
        QCOMPARE(m_prompts->warnings[0].title, QStringLiteral("保存エラー"));
        QCOMPARE(m_prompts->warnings[0].text, QStringLiteral("見積明細が1件もありません。"));
        QVERIFY(list_quotes().empty());
        QCOMPARE(m_host->refreshes(), 0);
    }

    void save_new_then_edited_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("status");
        QTest::newRow("quote") << DOCUMENT_TYPE_QUOTE << ALLOCATION_RESERVED;
        QTest::newRow("invoice") << DOCUMENT_TYPE_INVOICE << ALLOCATION_CONFIRMED;
    }
    void save_new_then_edited()
    {
        QFETCH(QString, type);
        QFETCH(QString, status);
        const bool invoice = type == DOCUMENT_TYPE_INVOICE;
        const std::int64_t mirror = purchase(11);

        panel()->set_header(QStringLiteral("山田商事"), QStringLiteral("PC入替"), QStringLiteral("午前納品"),
                            type, QStringLiteral("2026-03-05"), QStringLiteral("様"));
        LineItem stock = line(QStringLiteral("在庫SSD"), 12000, 2);
        stock.inventory_mirror_id = mirror;
        panel()->add_item_row(stock);
        panel()->add_item_row(line(QStringLiteral("設定作業"), 5000));
        m_actions->on_save_requested();

        QVERIFY(m_prompts->warnings.isEmpty());
        const std::vector<Quote> quotes = list_quotes();
        QCOMPARE(quotes.size(), std::size_t(1));
        const Quote q = quotes[0];
        QCOMPARE(q.document_type, type);
        QCOMPARE(q.customer_name, QStringLiteral("山田商事"));
        QCOMPARE(q.notes, QStringLiteral("午前納品"));
        QCOMPARE(q.honorific, QStringLiteral("様"));
        const QString date = QStringLiteral("2026-03-05T00:00:00");
        if (invoice)
            QCOMPARE(q.issued_at.value_or(QString()), date);
        else
            QCOMPARE(q.created_at, date);
        const std::vector<LineItem> lines = list_quote_items(q.id);
        QCOMPARE(lines.size(), std::size_t(2));
        QCOMPARE(lines[0].inventory_mirror_id, std::optional<std::int64_t>(mirror));
        const std::vector<Allocation> first_allocations = allocations_of_item(lines[0].id);
        QCOMPARE(first_allocations.size(), std::size_t(1));
        QCOMPARE(first_allocations[0].status, status);
        QCOMPARE(first_allocations[0].quantity, 2.0);
        QVERIFY(allocations_of_item(lines[1].id).empty());

        QCOMPARE(m_prompts->infos.size(), 1);
        QCOMPARE(m_prompts->infos[0].title, QStringLiteral("保存完了"));
        QCOMPARE(m_prompts->infos[0].text, QStringLiteral("見積を保存しました。"));
        QCOMPARE(m_host->refreshes(), 1);
        // The panel is ready for the next record: a new quote dated today, no lines.
        QVERIFY(!m_actions->current_quote_id());
        QVERIFY(!panel()->current_quote_id());
        QCOMPARE(panel()->document_type(), DOCUMENT_TYPE_QUOTE);
        QVERIFY(panel()->get_items().empty());
        QCOMPARE(panel()->date_edit()->date(), QDate::currentDate());
        QCOMPARE(panel()->last_saved_quote_id(), std::optional<std::int64_t>(q.id));
        QCOMPARE(panel()->last_saved_created_at(), invoice ? std::nullopt : std::optional<QString>(date));
        QCOMPARE(panel()->last_saved_issued_at(), invoice ? std::optional<QString>(date) : std::nullopt);
        QCOMPARE(panel()->get_header().customer_name, QStringLiteral("山田商事"));

        // Edit: loaded with its own date, saved over the same record with new lines.
        m_actions->on_quote_edit_requested(int(q.id));
        QCOMPARE(m_actions->current_quote_id(), std::optional<std::int64_t>(q.id));
        QCOMPARE(panel()->current_quote_id(), std::optional<std::int64_t>(q.id));
        QCOMPARE(panel()->document_type(), type);
        QCOMPARE(panel()->date_edit()->date(), QDate(2026, 3, 5));
        QCOMPARE(panel()->get_items().size(), std::size_t(2));
        QCOMPARE(m_prompts->infos.last().title, QStringLiteral("編集を読み込みました"));
        QCOMPARE(m_prompts->infos.last().text,
                 QStringLiteral("「山田商事 / PC入替」を右側の見積パネルへ読み込みました。内容を修正し、"
                                "「見積を保存」を押すと上書き保存されます。"));

        const QList<std::int64_t> old_ids = item_ids(q.id);
        panel()->date_edit()->setDate(QDate(2026, 4, 1));
        m_actions->on_save_requested();
        QCOMPARE(list_quotes().size(), std::size_t(1));
        const Quote saved = *get_quote(q.id);
        const QString new_date = QStringLiteral("2026-04-01T00:00:00");
        if (invoice) {
            QCOMPARE(saved.issued_at.value_or(QString()), new_date);
            QCOMPARE(saved.created_at, q.created_at);
        } else {
            QCOMPARE(saved.created_at, new_date);
            QVERIFY(!saved.issued_at);
        }
        const QList<std::int64_t> new_ids = item_ids(q.id);
        QCOMPARE(new_ids.size(), 2);
        for (std::int64_t id : new_ids)
            QVERIFY(!old_ids.contains(id));
        // The old line's stock went with it; the new line holds the one allocation.
        QVERIFY(allocations_of_item(old_ids[0]).empty());
        QCOMPARE(allocations_of_item(new_ids[0]).size(), std::size_t(1));
        QCOMPARE(list_inventory_allocations().size(), std::size_t(1));
        QVERIFY(!m_actions->current_quote_id());
    }

    void new_documents_and_copy()
    {
        const std::int64_t original =
            stored_quote(QStringLiteral("佐藤"), QStringLiteral("LAN工事"), DOCUMENT_TYPE_INVOICE,
                         {line(QStringLiteral("ケーブル"), 800, 3)});
        set_quote_deadline(original, DOCUMENT_TYPE_INVOICE, QStringLiteral("2026-03-31"));
        set_quote_tax_rounding(original, QStringLiteral("floor"));

        m_actions->on_quote_duplicate_requested(int(original));
        QVERIFY(!m_actions->current_quote_id());
        QCOMPARE(panel()->document_type(), DOCUMENT_TYPE_INVOICE);
        QCOMPARE(panel()->date_edit()->date(), QDate::currentDate());
        QVERIFY(!panel()->get_deadline());
        QVERIFY(!panel()->tax_rounding());
        QCOMPARE(m_prompts->infos.last().title, QStringLiteral("複製しました"));
        QVERIFY(m_prompts->infos.last().text.startsWith(QStringLiteral("「佐藤 / LAN工事」を複製し、")));
        m_actions->on_save_requested();

        const std::vector<Quote> invoices = list_quotes(DOCUMENT_TYPE_INVOICE);
        QCOMPARE(invoices.size(), std::size_t(2));
        const Quote copy = invoices[0].id == original ? invoices[1] : invoices[0];
        QCOMPARE(list_quote_items(copy.id).size(), std::size_t(1));
        QVERIFY(!copy.tax_rounding);
        const Quote kept = *get_quote(original);
        QCOMPARE(kept.due_date.value_or(QString()), QStringLiteral("2026-03-31"));
        QCOMPARE(kept.tax_rounding.value_or(QString()), QStringLiteral("floor"));
        QCOMPARE(list_quote_items(original).size(), std::size_t(1));

        // A new invoice empties the panel and says how to go on; a new quote says nothing.
        m_actions->on_quote_edit_requested(int(original));
        QVERIFY(panel()->get_deadline());
        panel()->set_header(QStringLiteral("佐藤"), QStringLiteral("LAN工事"), {}, DOCUMENT_TYPE_INVOICE, {},
                            QStringLiteral("様"));
        m_prompts->infos.clear();
        m_actions->on_quote_new_invoice_requested();
        QVERIFY(!m_actions->current_quote_id());
        QVERIFY(panel()->get_items().empty());
        QCOMPARE(panel()->document_type(), DOCUMENT_TYPE_INVOICE);
        QVERIFY(panel()->get_header().customer_name.isEmpty());
        QCOMPARE(panel()->get_header().honorific, QStringLiteral("御中"));
        QVERIFY(!panel()->get_deadline());
        QVERIFY(!panel()->tax_rounding());
        QCOMPARE(m_prompts->infos.size(), 1);
        QCOMPARE(m_prompts->infos[0].title, QStringLiteral("新規請求書"));
        m_actions->on_quote_new_requested();
        QCOMPARE(panel()->document_type(), DOCUMENT_TYPE_QUOTE);
        QCOMPARE(m_prompts->infos.size(), 1);
    }

    // A copy of a quote that holds the whole purchase cannot reserve it a second time: the save
    // is refused with the stock message, nothing is stored and the panel keeps the copy.
    void copy_of_stock_quote_cannot_double_reserve()
    {
        const std::int64_t mirror =
            add_manual_purchase_mirror(QStringLiteral("HDD"), 2, 500, QStringLiteral("2026-03-01"));
        panel()->set_header(QStringLiteral("山田商事"), QStringLiteral("PC入替"));
        LineItem item = line(QStringLiteral("HDD"), 800, 2);
        item.inventory_mirror_id = mirror;
        panel()->set_items({item});
        m_actions->on_save_requested();
        const std::int64_t original = list_quotes().front().id;
        QCOMPARE(get_purchase_mirror_remaining_quantity(mirror), 0.0);

        m_actions->on_quote_duplicate_requested(int(original));
        m_prompts->clear();
        const int refreshes = m_host->refreshes();
        QVERIFY(!m_actions->save_draft());
        QCOMPARE(m_prompts->warnings.size(), 1);
        QCOMPARE(m_prompts->warnings[0].title, QStringLiteral("在庫不足"));
        QVERIFY2(m_prompts->warnings[0].text.endsWith(
                     QStringLiteral("この仕入れ記録の残数は現在0個です。数量を0個以下にしてください"
                                    "（他の見積で先に使われた可能性があります）。")),
                 qPrintable(m_prompts->warnings[0].text));
        QVERIFY(m_prompts->infos.isEmpty());
        QCOMPARE(m_host->refreshes(), refreshes);
        QCOMPARE(list_quotes().size(), std::size_t(1));
        QCOMPARE(list_inventory_allocations().size(), std::size_t(1));
        QCOMPARE(get_purchase_mirror_remaining_quantity(mirror), 0.0);
        QCOMPARE(panel()->get_items().size(), std::size_t(1));

        // Without the stock link the copy saves.
        std::vector<LineItem> items = panel()->get_items();
        items[0].inventory_mirror_id.reset();
        panel()->set_items(items);
        const std::optional<SavedDraft> saved = m_actions->save_draft();
        QVERIFY(saved && saved->quote_id != original);
        QCOMPARE(list_quotes().size(), std::size_t(2));
        QCOMPARE(list_inventory_allocations().size(), std::size_t(1));
    }

    void merge_refusals_data()
    {
        QTest::addColumn<QString>("ids"); // q1, q2 (other customer), inv; 999 does not exist
        QTest::addColumn<QString>("message");
        QTest::newRow("one id") << QStringLiteral("q1,")
                                << QStringLiteral("統合するには2件以上選択してください。");
        QTest::newRow("missing") << QStringLiteral("q1,999")
                                 << QStringLiteral("選択した見積・請求書の一部が見つかりませんでした。");
        QTest::newRow("mixed kinds") << QStringLiteral("q1,inv")
                                     << QStringLiteral(
                                            "見積と請求書が混在しています。同じ種別のみ統合できます。");
        QTest::newRow("other customer")
            << QStringLiteral("q1,q2") << QStringLiteral("顧客が異なる見積・請求書は統合できません。");
        QTest::newRow("not a number") << QStringLiteral("q1,x") << QString();
    }
    void merge_refusals()
    {
        QFETCH(QString, ids);
        QFETCH(QString, message);
        const std::int64_t q1 = stored_quote(QStringLiteral("田中"), QStringLiteral("A"), DOCUMENT_TYPE_QUOTE,
                                             {line(QStringLiteral("a"), 100)});
        const std::int64_t q2 = stored_quote(QStringLiteral("田中 "), QStringLiteral("B"),
                                             DOCUMENT_TYPE_QUOTE, {line(QStringLiteral("b"), 100)});
        const std::int64_t inv = stored_quote(QStringLiteral("田中"), QStringLiteral("C"),
                                              DOCUMENT_TYPE_INVOICE, {line(QStringLiteral("c"), 100)});
        panel()->add_item_row(line(QStringLiteral("作業中の明細"), 1));
        QString text = ids;
        text.replace(QStringLiteral("q1"), QString::number(q1))
            .replace(QStringLiteral("q2"), QString::number(q2))
            .replace(QStringLiteral("inv"), QString::number(inv));

        m_actions->on_quote_merge_requested(text);
        if (message.isEmpty()) {
            QVERIFY(m_prompts->warnings.isEmpty());
        } else {
            QCOMPARE(m_prompts->warnings.size(), 1);
            QCOMPARE(m_prompts->warnings[0].title, QStringLiteral("統合エラー"));
            QCOMPARE(m_prompts->warnings[0].text, message);
        }
        QVERIFY(m_prompts->infos.isEmpty());
        QVERIFY(!m_actions->pending_merge_delete_ids());
        QCOMPARE(panel()->get_items().size(), std::size_t(1)); // the draft is left alone
        QCOMPARE(list_quotes().size(), std::size_t(3));
    }

    void merge_then_save_or_drop()
    {
        // The same name registered twice as customers still merges: names are compared as texts.
        Customer customer;
        customer.name = QStringLiteral("鈴木工務店");
        const std::int64_t c1 = create_customer(customer);
        const std::int64_t c2 = create_customer(customer);
        auto make = [&](std::int64_t customer, const QString &project, const QString &notes,
                        const QString &item) {
            const std::int64_t id = create_quote(QStringLiteral("鈴木工務店"), project, customer, notes,
                                                 QStringLiteral("2026-01-10T00:00:00"), DOCUMENT_TYPE_QUOTE,
                                                 std::nullopt, QStringLiteral("様"));
            add_quote_item(id, line(item, 1000));
            add_quote_item(id, line(item + QStringLiteral("-2"), 500));
            return id;
        };
        const std::int64_t a1 = make(c1, QStringLiteral("A"), QStringLiteral("メモ1"), QStringLiteral("x"));
        const std::int64_t empty = make(c2, QStringLiteral("  "), QString(), QStringLiteral("y"));
        const std::int64_t a2 = make(c1, QStringLiteral(" A "), QStringLiteral("メモ1"), QStringLiteral("z"));
        const std::int64_t b = make(c2, QStringLiteral("B"), QStringLiteral("メモ2"), QStringLiteral("w"));
        const std::int64_t other = make(c1, QStringLiteral("別件"), QString(), QStringLiteral("v"));
        const QString ids = QStringLiteral("%1,%2,%3,%4").arg(a1).arg(empty).arg(a2).arg(b);

        // A deadline and rounding of a record edited before do not pass to the merged draft.
        set_quote_deadline(other, DOCUMENT_TYPE_QUOTE, QStringLiteral("2026-06-30"));
        set_quote_tax_rounding(other, QStringLiteral("ceil"));
        m_actions->on_quote_edit_requested(int(other));
        QVERIFY(panel()->get_deadline());
        QVERIFY(panel()->tax_rounding());

        m_actions->on_quote_merge_requested(ids);
        QVERIFY(m_prompts->warnings.isEmpty());
        QVERIFY(!panel()->get_deadline());
        QVERIFY(!panel()->tax_rounding());
        QCOMPARE(m_actions->pending_merge_delete_ids(),
                 (std::optional<QList<std::int64_t>>({a1, empty, a2, b})));
        const QuoteHeader header = panel()->get_header();
        QCOMPARE(header.project_name, QStringLiteral("A、B"));
        QCOMPARE(header.notes, QStringLiteral("メモ1\nメモ2"));
        QCOMPARE(header.honorific, QStringLiteral("様"));
        QStringList names;
        for (const LineItem &item : panel()->get_items())
            names << item.product_name;
        QCOMPARE(names, (QStringList{QStringLiteral("x"), QStringLiteral("x-2"), QStringLiteral("y"),
                                     QStringLiteral("y-2"), QStringLiteral("z"), QStringLiteral("z-2"),
                                     QStringLiteral("w"), QStringLiteral("w-2")}));
        QCOMPARE(m_prompts->infos.last().title, QStringLiteral("統合しました"));
        QCOMPARE(
            m_prompts->infos.last().text,
            QStringLiteral("4件の見積を右側のパネルへ統合しました。\n内容を確認・修正し、「保存」を押すと"
                           "新しい1件として保存され、統合元の4件は削除されます。"));
        QCOMPARE(list_quotes().size(), std::size_t(5)); // merging writes nothing

        // Loading another record drops the merge: saving it leaves the originals alone.
        m_actions->on_quote_edit_requested(int(other));
        QVERIFY(!m_actions->pending_merge_delete_ids());
        m_actions->on_save_requested();
        QCOMPARE(list_quotes().size(), std::size_t(5));

        m_actions->on_quote_merge_requested(ids);
        m_actions->on_save_requested();
        QCOMPARE(m_prompts->infos.last().title, QStringLiteral("保存完了"));
        QCOMPARE(m_prompts->infos.last().text,
                 QStringLiteral("統合した内容を新しい1件として保存し、統合元の4件は削除しました。"));
        for (std::int64_t id : {a1, empty, a2, b})
            QVERIFY(!get_quote(id));
        QVERIFY(get_quote(other));
        const std::vector<Quote> left = list_quotes();
        QCOMPARE(left.size(), std::size_t(2));
        const Quote merged = left[0].id == other ? left[1] : left[0];
        QCOMPARE(merged.project_name, QStringLiteral("A、B"));
        QCOMPARE(list_quote_items(merged.id).size(), std::size_t(8));
        QVERIFY(!m_actions->pending_merge_delete_ids());
    }

    void invoice_and_back()
    {
        // A quote saved with a stock line holds a reserved allocation.
        const std::int64_t mirror = purchase(21);
        const std::int64_t matched = purchase(22, 1);
        panel()->set_header(QStringLiteral("高橋"), QStringLiteral("サーバー"));
        LineItem stock = line(QStringLiteral("在庫HDD"), 9000);
        stock.inventory_mirror_id = mirror;
        panel()->add_item_row(stock);
        m_actions->on_save_requested();
        const std::int64_t id = list_quotes().front().id;
        const std::int64_t item = list_quote_items(id).front().id;
        QCOMPARE(allocations_of_item(item).front().status, ALLOCATION_RESERVED);
        m_prompts->infos.clear();
        m_host->calls.clear();

        m_actions->on_quote_invoice_requested(int(id));
        QCOMPARE(get_quote(id)->document_type, DOCUMENT_TYPE_INVOICE);
        QVERIFY(get_quote(id)->issued_at);
        QCOMPARE(allocations_of_item(item).front().status, ALLOCATION_CONFIRMED);
        QCOMPARE(m_prompts->infos.size(), 1);
        QCOMPARE(m_prompts->infos[0].title, QStringLiteral("発行完了"));
        QVERIFY(m_prompts->questions.isEmpty());
        QCOMPARE(m_host->refreshes(), 1);

        // Already an invoice: nothing happens, nothing is shown.
        m_actions->on_quote_invoice_requested(int(id));
        m_actions->on_quote_invoice_discount_requested(int(id));
        QCOMPARE(m_prompts->infos.size(), 1);
        QVERIFY(m_prompts->questions.isEmpty());
        QCOMPARE(m_host->refreshes(), 1);

        set_purchase_mirror_match(matched, item, id, QStringLiteral("在庫HDD"), QStringLiteral("高橋"), 9900,
                                  QStringLiteral("2026-02-01"));
        QCOMPARE(allocations_of_item(item).size(), std::size_t(2));

        m_prompts->set_answers({false});
        m_actions->on_quote_revert_to_quote_requested(int(id));
        QCOMPARE(m_prompts->questions.last().text,
                 QStringLiteral("「高橋 / サーバー」を請求書一覧から取り消し、見積に戻しますか？\n"
                                "明細・宛先はそのまま引き継がれます（削除はされません）。"));
        QCOMPARE(get_quote(id)->document_type, DOCUMENT_TYPE_INVOICE);

        m_prompts->set_answers({true});
        m_actions->on_quote_revert_to_quote_requested(int(id));
        QCOMPARE(get_quote(id)->document_type, DOCUMENT_TYPE_QUOTE);
        QCOMPARE(m_prompts->infos.last().title, QStringLiteral("取り消し完了"));
        const std::vector<Allocation> after = allocations_of_item(item);
        QCOMPARE(after.size(), std::size_t(1));
        QCOMPARE(after[0].mirror_id, mirror);
        QCOMPARE(after[0].status, ALLOCATION_RESERVED);
        QVERIFY(!get_purchase_mirror(matched)->matched_item_id);
        QCOMPARE(m_host->refreshes(), 2);

        // With the tax waived: asked first; No changes nothing.
        m_prompts->set_answers({false});
        m_actions->on_quote_invoice_discount_requested(int(id));
        QCOMPARE(get_quote(id)->document_type, DOCUMENT_TYPE_QUOTE);
        m_prompts->set_answers({true});
        m_actions->on_quote_invoice_discount_requested(int(id));
        QCOMPARE(get_quote(id)->document_type, DOCUMENT_TYPE_INVOICE);
        QVERIFY(list_quote_items(id).front().tax_included);
        QCOMPARE(allocations_of_item(item).front().status, ALLOCATION_CONFIRMED);
        QCOMPARE(m_prompts->infos.last().text,
                 QStringLiteral("消費税分を値引きし、税込み価格として請求書を発行しました。"));

        m_prompts->set_answers({true});
        m_actions->on_quote_clear_tax_included_requested(int(id));
        QVERIFY(!list_quote_items(id).front().tax_included);
        QCOMPARE(m_prompts->infos.last().title, QStringLiteral("解除完了"));
    }

    // A delivery note that a combined invoice bills, changed afterwards: every way of changing it
    // asks first and names that invoice; No leaves the note as it was, Yes changes the note and
    // never the combined invoice's lines. A note not billed is asked nothing more than before.
    void billed_delivery_note_change_names_the_invoice_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("billed");
        QTest::addColumn<QString>("phrase"); // how the notice names the change
        QTest::newRow("edited and saved") << QStringLiteral("save") << true << QStringLiteral("\n変更しても");
        QTest::newRow("tax-included cleared")
            << QStringLiteral("clear-tax") << true << QStringLiteral("税抜き計算に戻しても");
        QTest::newRow("turned back") << QStringLiteral("revert") << true << QStringLiteral("見積に戻しても");
        QTest::newRow("deleted") << QStringLiteral("delete") << true
                                 << QStringLiteral("見積に戻しても削除しても");
        QTest::newRow("deleted with another") << QStringLiteral("delete-bulk") << true << QString();
        QTest::newRow("not billed, saved") << QStringLiteral("save") << false << QString();
        QTest::newRow("not billed, deleted") << QStringLiteral("delete") << false << QString();
    }
    void billed_delivery_note_change_names_the_invoice()
    {
        QFETCH(QString, change);
        QFETCH(bool, billed);
        QFETCH(QString, phrase);
        LineItem inclusive = line(QStringLiteral("保守作業"), 11000);
        inclusive.tax_included = true;
        const std::int64_t note = stored_quote(QStringLiteral("山田商事"), QStringLiteral("定期保守"),
                                               DOCUMENT_TYPE_INVOICE, {inclusive});
        const std::int64_t other = stored_quote(QStringLiteral("山田商事"), QStringLiteral("部品"),
                                                DOCUMENT_TYPE_INVOICE, {line(QStringLiteral("SSD"), 9000)});
        std::optional<std::int64_t> invoice;
        QString number;
        if (billed) {
            SQLite::Database db = get_connection();
            CombinedInvoiceRequest request;
            request.customer_name = QStringLiteral("山田商事");
            request.period = {QDate(2026, 2, 1), QDate(2026, 2, 28)};
            request.note_ids = {note};
            invoice = create_combined_invoice(db, request);
            number = billed_by(db, note)->second;
        }
        const QStringList invoice_lines = invoice ? line_texts(*invoice) : QStringList();
        const QString note_number = *quote_number_text(QStringLiteral("2026-02-10T00:00:00"), note);

        // Asks the change, answered yes or no, and returns the question.
        const auto ask = [&](bool yes) {
            m_prompts->clear();
            m_prompts->set_answers({yes});
            m_prompts->choice = yes ? 1 : -1; // 完全に削除する / closed
            if (change == QLatin1String("save")) {
                m_actions->on_quote_edit_requested(int(note));
                QCOMPARE(m_prompts->infos.size(), 1);
                QCOMPARE(m_prompts->infos[0].text.contains(QStringLiteral("請求済み")), billed);
                panel()->project_edit()->setText(QStringLiteral("定期保守（訂正）"));
                m_actions->on_save_requested();
            } else if (change == QLatin1String("clear-tax")) {
                m_actions->on_quote_clear_tax_included_requested(int(note));
            } else if (change == QLatin1String("revert")) {
                m_actions->on_quote_revert_to_quote_requested(int(note));
            } else if (change == QLatin1String("delete")) {
                m_actions->on_quote_delete_requested(int(note));
            } else {
                m_actions->on_quote_delete_bulk_requested(QStringLiteral("%1,%2").arg(note).arg(other));
            }
        };
        const auto unchanged = [&] {
            const std::optional<Quote> q = get_quote(note);
            return q && q->document_type == DOCUMENT_TYPE_INVOICE &&
                   q->project_name == QStringLiteral("定期保守") &&
                   list_quote_items(note).front().tax_included;
        };

        ask(false);
        if (!billed) {
            // Nothing beyond what such a change always asks.
            QCOMPARE(m_prompts->questions.size(), change == QLatin1String("save") ? 0 : 1);
            for (const Message &question : m_prompts->questions)
                QVERIFY(!question.text.contains(QStringLiteral("請求済み")));
            return;
        }
        QCOMPARE(m_prompts->questions.size(), 1);
        const QString question = m_prompts->questions[0].text;
        if (phrase.isEmpty())
            QVERIFY2(question.contains(
                         QStringLiteral("納品書 %1（請求書 %2 で請求済み）").arg(note_number, number)),
                     qPrintable(question));
        else
            QVERIFY2(
                question.contains(
                    QStringLiteral("この納品書は請求書 %1 で請求済みです。%2請求書 %1 の金額は変わりません。")
                        .arg(number, phrase)),
                qPrintable(question));
        QVERIFY(unchanged());
        {
            SQLite::Database db = get_connection();
            QCOMPARE(billed_by(db, note)->first, *invoice);
        }

        panel()->clear_items();
        ask(true);
        QVERIFY(!unchanged());
        // The combined invoice keeps what it billed.
        QVERIFY(get_quote(*invoice));
        QCOMPARE(line_texts(*invoice), invoice_lines);
    }

    void sent_flag_and_source_pages()
    {
        const QString url = QStringLiteral("https://shop.example/item/1");
        const std::int64_t id =
            stored_quote(QString(), QStringLiteral("備品"), DOCUMENT_TYPE_QUOTE,
                         {line(QStringLiteral("a"), 1, 1, url), line(QStringLiteral("b"), 1),
                          line(QStringLiteral("c"), 1, 1, url),
                          line(QStringLiteral("d"), 1, 1, QStringLiteral("https://other.example/"))});
        m_prompts->set_answers({false, true});
        m_actions->on_quote_mark_sent_requested(int(id));
        QVERIFY(!get_quote(id)->sent);
        QCOMPARE(m_prompts->questions[0].text,
                 QStringLiteral("「(未入力) / 備品」を送付済みにしますか？\n\n"
                                "※実際に送付されたかどうかはアプリでは確認できません。手動での記録用です。"));
        m_actions->on_quote_mark_sent_requested(int(id));
        QVERIFY(get_quote(id)->sent);
        m_prompts->set_answers({true});
        m_actions->on_quote_mark_unsent_requested(int(id));
        QVERIFY(!get_quote(id)->sent);
        QCOMPARE(m_prompts->questions.last().text,
                 QStringLiteral("「(未入力) / 備品」の送付済みを取り消しますか？"));

        m_actions->on_quote_open_urls_requested(int(id));
        QCOMPARE(m_host->opened(), (QStringList{url, QStringLiteral("https://other.example/")}));
        const std::int64_t bare = stored_quote(QStringLiteral("x"), QStringLiteral("y"), DOCUMENT_TYPE_QUOTE,
                                               {line(QStringLiteral("a"), 1)});
        m_actions->on_quote_open_urls_requested(int(bare));
        QCOMPARE(m_prompts->infos.last().title, QStringLiteral("仕入先URL"));
        QCOMPARE(m_host->opened().size(), 2);
    }

    void delete_one()
    {
        const std::int64_t quote = stored_quote(QStringLiteral("伊藤"), QStringLiteral("見積"),
                                                DOCUMENT_TYPE_QUOTE, {line(QStringLiteral("a"), 1)});
        const std::int64_t invoice = stored_quote(QStringLiteral("伊藤"), QStringLiteral("請求"),
                                                  DOCUMENT_TYPE_INVOICE, {line(QStringLiteral("b"), 1)});

        m_prompts->set_answers({false});
        m_actions->on_quote_delete_requested(int(quote));
        QVERIFY(get_quote(quote));
        QCOMPARE(m_prompts->questions.last().text,
                 QStringLiteral("「伊藤 / 見積」（見積）を削除しますか？この操作は取り消せません。"));
        m_prompts->set_answers({true});
        m_actions->on_quote_delete_requested(int(quote));
        QVERIFY(!get_quote(quote));

        m_prompts->choice = 2;
        m_actions->on_quote_delete_requested(int(invoice));
        QCOMPARE(m_prompts->questions.last().title, QStringLiteral("削除確認"));
        QVERIFY(m_prompts->questions.last().text.startsWith(
            QStringLiteral("「伊藤 / 請求」（請求書）をどうしますか？\n\n")));
        QCOMPARE(get_quote(invoice)->document_type, DOCUMENT_TYPE_INVOICE);

        m_prompts->choice = 0;
        const int asked = m_prompts->questions.size();
        m_actions->on_quote_delete_requested(int(invoice));
        QCOMPARE(m_prompts->questions.size(), asked + 1); // no second question for the revert
        QCOMPARE(get_quote(invoice)->document_type, DOCUMENT_TYPE_QUOTE);
        QCOMPARE(list_quote_items(invoice).size(), std::size_t(1));
        QCOMPARE(m_prompts->infos.last().title, QStringLiteral("取り消し完了"));

        mark_as_invoice(invoice);
        m_prompts->choice = 1;
        m_actions->on_quote_delete_requested(int(invoice));
        QVERIFY(!get_quote(invoice));
        QVERIFY(list_quote_items(invoice).empty());
    }

    void delete_bulk()
    {
        const std::int64_t q1 = stored_quote(QStringLiteral("a"), QStringLiteral("1"), DOCUMENT_TYPE_QUOTE,
                                             {line(QStringLiteral("a"), 1)});
        const std::int64_t q2 = stored_quote(QStringLiteral("b"), QStringLiteral("2"), DOCUMENT_TYPE_QUOTE,
                                             {line(QStringLiteral("b"), 1)});
        const std::int64_t inv = stored_quote(QStringLiteral("c"), QStringLiteral("3"), DOCUMENT_TYPE_INVOICE,
                                              {line(QStringLiteral("c"), 1)});
        const QString ids = QStringLiteral("%1,,%2,999,%3").arg(q1).arg(q2).arg(inv);

        m_actions->on_quote_delete_bulk_requested(QStringLiteral("%1,x").arg(q1));
        m_actions->on_quote_delete_bulk_requested(QStringLiteral("999"));
        QVERIFY(m_prompts->questions.isEmpty());

        m_prompts->set_answers({false});
        m_actions->on_quote_delete_bulk_requested(ids);
        QCOMPARE(list_quotes().size(), std::size_t(3));
        QCOMPARE(m_prompts->questions.last().title, QStringLiteral("削除確認"));
        QCOMPARE(m_prompts->questions.last().text,
                 QStringLiteral("選択した3件を削除しますか？この操作は取り消せません。\n\n"
                                "うち1件は請求書です。一括削除では見積に戻せず、明細ごと完全に削除されます"
                                "（個別に戻したい場合は一覧の「⋯」から「見積に戻す」を使ってください）。"));
        m_prompts->set_answers({true});
        m_actions->on_quote_delete_bulk_requested(ids);
        QVERIFY(list_quotes().empty());
        QCOMPARE(m_host->refreshes(), 1);
    }
};

QTEST_MAIN(TestQuoteActions)
#include "tst_quote_actions.moc"
