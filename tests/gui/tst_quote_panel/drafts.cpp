// The quote panel's kept draft: every field and line restored, nothing left once saved or cleared, a damaged
// draft file ignored.
#include "quote_panel_test.h"

// Every field and line of the panel outlives the window: written to the data folder, taken
// back by a fresh panel as it was.
void TestQuotePanel::kept_draft_restores_every_field_and_line()
{
    remove_kept_draft();
    const std::int64_t stored = create_quote(QStringLiteral("山田商事"), QStringLiteral("保存済み"),
                                             std::nullopt, {}, QStringLiteral("2024-03-01T00:00:00"));
    const std::int64_t merged = create_quote(QStringLiteral("山田商事"), QStringLiteral("統合元"),
                                             std::nullopt, {}, QStringLiteral("2024-03-02T00:00:00"));
    QuotePanel first(nullptr, m_prompts);
    first.set_keeps_draft(true);
    first.set_header(QStringLiteral("新しいお客様"), QStringLiteral("事務所PC入替"),
                     QStringLiteral("納期: 2週間\n支払: 月末締め"), QStringLiteral("請求書"),
                     QStringLiteral("2024-04-01T00:00:00"), QStringLiteral("様"));
    first.register_customer_check()->setChecked(true);
    first.set_deadline(QStringLiteral("2024-04-25"));
    first.set_tax_rounding(QStringLiteral("floor"));
    first.set_current_quote_id(stored);
    first.set_merged_quote_ids({merged});
    LineItem a = line(QStringLiteral("ノートPC"), 98000, 2);
    a.product_detail = QStringLiteral("16GB / 512GB");
    a.source_url = QStringLiteral("https://shop.example.jp/item/1");
    a.shop_name = QStringLiteral("テストストア");
    a.tax_included = true;
    a.unit = QStringLiteral("台");
    a.fetched_at = QStringLiteral("2024-03-30T10:00:00");
    a.invoice_number = QStringLiteral("T1234567890123");
    LineItem b = line(QStringLiteral("設定作業"), 15000);
    b.id = 41;
    b.quote_id = stored;
    b.round_mode = QStringLiteral("down");
    b.round_unit = 100;
    first.set_items({a, b});
    first.product_name_edit()->setText(QStringLiteral("マウス"));
    first.shop_edit()->setText(QStringLiteral("別の店"));
    first.detail_edit()->setPlainText(QStringLiteral("無線"));
    first.set_field(QStringLiteral("shop_name"), QStringLiteral("別の店"),
                    QStringLiteral("https://shop.example.jp/m"));
    first.cost_spin()->setValue(1200);
    first.quantity_spin()->setValue(3);
    first.unit_edit()->setText(QStringLiteral("本"));
    first.margin_spin()->setValue(35);
    set_mode(first, QStringLiteral("down"));
    first.round_unit_spin()->setValue(100);
    first.tax_included_check()->setChecked(true);
    first.sale_spin()->setValue(1700); // typed: the margin follows and the mode becomes none
    first.keep_draft_now();
    QVERIFY(QFile::exists(kept_draft_path()));
    QVERIFY(kept_draft_path().startsWith(config::data_dir()));

    // The next start: a new panel offered the kept draft.
    const std::optional<KeptDraft> kept = read_kept_draft();
    QVERIFY(kept);
    QuotePanel second(nullptr, m_prompts);
    second.restore_kept_draft(*kept);
    QCOMPARE(QString::fromUtf8(kept_draft_to_json(second.kept_draft())),
             QString::fromUtf8(kept_draft_to_json(first.kept_draft())));
    // What the widgets show, not only what the panel reports.
    QCOMPARE(second.customer_combo()->currentText(), QStringLiteral("新しいお客様"));
    QVERIFY(second.register_customer_check()->isChecked());
    QCOMPARE(second.honorific_combo()->currentText(), QStringLiteral("様"));
    QCOMPARE(second.document_type(), QStringLiteral("請求書"));
    QCOMPARE(second.finish_button()->text(), QStringLiteral("請求書を仕上げる"));
    QCOMPARE(second.date_edit()->date(), QDate(2024, 4, 1));
    QCOMPARE(second.get_deadline(), std::optional<QString>(QStringLiteral("2024-04-25")));
    QCOMPARE(second.tax_rounding(), std::optional<QString>(QStringLiteral("floor")));
    QCOMPARE(second.current_quote_id(), std::optional<std::int64_t>(stored));
    QCOMPARE(second.merged_quote_ids(), QList<std::int64_t>{merged});
    QCOMPARE(second.items_list()->count(), 2);
    QCOMPARE(row_label(second, 0, "itemRowName"), QStringLiteral("ノートPC"));
    QCOMPARE(second.total_label()->text(), QStringLiteral("合計: 211,000円"));
    QCOMPARE(second.get_items()[1].id, std::int64_t(41));
    QCOMPARE(second.get_items()[0].invoice_number, QStringLiteral("T1234567890123"));
    QCOMPARE(second.sale_spin()->value(), 1700.0);
    QCOMPARE(second.round_mode_combo()->currentData().toString(), QStringLiteral("none"));
    QCOMPARE(second.source_label()->text(), QStringLiteral("仕入先URL: https://shop.example.jp/m"));
    QCOMPARE(second.subtotal_label()->text(), QStringLiteral("小計: 5,100円"));

    // Records deleted in the meantime are not named again: the draft becomes a new one.
    delete_quote(stored);
    delete_quote(merged);
    QuotePanel third(nullptr, m_prompts);
    third.restore_kept_draft(*kept);
    QVERIFY(!third.current_quote_id());
    QVERIFY(third.merged_quote_ids().isEmpty());
    QCOMPARE(third.items_list()->count(), 2);
    remove_kept_draft();
}

