// The quote panel's line list: adding, editing and deleting lines, stock lines and their remaining quantity,
// and a line row at the default width.
#include "quote_panel_test.h"

void TestQuotePanel::add_requires_a_name()
{
    QuotePanel panel(nullptr, m_prompts);
    panel.product_name_edit()->setText(QStringLiteral("   "));
    panel.add_button()->click();
    QCOMPARE(take_warning(), QStringLiteral("入力エラー/商品名を入力してください。"));
    QCOMPARE(panel.items_list()->count(), 0);
}

void TestQuotePanel::add_builds_record_and_keeps_pricing_choice()
{
    QuotePanel panel(nullptr, m_prompts);
    panel.set_field(QStringLiteral("product_name"), QStringLiteral("SSD 1TB"),
                    QStringLiteral("https://a.example/ssd"));
    panel.set_field(QStringLiteral("product_detail"), QStringLiteral("NVMe"));
    panel.set_field(QStringLiteral("shop_name"), QStringLiteral("Aストア"));
    panel.margin_spin()->setValue(30);
    panel.round_unit_spin()->setValue(100);
    set_mode(panel, QStringLiteral("down"));
    panel.cost_spin()->setValue(9999);
    panel.quantity_spin()->setValue(2);
    panel.unit_edit()->clear();
    panel.tax_included_check()->setChecked(true);
    panel.add_button()->click();

    QCOMPARE(panel.items_list()->count(), 1);
    const LineItem item = panel.get_items().at(0);
    QCOMPARE(item.product_name, QStringLiteral("SSD 1TB"));
    QCOMPARE(item.product_detail, QStringLiteral("NVMe"));
    QCOMPARE(item.source_url, QStringLiteral("https://a.example/ssd"));
    QCOMPARE(item.shop_name, QStringLiteral("Aストア"));
    QCOMPARE(item.unit_price, 9999.0);
    QCOMPARE(item.quantity, 2);
    QCOMPARE(item.unit, QStringLiteral("個"));
    QCOMPARE(item.margin_rate, 30.0);
    QCOMPARE(item.round_unit, 100);
    QCOMPARE(item.round_mode, QStringLiteral("down"));
    QCOMPARE(item.sale_price, 12900.0);
    QVERIFY(item.tax_included);
    QVERIFY(!item.inventory_mirror_id);
    QCOMPARE(row_label(panel, 0, "itemRowDetail"), QStringLiteral("x2（税込）　📋詳細あり　🏪Aストア"));
    QCOMPARE(row_label(panel, 0, "itemRowAmount"), QStringLiteral("25,800円"));
    QCOMPARE(panel.total_label()->text(), QStringLiteral("合計: 25,800円"));

    // The form is cleared, the pricing choice stays for the next product.
    QCOMPARE(panel.product_name_edit()->text(), QString());
    QCOMPARE(panel.cost_spin()->value(), 0.0);
    QCOMPARE(panel.quantity_spin()->value(), 1);
    QCOMPARE(panel.unit_edit()->text(), QStringLiteral("個"));
    QVERIFY(!panel.tax_included_check()->isChecked());
    QCOMPARE(panel.margin_spin()->value(), 30.0);
    QCOMPARE(panel.round_unit_spin()->value(), 100);
    QCOMPARE(panel.round_mode_combo()->currentData().toString(), QStringLiteral("down"));
}

