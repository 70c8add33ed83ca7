// The quote panel: pricing and its formula label, the typed sale price and cost, captures into the
// fields. The line list, the header and finishing, and the kept draft are in tst_quote_panel/.
#include "tst_quote_panel/quote_panel_test.h"

void TestQuotePanel::initTestCase()
{
    qRegisterMetaType<orvane::QuotePreviewRequest>();
    init_db();
    create_customer(customer(QStringLiteral("山田商事")));
    create_customer(customer(QStringLiteral("佐藤一郎"), QStringLiteral("様")));
    create_customer(customer(QStringLiteral("変わった敬称"), QStringLiteral("殿")));
}

void TestQuotePanel::initial_state()
{
    QuotePanel panel(nullptr, m_prompts);
    QCOMPARE(panel.objectName(), QStringLiteral("QuotePanel"));
    QCOMPARE(panel.document_type(), QStringLiteral("見積書"));
    QCOMPARE(panel.margin_spin()->value(), 20.0);
    QCOMPARE(panel.round_unit_spin()->value(), 10);
    QCOMPARE(panel.round_mode_combo()->currentData().toString(), QStringLiteral("up"));
    QCOMPARE(panel.formula_label()->text(),
             QStringLiteral("原価 0円 ＋ 原価の20%を上乗せ ＝ 0円 → 10円単位で切り上げ → 売価 0円"));
    QCOMPARE(panel.total_label()->text(), QStringLiteral("合計: 0円"));
    QCOMPARE(panel.date_edit()->date(), QDate::currentDate());
    QCOMPARE(panel.deadline_edit()->date(), QDate::currentDate().addDays(30));
    QVERIFY(!panel.get_deadline());
    QCOMPARE(panel.finish_button()->text(), QStringLiteral("見積書を仕上げる"));
    QCOMPARE(panel.customer_combo()->count(), 3);
    QVERIFY(!panel.register_customer_check()->isEnabled());
}

void TestQuotePanel::default_margin_from_settings_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<double>("expected");
    QTest::newRow("empty") << QString() << 20.0;
    QTest::newRow("not a number") << QStringLiteral("abc") << 20.0;
    QTest::newRow("number") << QStringLiteral(" 35.5 ") << 35.5;
}

void TestQuotePanel::default_margin_from_settings()
{
    QFETCH(QString, setting);
    QFETCH(double, expected);
    Settings settings = get_settings();
    settings[QStringLiteral("default_margin_rate")] = setting;
    save_settings(settings);
    QuotePanel panel(nullptr, m_prompts);
    QCOMPARE(QuotePanel::default_margin_rate(), expected);
    QCOMPARE(panel.margin_spin()->value(), expected);
    settings[QStringLiteral("default_margin_rate")] = QString();
    save_settings(settings);
}

void TestQuotePanel::recalculation_data()
{
    QTest::addColumn<double>("cost");
    QTest::addColumn<double>("margin");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<double>("sale");
    QTest::addColumn<QString>("formula");
    QTest::newRow("up to 100")
        << 1000.0 << 20.0 << 100 << QStringLiteral("up") << 1200.0
        << QStringLiteral(
               "原価 1,000円 ＋ 原価の20%を上乗せ ＝ 1,200円 → 100円単位で切り上げ → 売価 1,200円");
    QTest::newRow("fraction margin, up")
        << 1234.0 << 12.5 << 10 << QStringLiteral("up") << 1390.0
        << QStringLiteral(
               "原価 1,234円 ＋ 原価の12.5%を上乗せ ＝ 1,388円 → 10円単位で切り上げ → 売価 1,390円");
    QTest::newRow("down to 1000")
        << 12345.0 << 20.0 << 1000 << QStringLiteral("down") << 14000.0
        << QStringLiteral(
               "原価 12,345円 ＋ 原価の20%を上乗せ ＝ 14,814円 → 1,000円単位で切り捨て → 売価 14,000円");
    QTest::newRow("negative margin, none")
        << 1000.0 << -10.0 << 10 << QStringLiteral("none") << 900.0
        << QStringLiteral("原価 1,000円 ＋ 原価の-10%を上乗せ ＝ 900円 → 売価 900円（丸めなし）");
}

