// The life of a document against a real database: saving new, edited, copied and merged drafts
// with and without stock, issuing and taking back invoices, and the stock a line may take.
#include "db/database.h"
#include "documents/document_lifecycle.h"
#include "testutil.h"

#include <QtTest/QTest>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace orvane;

namespace {

LineItem stock_line(std::int64_t mirror_id, std::int64_t quantity, double sale_price = 800)
{
    LineItem item;
    item.product_name = QStringLiteral("HDD");
    item.unit_price = 500;
    item.sale_price = sale_price;
    item.quantity = quantity;
    item.inventory_mirror_id = mirror_id;
    return item;
}

LineItem plain_line(const QString &name = QStringLiteral("作業費"))
{
    LineItem item;
    item.product_name = name;
    item.sale_price = 3000;
    return item;
}

DocumentDraft draft_of(std::vector<LineItem> items, const QString &document_type = DOCUMENT_TYPE_QUOTE,
                       const QString &project = QStringLiteral("PC入替"))
{
    DocumentDraft draft;
    draft.customer_name = QStringLiteral("山田商事");
    draft.project_name = project;
    draft.date = QStringLiteral("2026-04-01T00:00:00");
    draft.document_type = document_type;
    draft.items = std::move(items);
    return draft;
}

std::int64_t scalar(const char *query)
{
    SQLite::Database db = get_connection();
    return db.execAndGet(query).getInt64();
}

double allocated_total()
{
    SQLite::Database db = get_connection();
    return db.execAndGet("SELECT COALESCE(SUM(quantity), 0) FROM inventory_allocations").getDouble();
}

QStringList allocation_statuses()
{
    QStringList out;
    for (const Allocation &a : list_inventory_allocations())
        out << a.status;
    out.removeDuplicates();
    return out;
}

} // namespace

class TestDocumentLifecycle : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::Sandbox> m_sandbox;