void TestQuotePanel::edit_row_loads_stored_price_and_replaces_it()
{
    QuotePanel panel(nullptr, m_prompts);
    LineItem stored = line(QStringLiteral("作業"), 1234);
    stored.id = 77;
    stored.invoice_number = QStringLiteral("T1234567890123");
    stored.fetched_at = QStringLiteral("2024-05-01T10:00:00");
    stored.margin_rate = 10;
    stored.round_unit = 100;
    stored.round_mode = QStringLiteral("up"); // recalculation would give 700, the stored 1234 must win
    panel.set_items({line(QStringLiteral("A"), 100), stored});

    // Records loaded from the store keep their other columns while untouched.
    QCOMPARE(panel.get_items().at(1).id, 77);
    QCOMPARE(panel.get_items().at(1).fetched_at, QStringLiteral("2024-05-01T10:00:00"));

    row_button(panel, 1, QStringLiteral("編集"))->click();
    QCOMPARE(panel.editing_item_index(), std::optional<int>(1));
    QCOMPARE(panel.sale_spin()->value(), 1234.0);
    QCOMPARE(panel.subtotal_label()->text(), QStringLiteral("小計: 1,234円"));
    QCOMPARE(panel.add_button()->text(), QStringLiteral("変更を反映"));
    QVERIFY(panel.cancel_edit_button()->isVisibleTo(&panel));
    QCOMPARE(panel.edit_status_label()->text(),
             QStringLiteral("\"作業\" を編集中です。内容を変更して「変更を反映」を押してください。"));

    panel.quantity_spin()->setValue(3);
    panel.add_button()->click();
    QVERIFY(!panel.is_editing_item());
    QCOMPARE(panel.items_list()->count(), 2);
    const LineItem changed = panel.get_items().at(1);
    QCOMPARE(changed.quantity, 3);
    QCOMPARE(changed.sale_price, 1234.0);
    QCOMPARE(changed.invoice_number, QStringLiteral("T1234567890123"));
    QCOMPARE(panel.total_label()->text(), QStringLiteral("合計: 3,802円"));
    QCOMPARE(panel.add_button()->text(), QStringLiteral("この商品を見積明細に追加"));
    QVERIFY(!panel.edit_status_label()->isVisibleTo(&panel));
}

void TestQuotePanel::delete_rows_around_the_edited_one()
{
    QuotePanel panel(nullptr, m_prompts);
    panel.set_items(
        {line(QStringLiteral("A"), 100), line(QStringLiteral("B"), 200), line(QStringLiteral("C"), 300)});
    row_button(panel, 2, QStringLiteral("編集"))->click();

    // "No" keeps the row.
    m_prompts->answer_no();
    row_button(panel, 0, QStringLiteral("削除"))->click();
    QCOMPARE(panel.items_list()->count(), 3);

    m_prompts->answer_yes();
    row_button(panel, 0, QStringLiteral("削除"))->click();
    QCOMPARE(m_prompts->questions.last().title, QStringLiteral("削除確認"));
    QCOMPARE(m_prompts->questions.last().text, QStringLiteral("\"A\" をこの見積明細から削除しますか？"));
    QCOMPARE(panel.items_list()->count(), 2);
    QCOMPARE(panel.editing_item_index(), std::optional<int>(1));
    QCOMPARE(panel.total_label()->text(), QStringLiteral("合計: 500円"));

    panel.product_name_edit()->setText(QStringLiteral("C2"));
    panel.add_button()->click();
    QCOMPARE(panel.get_items().at(0).product_name, QStringLiteral("B"));
    QCOMPARE(panel.get_items().at(1).product_name, QStringLiteral("C2"));

    // Deleting the edited row ends editing and clears the form.
    row_button(panel, 0, QStringLiteral("編集"))->click();
    m_prompts->answer_yes();
    row_button(panel, 0, QStringLiteral("削除"))->click();
    QVERIFY(!panel.is_editing_item());
    QCOMPARE(panel.product_name_edit()->text(), QString());
    QCOMPARE(panel.get_items().size(), std::size_t(1));
    QCOMPARE(panel.get_items().at(0).product_name, QStringLiteral("C2"));
}