void TestQuotePanel::recalculation()
{
    QFETCH(double, cost);
    QFETCH(double, margin);
    QFETCH(int, unit);
    QFETCH(QString, mode);
    QFETCH(double, sale);
    QFETCH(QString, formula);
    QuotePanel panel(nullptr, m_prompts);
    panel.quantity_spin()->setValue(3);
    set_mode(panel, mode);
    panel.round_unit_spin()->setValue(unit);
    panel.margin_spin()->setValue(margin);
    panel.cost_spin()->setValue(cost);
    QCOMPARE(panel.sale_spin()->value(), sale);
    QCOMPARE(panel.formula_label()->text(), formula);
    QCOMPARE(panel.subtotal_label()->text(),
             QStringLiteral("小計: %1円").arg(QLocale(QLocale::English).toString(sale * 3, 'f', 0)));
}

void TestQuotePanel::typed_sale_price_data()
{
    QTest::addColumn<double>("cost");
    QTest::addColumn<double>("typed");
    QTest::addColumn<double>("margin");
    QTest::addColumn<QString>("formula");
    QTest::newRow("margin follows the price")
        << 1000.0 << 1500.0 << 50.0 << QStringLiteral("売価 1,500円を手入力（原価 1,000円、上乗せ率 50%）");
    QTest::newRow("two decimals") << 300.0 << 1000.0 << 233.33
                                  << QStringLiteral("売価 1,000円を手入力（原価 300円、上乗せ率 233.33%）");
    QTest::newRow("no cost gives 0") << 0.0 << 1500.0 << 0.0
                                     << QStringLiteral("売価 1,500円を手入力（原価 0円、上乗せ率 0%）");
    QTest::newRow("capped at 1000") << 100.0 << 5000.0 << 1000.0
                                    << QStringLiteral("売価 5,000円を手入力（原価 100円、上乗せ率 1000%）");
}

void TestQuotePanel::typed_sale_price()
{
    QFETCH(double, cost);
    QFETCH(double, typed);
    QFETCH(double, margin);
    QuotePanel panel(nullptr, m_prompts);
    panel.cost_spin()->setValue(cost);
    panel.sale_spin()->setValue(typed);
    QCOMPARE(panel.margin_spin()->value(), margin);
    QCOMPARE(panel.round_mode_combo()->currentData().toString(), QStringLiteral("none"));
    QCOMPARE(panel.sale_spin()->value(), typed);

    // Later changes of other fields must not round the typed price away.
    panel.quantity_spin()->setValue(2);
    QCOMPARE(panel.sale_spin()->value(), typed);
    QCOMPARE(panel.subtotal_label()->text(),
             QStringLiteral("小計: %1円").arg(QLocale(QLocale::English).toString(typed * 2, 'f', 0)));
    // The explanation says the price was typed, not calculated.
    QFETCH(QString, formula);
    QCOMPARE(panel.formula_label()->text(), formula);
}

// A margin read back from a typed price is that line's alone: the next product is priced by
// the user's own margin and rounding again, and the typed price does not stay in the form.
void TestQuotePanel::typed_price_belongs_to_its_line()
{
    QuotePanel panel(nullptr, m_prompts);
    panel.margin_spin()->setValue(20);
    panel.round_unit_spin()->setValue(10);
    set_mode(panel, QStringLiteral("up"));

    panel.set_field(QStringLiteral("product_name"), QStringLiteral("出張設定作業"));
    panel.sale_spin()->setValue(5500);
    QCOMPARE(panel.margin_spin()->value(), 0.0);
    panel.add_button()->click();
    QCOMPARE(panel.get_items().at(0).sale_price, 5500.0);
    QCOMPARE(panel.get_items().at(0).margin_rate, 0.0);
    QCOMPARE(panel.get_items().at(0).round_mode, QStringLiteral("none"));

    QCOMPARE(panel.margin_spin()->value(), 20.0);
    QCOMPARE(panel.round_unit_spin()->value(), 10);
    QCOMPARE(panel.round_mode_combo()->currentData().toString(), QStringLiteral("up"));
    QCOMPARE(panel.sale_spin()->value(), 0.0);

    panel.set_field(QStringLiteral("product_name"), QStringLiteral("ルーター"));
    panel.set_field(QStringLiteral("price"), QStringLiteral("6,980円"));
    QCOMPARE(panel.sale_spin()->value(), 8380.0);
    panel.add_button()->click();
    QCOMPARE(panel.get_items().at(1).sale_price, 8380.0);
    QCOMPARE(panel.sale_spin()->value(), 0.0);
    QCOMPARE(panel.total_label()->text(), QStringLiteral("合計: 13,880円"));
    QVERIFY(!panel.formula_label()->text().contains(QStringLiteral("手入力")));
}

