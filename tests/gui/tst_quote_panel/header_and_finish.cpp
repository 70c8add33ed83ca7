// The quote panel's header: deadline modes, loading a header, the customer field, and finishing up to the
// preview request with the customer registered.
#include "quote_panel_test.h"

void TestQuotePanel::deadline_modes()
{
    QuotePanel panel(nullptr, m_prompts);
    const QDate date(2024, 5, 1);
    panel.date_edit()->setDate(date);
    QCOMPARE(panel.deadline_edit()->date(), QDate(2024, 5, 31));
    QCOMPARE(panel.deadline_hint_label()->text(), QStringLiteral("自動（見積日の30日後）"));
    QVERIFY(!panel.deadline_auto_button()->isEnabled());
    QVERIFY(!panel.get_deadline());

    panel.deadline_edit()->setDate(QDate(2024, 6, 15));
    QCOMPARE(panel.get_deadline(), std::optional<QString>(QStringLiteral("2024-06-15")));
    QCOMPARE(panel.deadline_hint_label()->text(),
             QStringLiteral("指定した日付です（日付を変えても動きません）"));
    QVERIFY(panel.deadline_auto_button()->isEnabled());

    panel.date_edit()->setDate(QDate(2024, 7, 1));
    QCOMPARE(panel.deadline_edit()->date(), QDate(2024, 6, 15));
    QCOMPARE(panel.deadline_hint_label()->text(), QStringLiteral("⚠ 見積日より前の日付になっています"));
    QVERIFY(panel.deadline_hint_label()->styleSheet().contains(QStringLiteral("#c0392b")));

    panel.deadline_auto_button()->click();
    QCOMPARE(panel.deadline_edit()->date(), QDate(2024, 7, 31));
    QVERIFY(!panel.get_deadline());
    QVERIFY(!panel.deadline_auto_button()->isEnabled());
}

void TestQuotePanel::set_deadline_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // empty: automatic
    QTest::newRow("date") << QStringLiteral("2024-06-10") << QStringLiteral("2024-06-10");
    QTest::newRow("date-time") << QStringLiteral("2024-06-10T12:00:00") << QStringLiteral("2024-06-10");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("unreadable") << QStringLiteral("来月末") << QString();
    QTest::newRow("impossible date") << QStringLiteral("2024-02-30") << QString();
}

void TestQuotePanel::set_deadline()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QuotePanel panel(nullptr, m_prompts);
    panel.date_edit()->setDate(QDate(2024, 5, 1));
    panel.deadline_edit()->setDate(QDate(2025, 1, 1)); // manual before the call
    panel.set_deadline(value);
    QCOMPARE(panel.get_deadline().value_or(QString()), expected);
    if (expected.isEmpty())
        QCOMPARE(panel.deadline_edit()->date(), QDate(2024, 5, 31));
    panel.date_edit()->setDate(QDate(2024, 5, 2));
    QCOMPARE(panel.get_deadline().value_or(QString()), expected); // a set date stays put
}

void TestQuotePanel::set_header_data()
{
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("document_type");
    QTest::addColumn<QString>("date_value");
    QTest::addColumn<QString>("honorific");
    QTest::addColumn<bool>("with_id");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("shown_honorific");
    QTest::newRow("stored quote") << QStringLiteral("山田商事") << QStringLiteral("見積書")
                                  << QStringLiteral("2024-03-05T14:22:10") << QStringLiteral("様") << true
                                  << QDate(2024, 3, 5) << QStringLiteral("様");
    QTest::newRow("free name, unreadable date, unknown honorific")
        << QStringLiteral("未登録の会社") << QStringLiteral("見積書") << QStringLiteral("昨日")
        << QStringLiteral("殿") << false << QDate::currentDate() << QStringLiteral("御中");
    QTest::newRow("date only") << QStringLiteral("佐藤一郎") << QStringLiteral("請求書")
                               << QStringLiteral("2024-12-31") << QStringLiteral("御中") << true
                               << QDate(2024, 12, 31) << QStringLiteral("御中");
}