// A saved draft and an emptied one leave no file; the pause after an edit writes by itself.
void TestQuotePanel::saved_or_cleared_draft_leaves_nothing()
{
    remove_kept_draft();
    QuotePanel panel(nullptr, m_prompts);
    panel.set_keeps_draft(true);
    panel.add_item_row(line(QStringLiteral("ケーブル"), 800));
    QTRY_VERIFY(QFile::exists(kept_draft_path()));

    // Saved: the window's save empties the panel.
    panel.set_saver([&panel]() -> std::optional<SavedDraft> {
        panel.clear_items();
        panel.set_header({}, {});
        SavedDraft saved;
        saved.quote_id = 7;
        return saved;
    });
    QVERIFY(panel.save_draft());
    QVERIFY(!QFile::exists(kept_draft_path()));

    // Typed again, then cleared by hand.
    panel.project_edit()->setText(QStringLiteral("下書き"));
    QTRY_VERIFY(QFile::exists(kept_draft_path()));
    panel.project_edit()->clear();
    QTRY_VERIFY(!QFile::exists(kept_draft_path()));

    // A save that stored nothing keeps the draft.
    panel.add_item_row(line(QStringLiteral("ケーブル"), 800));
    panel.set_saver([]() -> std::optional<SavedDraft> { return std::nullopt; });
    QVERIFY(!panel.save_draft());
    panel.keep_draft_now();
    QVERIFY(QFile::exists(kept_draft_path()));
    remove_kept_draft();

    // A panel that does not keep drafts writes nothing.
    QuotePanel other(nullptr, m_prompts);
    other.add_item_row(line(QStringLiteral("ケーブル"), 800));
    other.keep_draft_now();
    QVERIFY(!QFile::exists(kept_draft_path()));
}

void TestQuotePanel::damaged_draft_file_is_ignored_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not json") << QByteArray("{\"format\":1,\"items\":[");
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 12);
    QTest::newRow("array") << QByteArray("[1,2,3]");
    QTest::newRow("other format") << QByteArray("{\"format\":99,\"items\":[],\"project_name\":\"x\"}");
    QTest::newRow("no items") << QByteArray("{\"format\":1,\"project_name\":\"x\"}");
    QTest::newRow("item not an object") << QByteArray("{\"format\":1,\"items\":[1],\"project_name\":\"x\"}");
    QTest::newRow("empty draft") << QByteArray("{\"format\":1,\"items\":[]}");
    QTest::newRow("empty file") << QByteArray();
}

void TestQuotePanel::damaged_draft_file_is_ignored()
{
    QFETCH(QByteArray, content);
    QFile file(kept_draft_path());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    QVERIFY(!read_kept_draft());
    // The next keep overwrites it with a sound draft.
    QuotePanel panel(nullptr, m_prompts);
    panel.set_keeps_draft(true);
    panel.add_item_row(line(QStringLiteral("ケーブル"), 800));
    panel.keep_draft_now();
    const std::optional<KeptDraft> kept = read_kept_draft();
    QVERIFY(kept);
    QCOMPARE(kept->items.size(), std::size_t(1));
    remove_kept_draft();
}