void TestQuotePanel::set_items_ends_editing_only_when_editing()
{
    QuotePanel panel(nullptr, m_prompts);
    panel.product_name_edit()->setText(QStringLiteral("入力中"));
    panel.set_items({line(QStringLiteral("A"), 100)});
    QCOMPARE(panel.product_name_edit()->text(), QStringLiteral("入力中"));

    row_button(panel, 0, QStringLiteral("編集"))->click();
    panel.set_items({line(QStringLiteral("<b>X</b>"), 1), line(QStringLiteral("Y"), 2)});
    // A name captured from a page is shown as it reads, not as markup.
    QWidget *row_widget = panel.items_list()->itemWidget(panel.items_list()->item(0));
    QCOMPARE(row_widget->findChild<QLabel *>(QStringLiteral("itemRowName"))->textFormat(), Qt::PlainText);
    QVERIFY(!panel.is_editing_item());
    QCOMPARE(panel.product_name_edit()->text(), QString());
    QCOMPARE(panel.items_list()->count(), 2);
    QCOMPARE(panel.total_label()->text(), QStringLiteral("合計: 3円"));

    panel.clear_items();
    QCOMPARE(panel.items_list()->count(), 0);
    QCOMPARE(panel.total_label()->text(), QStringLiteral("合計: 0円"));
}

void TestQuotePanel::stock_line_checks_remaining_quantity()
{
    const std::int64_t mirror =
        add_manual_purchase_mirror(QStringLiteral("在庫品"), 3, 1000, QStringLiteral("2024-05-01"));
    // Another quote has taken one of the three meanwhile.
    const std::int64_t other_quote = create_quote(QStringLiteral("他の客"), QStringLiteral("他の案件"));
    create_inventory_allocation(mirror, add_quote_item(other_quote, line(QStringLiteral("在庫品"), 1500)), 1);
    LineItem item = line(QStringLiteral("在庫品"), 1500);
    item.inventory_mirror_id = mirror;
    QuotePanel panel(nullptr, m_prompts);
    panel.set_items({item});
    row_button(panel, 0, QStringLiteral("編集"))->click();

    panel.quantity_spin()->setValue(3);
    panel.add_button()->click();
    QCOMPARE(take_warning(),
             QStringLiteral("在庫不足/この仕入れ記録の残数は現在2個です。数量を2個以下にしてください"
                            "（他の見積で先に使われた可能性があります）。"));
    QVERIFY(panel.is_editing_item());
    QCOMPARE(panel.get_items().at(0).quantity, 1);

    panel.quantity_spin()->setValue(2);
    panel.add_button()->click();
    QVERIFY(!panel.is_editing_item());
    QCOMPARE(panel.get_items().at(0).quantity, 2);
    QCOMPARE(panel.get_items().at(0).inventory_mirror_id, std::optional<std::int64_t>(mirror));
}

// A stored line holding the whole purchase may change its price when its record is the one
// the save overwrites (or a merged original the save deletes); a copy's line may not, as the
// original keeps its reservation.
void TestQuotePanel::stored_stock_line_keeps_its_own_reservation_data()
{
    QTest::addColumn<QString>("draft");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("edited record") << QStringLiteral("edit") << true;
    QTest::newRow("merged original") << QStringLiteral("merge") << true;
    QTest::newRow("copy") << QStringLiteral("copy") << false;
}

void TestQuotePanel::stored_stock_line_keeps_its_own_reservation()
{
    QFETCH(QString, draft);
    QFETCH(bool, accepted);
    const std::int64_t mirror =
        add_manual_purchase_mirror(QStringLiteral("HDD"), 2, 500, QStringLiteral("2024-05-01"));
    const std::int64_t quote_id = create_quote(QStringLiteral("山田商事"), QStringLiteral("PC入替"));
    LineItem item = line(QStringLiteral("HDD"), 800);
    item.quantity = 2;
    item.inventory_mirror_id = mirror;
    create_inventory_allocation(mirror, add_quote_item(quote_id, item), 2);
    QCOMPARE(get_purchase_mirror_remaining_quantity(mirror), 0.0);

    QuotePanel panel(nullptr, m_prompts);
    if (draft == QLatin1String("edit"))
        panel.set_current_quote_id(quote_id);
    else if (draft == QLatin1String("merge"))
        panel.set_merged_quote_ids({quote_id});
    panel.set_items(list_quote_items(quote_id));
    for (int round = 0; round < 2; ++round) {
        row_button(panel, 0, QStringLiteral("編集"))->click();
        panel.sale_spin()->setValue(900 + round * 100);
        panel.add_button()->click();
        if (accepted) {
            QVERIFY2(m_prompts->warnings.isEmpty(), qPrintable(take_warning()));
            QCOMPARE(panel.get_items().at(0).sale_price, 900.0 + round * 100);
            QCOMPARE(panel.get_items().at(0).quantity, 2);
        } else {
            QCOMPARE(take_warning(),
                     QStringLiteral("在庫不足/この仕入れ記録の残数は現在0個です。数量を0個以下にしてください"
                                    "（他の見積で先に使われた可能性があります）。"));
            QCOMPARE(panel.get_items().at(0).sale_price, 800.0);
            return;
        }
    }
}