void TestQuotePanel::set_header()
{
    QFETCH(QString, customer);
    QFETCH(QString, document_type);
    QFETCH(QString, date_value);
    QFETCH(QString, honorific);
    QFETCH(bool, with_id);
    QFETCH(QDate, date);
    QFETCH(QString, shown_honorific);
    QuotePanel panel(nullptr, m_prompts);
    panel.set_deadline(QStringLiteral("2030-01-01"));
    panel.set_tax_rounding(QStringLiteral("floor"));
    panel.set_header(customer, QStringLiteral(" 案件 "), QStringLiteral("備考です\n"), document_type,
                     date_value, honorific);
    const QuoteHeader header = panel.get_header();
    QCOMPARE(header.customer_name, customer);
    QCOMPARE(header.customer_id.has_value(), with_id);
    if (with_id)
        QCOMPARE(header.customer_id, customer_id_of(customer));
    QCOMPARE(header.project_name, QStringLiteral("案件"));
    QCOMPARE(header.notes, QStringLiteral("備考です"));
    QCOMPARE(header.date, date.toString(Qt::ISODate) + QStringLiteral("T00:00:00"));
    QCOMPARE(header.honorific, shown_honorific);
    QVERIFY(!panel.get_deadline());
    QCOMPARE(panel.deadline_edit()->date(), date.addDays(30));
    QVERIFY(!panel.tax_rounding());
    QCOMPARE(panel.document_type(), document_type);
    const bool invoice = document_type == QStringLiteral("請求書");
    QCOMPARE(panel.date_label()->text(), invoice ? QStringLiteral("発行日") : QStringLiteral("見積日"));
    QCOMPARE(panel.deadline_label()->text(),
             invoice ? QStringLiteral("お支払期限") : QStringLiteral("有効期限"));
    QCOMPARE(panel.finish_button()->text(),
             invoice ? QStringLiteral("請求書を仕上げる") : QStringLiteral("見積書を仕上げる"));
    QCOMPARE(panel.deadline_hint_label()->text(),
             invoice ? QStringLiteral("自動（発行日の30日後）") : QStringLiteral("自動（見積日の30日後）"));
}

void TestQuotePanel::customer_field()
{
    QuotePanel panel(nullptr, m_prompts);
    NoWheelComboBox *combo = panel.customer_combo();
    QCheckBox *check = panel.register_customer_check();

    // Choosing an entry brings the customer's honorific; an unknown one falls back to 御中.
    const int sato = combo->findText(QStringLiteral("佐藤一郎"));
    combo->setCurrentIndex(sato);
    Q_EMIT combo->activated(sato);
    QCOMPARE(panel.honorific_combo()->currentText(), QStringLiteral("様"));
    const int odd = combo->findText(QStringLiteral("変わった敬称"));
    combo->setCurrentIndex(odd);
    Q_EMIT combo->activated(odd);
    QCOMPARE(panel.honorific_combo()->currentText(), QStringLiteral("御中"));

    // Text typed over a chosen entry is a different, unregistered customer.
    combo->setCurrentIndex(sato);
    combo->lineEdit()->setText(QStringLiteral("佐藤一郎商店"));
    QVERIFY(!panel.get_header().customer_id);
    QVERIFY(check->isEnabled());
    check->setChecked(true);
    combo->lineEdit()->setText(QStringLiteral("山田商事"));
    QVERIFY(!check->isEnabled());
    QVERIFY(!check->isChecked());
    combo->lineEdit()->setText(QStringLiteral("  "));
    QVERIFY(!check->isEnabled());

    // A refresh keeps the typed text and finds a customer registered meanwhile.
    combo->lineEdit()->setText(QStringLiteral("後で登録"));
    create_customer(customer(QStringLiteral("後で登録")));
    panel.refresh_customers();
    QCOMPARE(combo->currentText(), QStringLiteral("後で登録"));
    QCOMPARE(panel.get_header().customer_id, customer_id_of(QStringLiteral("後で登録")));
    delete_customer(*customer_id_of(QStringLiteral("後で登録")));
}