private Q_SLOTS:
    void init()
    {
        m_sandbox = std::make_unique<test::Sandbox>();
        init_db();
    }
    void cleanup() { m_sandbox.reset(); }

    // Every way a draft comes to be saved, with the stock it takes. "stored" are records already
    // saved, each with one line holding that many of the purchase; the action then works on the
    // first of them (edit, copy) or on all (merge), or saves a new draft of "quantity".
    void save_data()
    {
        QTest::addColumn<double>("purchased");
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<QString>("document_type");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("records");
        QTest::addColumn<double>("allocated");
        QTest::addColumn<QString>("status");

        const QString quote = DOCUMENT_TYPE_QUOTE;
        const QString invoice = DOCUMENT_TYPE_INVOICE;
        QTest::newRow("new quote without stock") << 2.0 << QList<int>{} << quote << QStringLiteral("new") << 0
                                                 << false << 1 << 0.0 << QStringLiteral("");
        QTest::newRow("new quote reserves") << 2.0 << QList<int>{} << quote << QStringLiteral("new") << 2
                                            << false << 1 << 2.0 << QStringLiteral("reserved");
        QTest::newRow("new invoice confirms") << 2.0 << QList<int>{} << invoice << QStringLiteral("new") << 2
                                              << false << 1 << 2.0 << QStringLiteral("confirmed");
        QTest::newRow("new quote asks too much") << 2.0 << QList<int>{} << quote << QStringLiteral("new") << 3
                                                 << true << 0 << 0.0 << QStringLiteral("");
        QTest::newRow("new quote after another took it")
            << 2.0 << QList<int>{2} << quote << QStringLiteral("new") << 1 << true << 1 << 2.0
            << QStringLiteral("reserved");
        QTest::newRow("edit keeps its own stock") << 2.0 << QList<int>{2} << quote << QStringLiteral("edit")
                                                  << 0 << false << 1 << 2.0 << QStringLiteral("reserved");
        QTest::newRow("edit of an invoice stays confirmed")
            << 2.0 << QList<int>{2} << invoice << QStringLiteral("edit") << 0 << false << 1 << 2.0
            << QStringLiteral("confirmed");
        // A copy of a quote holding the whole purchase must not reserve it a second time.
        QTest::newRow("copy cannot double-reserve") << 2.0 << QList<int>{2} << quote << QStringLiteral("copy")
                                                    << 0 << true << 1 << 2.0 << QStringLiteral("reserved");
        QTest::newRow("copy takes what is left") << 4.0 << QList<int>{2} << quote << QStringLiteral("copy")
                                                 << 0 << false << 2 << 4.0 << QStringLiteral("reserved");
        QTest::newRow("copy of a line without stock")
            << 2.0 << QList<int>{0} << quote << QStringLiteral("copy") << 0 << false << 2 << 0.0
            << QStringLiteral("");
        // The originals go with the save, so their stock is there for the merged lines.
        QTest::newRow("merge takes the originals' stock")
            << 3.0 << QList<int>{1, 2} << quote << QStringLiteral("merge") << 0 << false << 1 << 3.0
            << QStringLiteral("reserved");
        QTest::newRow("merge of invoices") << 3.0 << QList<int>{1, 2} << invoice << QStringLiteral("merge")
                                           << 0 << false << 1 << 3.0 << QStringLiteral("confirmed");
    }

    void save()
    {
        QFETCH(double, purchased);
        QFETCH(QList<int>, stored);
        QFETCH(QString, document_type);
        QFETCH(QString, action);
        QFETCH(int, quantity);
        QFETCH(bool, refused);
        QFETCH(int, records);
        QFETCH(double, allocated);
        QFETCH(QString, status);

        const std::int64_t mirror =
            add_manual_purchase_mirror(QStringLiteral("HDD"), purchased, 500, QStringLiteral("2026-03-01"));
        QList<std::int64_t> ids;
        for (int held : stored) {
            const LineItem line = held > 0 ? stock_line(mirror, held) : plain_line();
            ids << save_draft(draft_of({line}, document_type, QStringLiteral("案件%1").arg(ids.size())))
                       .quote_id;
        }

        DocumentDraft draft;
        if (action == QLatin1String("new")) {
            draft = draft_of({quantity > 0 ? stock_line(mirror, quantity) : plain_line()}, document_type);
        } else if (action == QLatin1String("edit") || action == QLatin1String("copy")) {
            const std::optional<DocumentDraft> loaded =
                load_draft(ids.front(), action == QLatin1String("copy"));
            QVERIFY(loaded);
            draft = *loaded;
            // Only the price changes: the quantity stays what the line already holds.
            draft.items.front().sale_price = 900;
        } else {
            const auto merged = merge_drafts(ids);
            QVERIFY(std::holds_alternative<DocumentDraft>(merged));
            draft = std::get<DocumentDraft>(merged);
        }

        bool shortage = false;
        std::optional<SavedDraft> saved;
        try {
            saved = save_draft(draft);
        } catch (const StockShortage &e) {
            shortage = true;
            QVERIFY(e.message().contains(stock_shortage_message(e.remaining())));
        }
        QCOMPARE(shortage, refused);
        QCOMPARE(scalar("SELECT COUNT(*) FROM quotes"), std::int64_t(records));
        QCOMPARE(allocated_total(), allocated);
        QCOMPARE(allocation_statuses().join(QLatin1Char(',')), status);
        QVERIFY(get_purchase_mirror_remaining_quantity(mirror) >= 0);
        if (refused)
            return;
        if (action == QLatin1String("edit")) {
            QCOMPARE(saved->quote_id, ids.front());
            QCOMPARE(list_quote_items(ids.front()).front().sale_price, 900.0);
        } else {
            QVERIFY(!ids.contains(saved->quote_id));
        }
        QCOMPARE(get_quote(saved->quote_id)->document_type, document_type);
        if (action == QLatin1String("merge")) {
            QCOMPARE(saved->merged_deleted, qsizetype(ids.size()));
            QCOMPARE(list_quote_items(saved->quote_id).size(), std::size_t(ids.size()));
        }
    }

    // A refused save leaves an edited record exactly as it was, its lines and stock included.
    void refused_save_changes_nothing()
    {
        const std::int64_t mirror =
            add_manual_purchase_mirror(QStringLiteral("HDD"), 2, 500, QStringLiteral("2026-03-01"));
        const std::int64_t id = save_draft(draft_of({stock_line(mirror, 1)})).quote_id;
        DocumentDraft draft = *load_draft(id, false);
        draft.project_name = QStringLiteral("変更後");
        draft.items.front().quantity = 3;
        QVERIFY_THROWS_EXCEPTION(StockShortage, save_draft(draft));
        QCOMPARE(get_quote(id)->project_name, QStringLiteral("PC入替"));
        QCOMPARE(list_quote_items(id).size(), std::size_t(1));
        QCOMPARE(list_quote_items(id).front().quantity, std::int64_t(1));
        QCOMPARE(get_purchase_mirror_remaining_quantity(mirror), 1.0);

        QVERIFY_THROWS_EXCEPTION(ValueError, save_draft(draft_of({})));
        QCOMPARE(scalar("SELECT COUNT(*) FROM quotes"), std::int64_t(1));
    }

    // A record deleted from a list while loaded for editing is stored anew, not lost.
    void edited_record_deleted_meanwhile_is_stored_anew()
    {
        const std::int64_t id = save_draft(draft_of({plain_line()})).quote_id;
        DocumentDraft draft = *load_draft(id, false);
        delete_quote(id);
        const SavedDraft saved = save_draft(draft);
        QVERIFY(saved.quote_id != id);
        QCOMPARE(list_quote_items(saved.quote_id).front().product_name, QStringLiteral("作業費"));
    }

    void loaded_drafts_data()
    {
        QTest::addColumn<bool>("as_copy");
        QTest::addColumn<QString>("document_type");
        QTest::newRow("edit quote") << false << DOCUMENT_TYPE_QUOTE;
        QTest::newRow("edit invoice") << false << DOCUMENT_TYPE_INVOICE;
        QTest::newRow("copy quote") << true << DOCUMENT_TYPE_QUOTE;
        QTest::newRow("copy invoice") << true << DOCUMENT_TYPE_INVOICE;
    }
    void loaded_drafts()
    {
        QFETCH(bool, as_copy);
        QFETCH(QString, document_type);
        DocumentDraft stored = draft_of({plain_line()}, document_type);
        stored.deadline = QStringLiteral("2026-05-15");
        stored.tax_rounding = QStringLiteral("floor");
        stored.honorific = QStringLiteral("様");
        const std::int64_t id = save_draft(stored).quote_id;

        const DocumentDraft draft = *load_draft(id, as_copy);
        QCOMPARE(draft.document_type, document_type);
        QCOMPARE(draft.honorific, QStringLiteral("様"));
        QCOMPARE(draft.items.size(), std::size_t(1));
        if (as_copy) {
            QVERIFY(!draft.quote_id);
            QVERIFY(draft.date.isEmpty());
            QVERIFY(!draft.deadline);
            QVERIFY(!draft.tax_rounding);
        } else {
            QCOMPARE(draft.quote_id, std::optional<std::int64_t>(id));
            QCOMPARE(draft.date, QStringLiteral("2026-04-01T00:00:00"));
            QCOMPARE(draft.deadline, std::optional<QString>(QStringLiteral("2026-05-15")));
            QCOMPARE(draft.tax_rounding, TaxRounding(QStringLiteral("floor")));
        }
        QVERIFY(!load_draft(id + 100, as_copy));
    }

    void merge_refusals_data()
    {
        QTest::addColumn<QStringList>("records"); // type:customer of each record
        QTest::addColumn<bool>("one_missing");
        QTest::addColumn<int>("refusal");
        QTest::newRow("one record") << QStringList{"見積書:A"} << false << int(MergeRefusal::TooFew);
        QTest::newRow("a missing record")
            << QStringList{"見積書:A", "見積書:A"} << true << int(MergeRefusal::Missing);
        QTest::newRow("quote and invoice")
            << QStringList{"見積書:A", "請求書:A"} << false << int(MergeRefusal::MixedTypes);
        QTest::newRow("two customers")
            << QStringList{"見積書:A", "見積書:B"} << false << int(MergeRefusal::DifferentCustomers);
        QTest::newRow("same name twice registered") << QStringList{"見積書:A", "見積書:A"} << false << -1;
    }
    void merge_refusals()
    {
        QFETCH(QStringList, records);
        QFETCH(bool, one_missing);
        QFETCH(int, refusal);
        QList<std::int64_t> ids;
        for (const QString &record : records) {
            DocumentDraft draft = draft_of({plain_line()}, record.section(QLatin1Char(':'), 0, 0));
            draft.customer_name = record.section(QLatin1Char(':'), 1);
            // Two customers of one name: the merge goes by the name, not the id.
            draft.customer_id = save_customer_named(draft.customer_name);
            ids << save_draft(draft).quote_id;
        }
        if (one_missing)
            delete_quote(ids.back());
        const auto merged = merge_drafts(ids);
        if (refusal < 0) {
            QVERIFY(std::holds_alternative<DocumentDraft>(merged));
        } else {
            QVERIFY(std::holds_alternative<MergeRefusal>(merged));
            QCOMPARE(int(std::get<MergeRefusal>(merged)), refusal);
            QVERIFY(!merge_refusal_message(std::get<MergeRefusal>(merged)).isEmpty());
        }
        QCOMPARE(scalar("SELECT COUNT(*) FROM quotes"), std::int64_t(records.size() - (one_missing ? 1 : 0)));
    }

    // Projects A, A, B give "A、B"; an empty project adds nothing; notes join by line breaks.
    void merged_header()
    {
        QList<std::int64_t> ids;
        const QStringList projects = {QStringLiteral("A"), QStringLiteral(" A "), QString(),
                                      QStringLiteral("B")};
        for (const QString &project : projects) {
            DocumentDraft draft = draft_of({plain_line(project)}, DOCUMENT_TYPE_QUOTE, project);
            draft.notes = project.isEmpty() ? QString() : QStringLiteral("備考") + project.trimmed();
            draft.honorific = ids.isEmpty() ? QStringLiteral("様") : QStringLiteral("御中");
            ids << save_draft(draft).quote_id;
        }
        const DocumentDraft merged = std::get<DocumentDraft>(merge_drafts(ids));
        QCOMPARE(merged.project_name, QStringLiteral("A、B"));
        QCOMPARE(merged.notes, QStringLiteral("備考A\n備考B"));
        QCOMPARE(merged.honorific, QStringLiteral("様"));
        QCOMPARE(merged.items.size(), std::size_t(4));
        QCOMPARE(merged.items[3].product_name, QStringLiteral("B"));
        QVERIFY(!merged.quote_id);
        QCOMPARE(merged.merged_ids, ids);
        // Nothing is written by merging.
        QCOMPARE(scalar("SELECT COUNT(*) FROM quotes"), std::int64_t(4));
    }

    // What a line may take: the remaining quantity, plus its own reservation only when the save
    // replaces the record that line belongs to.
    void stock_available_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("replaced");
        QTest::addColumn<double>("available");
        QTest::newRow("new line") << QStringLiteral("new") << QStringLiteral("none") << 1.0;
        QTest::newRow("stored line of the edited record")
            << QStringLiteral("stored") << QStringLiteral("own") << 3.0;
        QTest::newRow("copied line") << QStringLiteral("stored") << QStringLiteral("none") << 1.0;
        QTest::newRow("line of a merged original")
            << QStringLiteral("stored") << QStringLiteral("merged") << 3.0;
        QTest::newRow("stored line, another record edited")
            << QStringLiteral("stored") << QStringLiteral("other") << 1.0;
        QTest::newRow("stored line moved to another purchase")
            << QStringLiteral("other_purchase") << QStringLiteral("own") << 1.0;
    }
    void stock_available()
    {
        QFETCH(QString, line);
        QFETCH(QString, replaced);
        QFETCH(double, available);
        const std::int64_t mirror =
            add_manual_purchase_mirror(QStringLiteral("HDD"), 3, 500, QStringLiteral("2026-03-01"));
        const std::int64_t other_mirror =
            add_manual_purchase_mirror(QStringLiteral("SSD"), 5, 500, QStringLiteral("2026-03-01"));
        const std::int64_t id = save_draft(draft_of({stock_line(mirror, 2)})).quote_id;
        const std::int64_t other = save_draft(draft_of({plain_line()})).quote_id;
        LineItem stored = list_quote_items(id).front();
        if (line == QLatin1String("other_purchase"))
            stored.inventory_mirror_id = other_mirror;

        QList<std::int64_t> records;
        if (replaced == QLatin1String("own"))
            records = records_replaced_by(id, {});
        else if (replaced == QLatin1String("merged"))
            records = records_replaced_by(std::nullopt, {other, id});
        else if (replaced == QLatin1String("other"))
            records = records_replaced_by(other, {});
        const LineItem *replaced_line = line == QLatin1String("new") ? nullptr : &stored;
        QCOMPARE(stock_available_for_line(mirror, replaced_line, records), available);
    }

    void issue_and_revert_data()
    {
        QTest::addColumn<bool>("waive_tax");
        QTest::addColumn<bool>("with_stock");
        QTest::newRow("plain") << false << false;
        QTest::newRow("tax waived") << true << false;
        QTest::newRow("with stock") << false << true;
        QTest::newRow("tax waived with stock") << true << true;
    }
    void issue_and_revert()
    {
        QFETCH(bool, waive_tax);
        QFETCH(bool, with_stock);
        const std::int64_t mirror =
            add_manual_purchase_mirror(QStringLiteral("HDD"), 2, 500, QStringLiteral("2026-03-01"));
        std::vector<LineItem> items{plain_line()};
        if (with_stock)
            items.push_back(stock_line(mirror, 2));
        const std::int64_t id = save_draft(draft_of(items)).quote_id;

        QVERIFY(!revert_to_quote(id)); // not an invoice yet
        QVERIFY(issue_invoice(id, waive_tax));
        Quote invoice = *get_quote(id);
        QCOMPARE(invoice.document_type, DOCUMENT_TYPE_INVOICE);
        QVERIFY(invoice.issued_at && !invoice.issued_at->isEmpty());
        for (const LineItem &item : list_quote_items(id))
            QCOMPARE(item.tax_included, waive_tax);
        QCOMPARE(allocation_statuses().join(QLatin1Char(',')),
                 with_stock ? QStringLiteral("confirmed") : QString());
        // Issuing twice does nothing, the tax treatment included.
        clear_tax_included(id);
        QVERIFY(!issue_invoice(id, true));
        QVERIFY(!list_quote_items(id).front().tax_included);

        QVERIFY(revert_to_quote(id));
        QCOMPARE(get_quote(id)->document_type, DOCUMENT_TYPE_QUOTE);
        QCOMPARE(list_quote_items(id).size(), items.size());
        QCOMPARE(allocation_statuses().join(QLatin1Char(',')),
                 with_stock ? QStringLiteral("reserved") : QString());
        QCOMPARE(get_purchase_mirror_remaining_quantity(mirror), with_stock ? 0.0 : 2.0);

        QVERIFY(!issue_invoice(id + 100, false));
        QVERIFY(!revert_to_quote(id + 100));
    }

private:
    std::int64_t save_customer_named(const QString &name)
    {
        Customer customer;
        customer.name = name;
        return create_customer(customer);
    }
};

QTEST_GUILESS_MAIN(TestDocumentLifecycle)
#include "tst_document_lifecycle.moc"