// A line of the list fits the pane at its default width: its name, amount and both buttons lie
// inside the row, however long the name.
void TestQuotePanel::item_row_fits_default_width_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("sale");
    QTest::newRow("short") << QStringLiteral("USBメモリ") << 1980.0;
    QTest::newRow("long")
        << QStringLiteral("ノートパソコン 15.6インチ Core i7 メモリ16GB SSD512GB Windows 11 Pro 搭載モデル")
        << 198000.0;
    QTest::newRow("large amount") << QStringLiteral("サーバー一式") << 12345678.0;
}

void TestQuotePanel::item_row_fits_default_width()
{
    QFETCH(QString, name);
    QFETCH(double, sale);
    // As the application shows it: its own style sheet, the pane at its default width.
    qApp->setStyleSheet(build_app_stylesheet());
    const auto unstyle = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    QuotePanel panel(nullptr, m_prompts);
    panel.resize(config::RIGHT_PANE_DEFAULT_WIDTH, 800);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.add_item_row(line(name, sale, 3));
    QCoreApplication::processEvents();
    QListWidget *list = panel.items_list();
    QWidget *row = list->itemWidget(list->item(0));
    QTRY_VERIFY(row->isVisible());
    const QRect viewport = list->viewport()->rect();
    const QRect row_rect(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
    QVERIFY2(viewport.contains(row_rect), qPrintable(QStringLiteral("row %1,%2 %3x%4 in %5 wide")
                                                         .arg(row_rect.x())
                                                         .arg(row_rect.y())
                                                         .arg(row_rect.width())
                                                         .arg(row_rect.height())
                                                         .arg(viewport.width())));
    qInfo("row %d px wide in a %d px list; delete button at %d..%d", row_rect.width(), viewport.width(),
          row_button(panel, 0, QStringLiteral("削除"))->geometry().left(),
          row_button(panel, 0, QStringLiteral("削除"))->geometry().right());
    QList<QWidget *> parts;
    for (const char *object_name : {"itemRowName", "itemRowDetail", "itemRowAmount"})
        parts << row->findChild<QLabel *>(QString::fromLatin1(object_name));
    parts << row_button(panel, 0, QStringLiteral("編集")) << row_button(panel, 0, QStringLiteral("削除"));
    for (QWidget *part : parts) {
        QVERIFY(part);
        const QRect r(part->mapTo(row, QPoint(0, 0)), part->size());
        QVERIFY2(row->rect().contains(r) && r.width() >= part->minimumSizeHint().width(),
                 qPrintable(part->objectName() + QStringLiteral(" %1..%2 of %3, needs %4")
                                                     .arg(r.left())
                                                     .arg(r.right())
                                                     .arg(row->width())
                                                     .arg(part->minimumSizeHint().width())));
    }
    // The buttons are whole: their text is not cut.
    for (const QString &text : {QStringLiteral("編集"), QStringLiteral("削除")}) {
        QPushButton *button = row_button(panel, 0, text);
        QVERIFY(button->width() >= button->sizeHint().width());
    }
    // A long name is shortened with an ellipsis, and the whole of it is in the tooltip.
    auto *name_label = row->findChild<QLabel *>(QStringLiteral("itemRowName"));
    QCOMPARE(QTextDocumentFragment::fromHtml(name_label->toolTip()).toPlainText(), name);
    QCOMPARE(row_label(panel, 0, "itemRowAmount"), format_yen(sale * 3) + QStringLiteral("円"));
}