void TestQuotePanel::finish_with_empty_subject_asks_and_cancel_changes_nothing()
{
    QuotePanel panel(nullptr, m_prompts);
    panel.set_header(QStringLiteral("山田商事"), QString());
    QSignalSpy preview(&panel, &QuotePanel::preview_requested);
    QString dialog_customer;
    answer_next_modal<QuoteHeaderDialog>([&](QuoteHeaderDialog *dialog) {
        dialog_customer = dialog->customer_combo()->currentText();
        dialog->reject();
    });
    panel.finish_button()->click();
    QCOMPARE(dialog_customer, QStringLiteral("山田商事"));
    QCOMPARE(preview.count(), 0);
    QCOMPARE(panel.get_header().project_name, QString());
}

void TestQuotePanel::finish_through_header_dialog_registers_customer()
{
    QuotePanel panel(nullptr, m_prompts);
    panel.set_items({line(QStringLiteral("A"), 100)});
    panel.honorific_combo()->setCurrentIndex(1);
    QSignalSpy preview(&panel, &QuotePanel::preview_requested);
    answer_next_modal<QuoteHeaderDialog>([](QuoteHeaderDialog *dialog) {
        dialog->customer_combo()->lineEdit()->setText(QStringLiteral(" 新規商会 "));
        dialog->project_edit()->setText(QStringLiteral(" 新規案件 "));
        dialog->register_check()->setChecked(true);
        dialog->accept();
    });
    panel.finish();
    QCOMPARE(preview.count(), 1);
    const std::optional<std::int64_t> id = customer_id_of(QStringLiteral("新規商会"));
    QVERIFY(id);
    QCOMPARE(get_customer(*id)->default_honorific, QStringLiteral("御中"));
    const auto request = preview.at(0).at(0).value<QuotePreviewRequest>();
    QCOMPARE(request.customer_name, QStringLiteral("新規商会"));
    QCOMPARE(request.project_name, QStringLiteral("新規案件"));
    QCOMPARE(request.items.size(), std::size_t(1));
    QCOMPARE(panel.get_header().customer_id, id);
    QCOMPARE(panel.project_edit()->text(), QStringLiteral("新規案件"));
}

void TestQuotePanel::finish_registers_free_name_with_chosen_honorific()
{
    QuotePanel panel(nullptr, m_prompts);
    panel.set_header(QStringLiteral("鈴木花子"), QStringLiteral("PC設定"), QString(),
                     QStringLiteral("請求書"), QStringLiteral("2024-04-01T00:00:00"), QStringLiteral("様"));
    panel.set_deadline(QStringLiteral("2024-04-20"));
    panel.set_tax_rounding(QStringLiteral("ceil"));
    const std::int64_t quote_id = create_quote(QStringLiteral("鈴木花子"), QStringLiteral("PC設定"));
    panel.set_current_quote_id(quote_id);
    QVERIFY(panel.register_customer_check()->isEnabled());
    panel.register_customer_check()->setChecked(true);
    QSignalSpy preview(&panel, &QuotePanel::preview_requested);
    panel.finish();

    QCOMPARE(preview.count(), 1);
    const std::optional<std::int64_t> id = customer_id_of(QStringLiteral("鈴木花子"));
    QVERIFY(id);
    QCOMPARE(get_customer(*id)->default_honorific, QStringLiteral("様"));
    QCOMPARE(panel.get_header().customer_id, id);
    QVERIFY(!panel.register_customer_check()->isChecked());

    const auto request = preview.at(0).at(0).value<QuotePreviewRequest>();
    QCOMPARE(request.document_type, QStringLiteral("請求書"));
    QCOMPARE(request.date, QStringLiteral("2024-04-01T00:00:00"));
    QCOMPARE(request.deadline, QStringLiteral("2024-04-20"));
    QCOMPARE(request.tax_rounding, std::optional<QString>(QStringLiteral("ceil")));
    QCOMPARE(request.quote_id, std::optional<std::int64_t>(quote_id));
    QCOMPARE(request.status, QStringLiteral("作成中"));
    QCOMPARE(request.honorific, QStringLiteral("様"));

    // Finishing again does not register the name twice.
    panel.finish();
    int count = 0;
    for (const Customer &c : list_customers())
        count += c.name == QStringLiteral("鈴木花子");
    QCOMPARE(count, 1);
}