void TestQuotePanel::pricing_choice_after_typed_price_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<double>("margin_after");
    QTest::addColumn<QString>("mode_after");
    // Cleared with "クリア": the typed price goes with the rest of the form.
    QTest::newRow("form cleared") << QStringLiteral("clear") << 25.0 << QStringLiteral("down");
    // A margin set by hand after the typed price is the user's new choice and stays; the
    // mode the typed price switched to none returns to the user's.
    QTest::newRow("margin set by hand") << QStringLiteral("margin") << 40.0 << QStringLiteral("down");
    // A line loaded for editing shows its own pricing; after the update the choice returns.
    QTest::newRow("line edited") << QStringLiteral("edit") << 25.0 << QStringLiteral("down");
}

void TestQuotePanel::pricing_choice_after_typed_price()
{
    QFETCH(QString, action);
    QFETCH(double, margin_after);
    QFETCH(QString, mode_after);
    QuotePanel panel(nullptr, m_prompts);
    panel.margin_spin()->setValue(25);
    set_mode(panel, QStringLiteral("down"));
    panel.set_field(QStringLiteral("product_name"), QStringLiteral("設定"));
    panel.cost_spin()->setValue(1000);
    if (action == QLatin1String("edit")) {
        LineItem stored = line(QStringLiteral("作業"), 3000);
        stored.margin_rate = 0;
        stored.round_mode = QStringLiteral("none");
        panel.clear_items();
        panel.set_items({stored});
        row_button(panel, 0, QStringLiteral("編集"))->click();
        QCOMPARE(panel.round_mode_combo()->currentData().toString(), QStringLiteral("none"));
        panel.add_button()->click();
    } else {
        panel.sale_spin()->setValue(3000);
        if (action == QLatin1String("margin"))
            panel.margin_spin()->setValue(40);
        if (action == QLatin1String("clear"))
            clear_button(panel)->click();
        else
            panel.add_button()->click();
    }
    QCOMPARE(panel.margin_spin()->value(), margin_after);
    QCOMPARE(panel.round_mode_combo()->currentData().toString(), mode_after);
}

void TestQuotePanel::capture_text_fields()
{
    QuotePanel panel(nullptr, m_prompts);
    const QString url = QStringLiteral("https://shop.example.jp/item/") + QString(60, QLatin1Char('a'));
    panel.set_field(QStringLiteral("product_name"), QStringLiteral("  ノートPC 15型 \n"), url);
    QCOMPARE(panel.product_name_edit()->text(), QStringLiteral("ノートPC 15型"));
    QCOMPARE(panel.source_label()->text(),
             QStringLiteral("仕入先URL: ") + url.left(60) + QStringLiteral("…"));

    panel.set_field(QStringLiteral("shop_name"), QStringLiteral("  ○○  ストア\n"));
    QCOMPARE(panel.shop_edit()->text(), QStringLiteral("○○ ストア"));

    panel.set_field(QStringLiteral("product_detail"), QStringLiteral(" CPU: 8コア \n"));
    panel.set_field(QStringLiteral("product_detail"), QStringLiteral("   "));
    panel.set_field(QStringLiteral("product_detail"), QStringLiteral("メモリ 16GB"));
    QCOMPARE(panel.detail_edit()->toPlainText(), QStringLiteral("CPU: 8コア\nメモリ 16GB"));

    // An unknown field only takes the address; an empty address keeps the last one.
    panel.set_field(QStringLiteral("furigana"), QStringLiteral("x"), QStringLiteral("https://b.example/"));
    QCOMPARE(panel.source_label()->text(), QStringLiteral("仕入先URL: https://b.example/"));
    panel.set_field(QStringLiteral("product_name"), QStringLiteral("別の名前"));
    QCOMPARE(panel.source_label()->text(), QStringLiteral("仕入先URL: https://b.example/"));

    panel.add_button()->click();
    QCOMPARE(panel.get_items().at(0).source_url, QStringLiteral("https://b.example/"));
    QCOMPARE(panel.get_items().at(0).shop_name, QStringLiteral("○○ ストア"));
    QCOMPARE(panel.source_label()->text(), QStringLiteral("仕入先URL: (未取得)"));
}

void TestQuotePanel::capture_price_without_choice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("cost");
    QTest::newRow("one amount with decimals, half up") << QStringLiteral("1,980.50円") << 1981.0;
    QTest::newRow("no digits") << QStringLiteral("お問い合わせください") << 500.0;
    QTest::newRow("zero") << QStringLiteral("0円") << 500.0;
}

void TestQuotePanel::capture_price_without_choice()
{
    QFETCH(QString, text);
    QFETCH(double, cost);
    QuotePanel panel(nullptr, m_prompts);
    panel.cost_spin()->setValue(500);
    panel.set_field(QStringLiteral("price"), text);
    QCOMPARE(panel.cost_spin()->value(), cost);
    QCOMPARE(panel.sale_spin()->value(), calc_sale_price(cost, 20, 10, QStringLiteral("up")));
}

void TestQuotePanel::capture_price_with_choice_data()
{
    QTest::addColumn<int>("choice"); // -1 cancels
    QTest::addColumn<double>("cost");
    QTest::newRow("first, preselected") << 0 << 1980.0;
    QTest::newRow("second") << 1 << 1800.0;
    QTest::newRow("cancelled") << -1 << 700.0;
}

void TestQuotePanel::capture_price_with_choice()
{
    QFETCH(int, choice);
    QFETCH(double, cost);
    QuotePanel panel(nullptr, m_prompts);
    panel.cost_spin()->setValue(700);
    QStringList offered;
    QString title;
    answer_next_modal<QInputDialog>([&](QInputDialog *dialog) {
        title = dialog->windowTitle();
        offered = dialog->comboBoxItems();
        QCOMPARE(dialog->textValue(), offered.value(0));
        if (choice < 0) {
            dialog->reject();
            return;
        }
        dialog->findChild<QComboBox *>()->setCurrentIndex(choice);
        dialog->accept();
    });
    panel.set_field(QStringLiteral("price"), QStringLiteral("税込1,980円 (税抜1,800円)"),
                    QStringLiteral("https://shop.example.jp/p/1"));
    QCOMPARE(title, QStringLiteral("金額の選択"));
    QCOMPARE(offered, (QStringList{QStringLiteral("税込 1,980円"), QStringLiteral("税抜 1,800円")}));
    QCOMPARE(panel.cost_spin()->value(), cost);
    QCOMPARE(panel.sale_spin()->value(), calc_sale_price(cost, 20, 10, QStringLiteral("up")));
}

// The cost as people type it; a half-typed one stores nothing and says which field is wrong.
void TestQuotePanel::typed_cost_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored"); // negative: refused
    QTest::newRow("separators") << QStringLiteral("1,200") << 1200.0;
    QTest::newRow("full-width") << QStringLiteral("１，２００") << 1200.0;
    QTest::newRow("yen sign") << QStringLiteral("¥1,200") << 1200.0;
    QTest::newRow("full-width yen sign") << QStringLiteral("￥1200") << 1200.0;
    QTest::newRow("trailing yen") << QStringLiteral("1200円") << 1200.0;
    QTest::newRow("half typed") << QStringLiteral("1,2") << -1.0;
    QTest::newRow("emptied") << QString() << -1.0;
}

void TestQuotePanel::typed_cost()
{
    QFETCH(QString, typed);
    QFETCH(double, stored);
    QuotePanel panel(nullptr, m_prompts);
    panel.product_name_edit()->setText(QStringLiteral("USBメモリ"));
    auto *edit = panel.cost_spin()->findChild<QLineEdit *>();
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    if (!typed.isEmpty())
        type_text(edit, typed);
    panel.add_button()->click();
    if (stored < 0) {
        QVERIFY(panel.get_items().empty());
        QCOMPARE(m_prompts->warnings.size(), 1);
        QCOMPARE(m_prompts->warnings[0].title, QStringLiteral("入力エラー"));
        QVERIFY2(m_prompts->warnings[0].text.contains(QStringLiteral("原価")),
                 qPrintable(m_prompts->warnings[0].text));
    } else {
        QVERIFY2(m_prompts->warnings.isEmpty(), qPrintable(take_warning()));
        QCOMPARE(panel.get_items().size(), std::size_t(1));
        QCOMPARE(panel.get_items()[0].unit_price, stored);
    }
}

void TestQuotePanel::margin_takes_a_rate()
{
    QuotePanel panel(nullptr, m_prompts);
    QCOMPARE(panel.margin_spin()->amount_kind(), AmountKind::Rate);
    auto *edit = panel.margin_spin()->findChild<QLineEdit *>();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    type_text(edit, QStringLiteral("２５％"));
    QCOMPARE(panel.margin_spin()->value(), 25.0);
}

int main(int argc, char **argv)
{
    orvane::test::Sandbox sandbox;
    QApplication app(argc, argv);
    TestQuotePanel test;
    return QTest::qExec(&test, argc, argv);
}
