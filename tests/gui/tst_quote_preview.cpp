// The preview dialog against a real database: the total adjustment flows, the line form with its
// stock check, reordering while editing, and saving and PDF output through the quote panel.
#include "recording_prompts.h"
#include "testutil.h"

#include "db/database.h"
#include "db/purchases.h"
#include "db/quotes.h"
#include "quotes/delivery_date_dialog.h"
#include "documents/quote_render.h"
#include "money/total_adjust.h"
#include "quotes/quote_header_dialog.h"
#include "quotes/quote_panel.h"
#include "quotes/quote_preview_dialog.h"
#include "screens/app_stylesheet.h"
#include "widgets/widgets.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QToolButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest/QtTest>
#include <memory>

using namespace orvane;

namespace {

// Types text as the user would: ASCII by key, anything else (full-width digits, the yen sign) as
// the input method commits it.
void type_text(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(target, QString(c));
        } else {
            QInputMethodEvent event;
            event.setCommitString(QString(c));
            QCoreApplication::sendEvent(target, &event);
        }
    }
}

LineItem make_line(const QString &name, double sale_price, std::int64_t quantity = 1)
{
    LineItem item;
    item.product_name = name;
    item.sale_price = sale_price;
    item.quantity = quantity;
    item.unit_price = sale_price / 2;
    item.source_url = QStringLiteral("https://shop.example/") + name;
    item.margin_rate = 25;
    item.round_mode = QStringLiteral("up");
    item.round_unit = 10;
    return item;
}

QuotePreviewRequest make_request(std::vector<LineItem> items,
                                 const QString &document_type = DOCUMENT_TYPE_QUOTE)
{
    QuotePreviewRequest request;
    request.customer_name = QStringLiteral("山田商事");
    request.project_name = QStringLiteral("PC入替");
    request.items = std::move(items);
    request.date = QStringLiteral("2026-04-01T00:00:00");
    request.document_type = document_type;
    request.honorific = QStringLiteral("御中");
    return request;
}

int pdf_pages(const QString &path)
{
    QProcess pdfinfo;
    pdfinfo.start(QStringLiteral("pdfinfo"), {path});
    if (!pdfinfo.waitForFinished(30000))
        return -1;
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(QString::fromUtf8(pdfinfo.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

class TestQuotePreview : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::Sandbox> m_sandbox;
    std::unique_ptr<QuotePanel> m_panel;
    // Questions are answered Yes; the save dialog answers chosen.pdf.
    std::shared_ptr<test::RecordingPrompts> m_prompts;

    // The title and text of the next information or warning box, "title|text"; empty when none.
    QString take_message_box()
    {
        if (m_prompts->boxes.isEmpty())
            return {};
        const test::Shown box = m_prompts->boxes.takeFirst();
        return box.title + QLatin1Char('|') + box.text;
    }

    // The panel's save as the window would answer it: id and date stored, counted in saves.
    void save_as(std::int64_t id, const QString &date, int *saves = nullptr,
                 std::function<void()> before = {})
    {
        m_panel->set_saver([=, this]() -> std::optional<SavedDraft> {
            if (saves)
                ++*saves;
            if (before)
                before();
            return SavedDraft{id, m_panel->document_type(), date, 0};
        });
    }

    std::unique_ptr<QuotePreviewDialog> make_dialog(std::vector<LineItem> items,
                                                    const QString &document_type = DOCUMENT_TYPE_QUOTE)
    {
        return std::make_unique<QuotePreviewDialog>(make_request(std::move(items), document_type),
                                                    m_panel.get(), m_prompts);
    }

private Q_SLOTS:
    void init()
    {
        m_sandbox = std::make_unique<test::Sandbox>();
        qputenv("TMPDIR", m_sandbox->path(QStringLiteral("tmp")).toUtf8());
        QDir().mkpath(m_sandbox->path(QStringLiteral("tmp")));
        init_db();
        m_prompts = std::make_shared<test::RecordingPrompts>();
        m_prompts->fallback = QMessageBox::Yes;
        m_prompts->save_answer = m_sandbox->path(QStringLiteral("chosen.pdf"));
        m_panel = std::make_unique<QuotePanel>(nullptr, m_prompts);
    }

    void cleanup()
    {
        m_panel.reset();
        m_sandbox.reset();
    }

    void window_labels_follow_document_type()
    {
        auto quote = make_dialog({make_line(QStringLiteral("A"), 1000)});
        QCOMPARE(quote->windowTitle(), QStringLiteral("見積書プレビュー"));
        QCOMPARE(quote->save_button()->text(), QStringLiteral("見積を保存"));
        auto invoice = make_dialog({make_line(QStringLiteral("A"), 1000)}, DOCUMENT_TYPE_INVOICE);
        QCOMPARE(invoice->windowTitle(), QStringLiteral("請求書プレビュー"));
        QCOMPARE(invoice->save_button()->text(), QStringLiteral("請求書を保存"));
        QVERIFY(invoice->rendered_html().contains(QStringLiteral("請求書")));
        const QStringList entries = [&] {
            QStringList out;
            for (QAction *action : invoice->pdf_menu()->actions())
                out << action->text();
            return out;
        }();
        QCOMPARE(
            entries,
            (QStringList{QStringLiteral("名前を付けて保存..."), QStringLiteral("アプリ内で開く"),
                         QStringLiteral("FAX送付状を付けてアプリ内で開く"), QStringLiteral("メールで送る")}));
    }

    void document_view_is_white_under_dark_theme()
    {
        qApp->setStyleSheet(QStringLiteral("QTextEdit { background-color: #1e1f22; color: #eeeeee; }"));
        auto corner_colour = [](QTextEdit *view) {
            view->resize(400, 300);
            const QImage image = view->viewport()->grab().toImage();
            return QColor(image.pixel(image.width() - 3, image.height() - 3));
        };
        QTextEdit plain; // what the theme alone makes of a text view
        auto dialog = make_dialog({make_line(QStringLiteral("A"), 1000)});
        const QColor themed = corner_colour(&plain);
        const QColor paper = corner_colour(dialog->preview_view());
        qApp->setStyleSheet(QString());
        QCOMPARE(themed, QColor(0x1e, 0x1f, 0x22));
        QCOMPARE(paper, QColor(Qt::white));
    }

    // The paper in the dialog has the printed leading in every block, the cells of the line table
    // included, and keeps it after a line is moved and the document rendered anew.
    void view_shows_the_printed_leading_in_every_block()
    {
        std::vector<LineItem> items;
        for (int i = 0; i < 30; ++i)
            items.push_back(make_line(QStringLiteral("部品%1").arg(i + 1), 1000 + i));
        auto dialog = make_dialog(items);
        auto single_height_blocks = [&] {
            int single = 0, blocks = 0;
            const QTextDocument *doc = dialog->preview_view()->document();
            for (QTextBlock block = doc->begin(); block.isValid(); block = block.next(), ++blocks) {
                if (block.blockFormat().lineHeightType() == QTextBlockFormat::SingleHeight)
                    ++single;
            }
            return std::make_pair(single, blocks);
        };
        auto [single, blocks] = single_height_blocks();
        QVERIFY(blocks > 30 * 4); // the cells of every line are blocks of their own
        QCOMPARE(single, 0);
        QVERIFY(dialog->preview_view()->toPlainText().contains(QStringLiteral("部品30")));
        dialog->items_list()->setCurrentRow(3);
        dialog->down_button()->click();
        std::tie(single, blocks) = single_height_blocks();
        QCOMPARE(single, 0);
    }

    void discount_filled_added_and_undone()
    {
        const std::vector<LineItem> original{make_line(QStringLiteral("PC本体"), 98000),
                                             make_line(QStringLiteral("設定作業"), 5000)};
        auto dialog = make_dialog(original);
        std::vector<std::vector<LineItem>> sent;
        connect(dialog.get(), &QuotePreviewDialog::items_changed, this,
                [&](const std::vector<LineItem> &items) { sent.push_back(items); });

        dialog->target_spin()->setValue(113000);
        dialog->fit_button()->click();

        // The form holds the discount; the lines wait for the add button.
        QCOMPARE(dialog->name_edit()->text(), QStringLiteral("値引き"));
        QCOMPARE(dialog->unit_edit()->text(), QStringLiteral("式"));
        QCOMPARE(dialog->quantity_spin()->value(), 1);
        QVERIFY(dialog->price_spin()->value() < 0);
        QVERIFY(dialog->is_adjust_pending());
        QCOMPARE(dialog->items().size(), std::size_t(2));
        QVERIFY(sent.empty());
        QVERIFY(dialog->total_preview_label()->text().contains(QStringLiteral("税込み合計は 113,000円")));

        dialog->add_button()->click();
        QCOMPARE(dialog->items().size(), std::size_t(3));
        const LineItem discount = dialog->items().back();
        QCOMPARE(discount.product_name, QStringLiteral("値引き"));
        QCOMPARE(discount.round_mode, QStringLiteral("none"));
        QCOMPARE(discount.margin_rate, 0.0);
        QVERIFY(discount.source_url.isEmpty());
        QCOMPARE(current_total(dialog->items(), dialog->tax_rounding()), 113000.0);
        QVERIFY(dialog->current_total_label()->text().contains(QStringLiteral("113,000円")));
        QVERIFY(!dialog->undo_adjust_button()->isHidden());
        QVERIFY(!dialog->is_adjust_pending());
        QCOMPARE(sent.size(), std::size_t(1));
        QCOMPARE(sent.back().size(), std::size_t(3));

        dialog->undo_adjust_button()->click();
        QCOMPARE(dialog->items().size(), std::size_t(2));
        QCOMPARE(dialog->items()[1].product_name, QStringLiteral("設定作業"));
        QVERIFY(dialog->undo_adjust_button()->isHidden());
        QCOMPARE(sent.back().size(), std::size_t(2));
        QCOMPARE(dialog->tax_rounding(), TaxRounding());
    }

    void mode_only_plan_applied_at_once_and_undone()
    {
        // 105 yen: standard rounding gives tax 10 (a half to even); 四捨五入 or 切り上げ give 11.
        auto dialog = make_dialog({make_line(QStringLiteral("部品"), 105)});
        std::vector<TaxRounding> switched;
        int items_sent = 0;
        connect(dialog.get(), &QuotePreviewDialog::tax_rounding_changed, this,
                [&](const TaxRounding &value) { switched.push_back(value); });
        connect(dialog.get(), &QuotePreviewDialog::items_changed, this, [&] { ++items_sent; });
        QCOMPARE(current_total(dialog->items(), dialog->tax_rounding()), 115.0);

        dialog->target_spin()->setValue(116);
        dialog->fit_button()->click();

        QVERIFY(dialog->tax_rounding().has_value());
        QCOMPARE(switched.size(), std::size_t(1));
        QCOMPARE(switched.back(), dialog->tax_rounding());
        QCOMPARE(current_total(dialog->items(), dialog->tax_rounding()), 116.0);
        QCOMPARE(items_sent, 0);
        QVERIFY(!dialog->is_adjust_pending());
        const QString label = tax_rounding_labels().value(*dialog->tax_rounding());
        QCOMPARE(dialog->current_total_label()->text(),
                 QStringLiteral("今の税込み合計：116円　（消費税の端数処理：%1）").arg(label));
        QVERIFY(!dialog->undo_adjust_button()->isHidden());

        dialog->undo_adjust_button()->click();
        QCOMPARE(dialog->tax_rounding(), TaxRounding());
        QCOMPARE(switched.size(), std::size_t(2));
        QCOMPARE(switched.back(), TaxRounding());
        QCOMPARE(dialog->current_total_label()->text(), QStringLiteral("今の税込み合計：115円"));
        QVERIFY(dialog->undo_adjust_button()->isHidden());
        QCOMPARE(dialog->items().size(), std::size_t(1));
    }

    void raise_of_selected_line_updates_it_and_undo_restores_it()
    {
        const std::vector<LineItem> original{make_line(QStringLiteral("作業A"), 1000),
                                             make_line(QStringLiteral("作業B"), 2000)};
        auto dialog = make_dialog(original);
        dialog->items_list()->setCurrentRow(0);
        dialog->target_spin()->setValue(3520);
        dialog->fit_button()->click();

        QCOMPARE(dialog->editing_index(), std::optional<int>(0));
        QCOMPARE(dialog->add_button()->text(), QStringLiteral("この項目を更新"));
        QCOMPARE(dialog->price_spin()->value(), 1200.0);
        QVERIFY(dialog->total_preview_label()->text().contains(
            QStringLiteral("「作業A」の単価を 1,000円 → 1,200円 に上げます。")));
        QCOMPARE(dialog->items()[0].sale_price, 1000.0);

        dialog->add_button()->click();
        const std::vector<LineItem> raised = dialog->items();
        QCOMPARE(raised.size(), std::size_t(2));
        QCOMPARE(raised[0].sale_price, 1200.0);
        // Only the form's fields change; where the line came from stays.
        QCOMPARE(raised[0].source_url, original[0].source_url);
        QCOMPARE(raised[0].margin_rate, 25.0);
        QCOMPARE(raised[0].round_unit, std::int64_t(10));
        QCOMPARE(raised[1].sale_price, 2000.0);
        QCOMPARE(current_total(raised, dialog->tax_rounding()), 3520.0);
        QVERIFY(!dialog->editing_index());

        dialog->undo_adjust_button()->click();
        QCOMPARE(dialog->items()[0].sale_price, 1000.0);
        QCOMPARE(dialog->items()[0].source_url, original[0].source_url);
        QVERIFY(dialog->undo_adjust_button()->isHidden());
    }

    void unreachable_target_note_names_the_resulting_total()
    {
        // Three of one item: the subtotal moves in steps of 3 yen, so 3,302 cannot be made.
        auto dialog = make_dialog({make_line(QStringLiteral("メモリ"), 1000, 3)});
        dialog->target_spin()->setValue(3302);
        dialog->fit_button()->click();

        const QString note = dialog->adjust_note();
        QVERIFY2(note.contains(QStringLiteral(
                     "※3,302円ちょうどにはできません（税込み合計は1円刻みでは作れない金額があります）。")),
                 qPrintable(note));
        const std::optional<AdjustPlan> plan =
            plan_target(dialog->items(), 3302, dialog->tax_rounding(), std::nullopt);
        QVERIFY(plan);
        const QString achieved = format_yen(plan->achieved);
        QVERIFY(note.endsWith(achieved + QStringLiteral("円になります。")));
        // The total preview shows the same total the note names, and the note under it.
        QVERIFY(dialog->total_preview_label()->text().contains(QStringLiteral("税込み合計は ") + achieved +
                                                               QStringLiteral("円")));
        QVERIFY(dialog->total_preview_label()->text().endsWith(note));
    }

    void fit_refusals_data()
    {
        QTest::addColumn<double>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero") << 0.0
                              << QStringLiteral("入力エラー|税込み合計にしたい金額を入力してください。");
        QTest::newRow("already")
            << 1100.0
            << QStringLiteral(
                   "合計の調整|今の税込み合計はすでに1,100円です。今と違う金額を指定してください。");
    }

    void fit_refusals()
    {
        QFETCH(double, target);
        QFETCH(QString, message);
        auto dialog = make_dialog({make_line(QStringLiteral("A"), 1000)});
        dialog->target_spin()->setValue(target);
        dialog->fit_button()->click();
        QCOMPARE(take_message_box(), message);
        QVERIFY(!dialog->is_adjust_pending());
    }

    void tax_inclusive_entry_sets_price_data()
    {
        QTest::addColumn<double>("entered");
        QTest::addColumn<double>("price");
        QTest::newRow("1100") << 1100.0 << 1000.0;
        QTest::newRow("-550") << -550.0 << -500.0;
        QTest::newRow("1") << 1.0 << 1.0;
    }

    void tax_inclusive_entry_sets_price()
    {
        QFETCH(double, entered);
        QFETCH(double, price);
        auto dialog = make_dialog({});
        dialog->tax_included_spin()->setValue(entered);
        QCOMPARE(dialog->price_spin()->value(), price);
    }

    void stock_line_rechecks_remaining_quantity()
    {
        const std::int64_t mirror_id = add_manual_purchase_mirror(
            QStringLiteral("SSD 1TB"), 3, 1000, QStringLiteral("2026-03-20"), QStringLiteral("PCショップ"));
        QCOMPARE(get_purchase_mirror(mirror_id)->total_price, 3000.0);
        auto dialog = make_dialog({make_line(QStringLiteral("PC本体"), 98000)});
        QCOMPARE(dialog->stock_picker()->count(), 2);
        QVERIFY(dialog->stock_picker()->itemText(1).startsWith(
            QStringLiteral("SSD 1TB　残3個　- PCショップ（2026-03-20）")));

        dialog->stock_picker()->setCurrentIndex(1);
        QCOMPARE(dialog->name_edit()->text(), QStringLiteral("SSD 1TB"));
        QCOMPARE(dialog->cost_spin()->value(), 1000.0);
        QCOMPARE(dialog->price_spin()->value(), 1200.0);
        QCOMPARE(dialog->quantity_spin()->value(), 3);
        QCOMPARE(dialog->current_stock_id(), std::optional<std::int64_t>(mirror_id));

        // Another quote takes two of them while the dialog is open.
        const std::int64_t other_quote = create_quote(QStringLiteral("別の客"), QStringLiteral("別件"));
        const std::int64_t other_item =
            add_quote_item(other_quote, make_line(QStringLiteral("SSD 1TB"), 1200, 2));
        create_inventory_allocation(mirror_id, other_item, 2);

        dialog->add_button()->click();
        QCOMPARE(take_message_box(),
                 QStringLiteral(
                     "在庫不足|この仕入れ記録の残数は現在1個です。数量を1個以下にしてください（他の見積で先に"
                     "使われた可能性があります）。"));
        QCOMPARE(dialog->items().size(), std::size_t(1));

        dialog->quantity_spin()->setValue(1);
        dialog->add_button()->click();
        QCOMPARE(dialog->items().size(), std::size_t(2));
        const LineItem added = dialog->items().back();
        QCOMPARE(added.inventory_mirror_id, std::optional<std::int64_t>(mirror_id));
        QCOMPARE(added.quantity, std::int64_t(1));
        QCOMPARE(added.unit_price, 1000.0);
        QCOMPARE(added.sale_price, 1200.0);
        // The cleared form shows the stock as it is now.
        QVERIFY(!dialog->current_stock_id());
        QVERIFY(dialog->stock_picker()->itemText(1).contains(QStringLiteral("残1個")));
    }

    // An edited record's stock line may keep the stock it holds itself; a copy of it may not, as
    // the original keeps its reservation.
    void stored_stock_line_counts_its_own_reservation_data()
    {
        QTest::addColumn<bool>("overwrites_record");
        QTest::newRow("edited record") << true;
        QTest::newRow("copy") << false;
    }
    void stored_stock_line_counts_its_own_reservation()
    {
        QFETCH(bool, overwrites_record);
        const std::int64_t mirror_id =
            add_manual_purchase_mirror(QStringLiteral("HDD"), 2, 500, QStringLiteral("2026-03-01"));
        const std::int64_t quote_id = create_quote(QStringLiteral("山田商事"), QStringLiteral("PC入替"));
        LineItem stored = make_line(QStringLiteral("HDD"), 800, 2);
        stored.inventory_mirror_id = mirror_id;
        stored.id = add_quote_item(quote_id, stored);
        stored.quote_id = quote_id;
        create_inventory_allocation(mirror_id, stored.id, 2);
        QCOMPARE(get_purchase_mirror_remaining_quantity(mirror_id), 0.0);

        QuotePreviewRequest request = make_request({stored});
        if (overwrites_record)
            request.quote_id = quote_id;
        QuotePreviewDialog dialog(request, m_panel.get(), m_prompts);
        dialog.load_line(0);
        dialog.price_spin()->setValue(900);
        dialog.add_button()->click();
        if (overwrites_record) {
            QCOMPARE(dialog.items()[0].sale_price, 900.0);
            QCOMPARE(dialog.items()[0].quantity, std::int64_t(2));
        } else {
            QCOMPARE(take_message_box(),
                     QStringLiteral("在庫不足|この仕入れ記録の残数は現在0個です。数量を0個以下にしてください"
                                    "（他の見積で先に使われた可能性があります）。"));
            QCOMPARE(dialog.items()[0].sale_price, 800.0);
        }
    }

    void edited_line_follows_moves_and_deletes()
    {
        auto dialog = make_dialog({make_line(QStringLiteral("A"), 100), make_line(QStringLiteral("B"), 200),
                                   make_line(QStringLiteral("C"), 300)});
        dialog->load_line(2);
        QVERIFY(dialog->edit_status_label()->text().startsWith(QStringLiteral("\"C\" を編集中です。")));
        dialog->items_list()->setCurrentRow(2);
        dialog->up_button()->click();
        QCOMPARE(dialog->editing_index(), std::optional<int>(1));
        QCOMPARE(dialog->items_list()->currentRow(), 1);
        dialog->delete_line(0);
        QCOMPARE(dialog->editing_index(), std::optional<int>(0));

        dialog->price_spin()->setValue(333);
        dialog->add_button()->click();
        const std::vector<LineItem> items = dialog->items();
        QCOMPARE(items.size(), std::size_t(2));
        QCOMPARE(items[0].product_name, QStringLiteral("C"));
        QCOMPARE(items[0].sale_price, 333.0);
        QCOMPARE(items[1].product_name, QStringLiteral("B"));
        QCOMPARE(items[1].sale_price, 200.0);
        QCOMPARE(dialog->items_list()->item(0)->text(), QStringLiteral("C  (333円)"));
    }

    void empty_name_is_refused()
    {
        auto dialog = make_dialog({make_line(QStringLiteral("A"), 100)});
        dialog->name_edit()->setText(QStringLiteral("   "));
        dialog->price_spin()->setValue(500);
        dialog->add_button()->click();
        QCOMPARE(take_message_box(), QStringLiteral("入力エラー|名称を入力してください。"));
        QCOMPARE(dialog->items().size(), std::size_t(1));
    }

    // A stock line takes the rate of the purchase it sells: a manual purchase of food at 8 % becomes a
    // reduced-rate line (a tax-inclusive price typed for it is divided by 1.08, the document shows
    // the mark's legend), one at 10 % a standard line; the quote panel holds the line with its rate.
    void stock_line_takes_the_purchase_rate_data()
    {
        QTest::addColumn<double>("purchase_rate");
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<double>("price_of_1080");
        QTest::newRow("8 % purchase") << 0.08 << true << 1000.0;
        QTest::newRow("10 % purchase") << 0.10 << false << 982.0;
    }
    void stock_line_takes_the_purchase_rate()
    {
        QFETCH(double, purchase_rate);
        QFETCH(bool, reduced);
        QFETCH(double, price_of_1080);
        const std::int64_t mirror_id = add_manual_purchase_mirror(
            QStringLiteral("コーヒー豆 1kg"), 2, 1080, QStringLiteral("2026-03-20"), QStringLiteral("食品卸"),
            {}, false, purchase_rate);
        QPointer<QuotePreviewDialog> dialog =
            open_quote_preview(m_panel.get(), make_request({make_line(QStringLiteral("PC本体"), 98000)}));
        QCOMPARE(dialog->stock_picker()->count(), 2);
        dialog->stock_picker()->setCurrentIndex(1);
        QCOMPARE(dialog->current_stock_id(), std::optional<std::int64_t>(mirror_id));
        dialog->tax_included_spin()->setValue(1080);
        QCOMPARE(dialog->price_spin()->value(), price_of_1080);
        dialog->add_button()->click();

        const TaxClass expected = reduced ? TaxClass::Reduced : TaxClass::Standard;
        QCOMPARE(dialog->items().size(), std::size_t(2));
        QCOMPARE(dialog->items().back().tax_class, expected);
        QCOMPARE(dialog->items().back().inventory_mirror_id, std::optional<std::int64_t>(mirror_id));
        QCOMPARE(dialog->rendered_html().contains(QStringLiteral("※印は軽減税率（8%）対象")), reduced);
        const std::vector<LineItem> held = m_panel->get_items();
        QCOMPARE(held.size(), std::size_t(2));
        QCOMPARE(held.back().tax_class, expected);
        QCOMPARE(held.front().tax_class, TaxClass::Standard);
        delete dialog.data();
    }

    void save_hands_lines_back_and_takes_the_stored_number()
    {
        QPointer<QuotePreviewDialog> dialog =
            open_quote_preview(m_panel.get(), make_request({make_line(QStringLiteral("PC本体"), 98000),
                                                            make_line(QStringLiteral("設定作業"), 5000)}));
        std::vector<LineItem> handed;
        int saves = 0;
        save_as(77, QStringLiteral("2026-04-02T00:00:00"), &saves, [&] { handed = m_panel->get_items(); });
        dialog->items_list()->setCurrentRow(1);
        dialog->up_button()->click();
        QCOMPARE(m_panel->get_items()[0].product_name, QStringLiteral("設定作業"));

        dialog->save_button()->click();
        QCOMPARE(saves, 1);
        QCOMPARE(handed.size(), std::size_t(2));
        QCOMPARE(handed[0].product_name, QStringLiteral("設定作業"));
        QCOMPARE(dialog->quote_id(), std::optional<std::int64_t>(77));
        QVERIFY(dialog->rendered_html().contains(QStringLiteral("20260402-77")));
        QVERIFY(!dialog->save_button()->isEnabled());
        QCOMPARE(dialog->save_close_button()->text(), QStringLiteral("閉じる"));

        dialog->save_close_button()->click();
        QCOMPARE(saves, 1);
        QTRY_VERIFY(dialog.isNull());
    }

    // At 1280 × 800 the side panel shows all of its widgets (list, 上へ/下へ, spin boxes) without
    // a sideways scroll bar or anything cut at its right edge.
    void side_panel_is_not_clipped()
    {
        auto dialog = make_dialog({make_line(QStringLiteral("ノートPC 14型 メモリ16GB SSD512GB"), 118000),
                                   make_line(QStringLiteral("B"), 900)});
        dialog->setWindowState(Qt::WindowNoState);
        dialog->resize(1280, 770);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto *scroll = dialog->findChild<QScrollArea *>();
        QVERIFY(scroll && scroll->widget());
        QTRY_VERIFY(scroll->viewport()->width() > 0);
        QVERIFY2(scroll->widget()->minimumSizeHint().width() <= scroll->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2")
                                .arg(scroll->widget()->minimumSizeHint().width())
                                .arg(scroll->viewport()->width())));
        QVERIFY(!scroll->horizontalScrollBar()->isVisible());
    }

    void failed_save_is_not_taken_for_a_save()
    {
        auto dialog = make_dialog({make_line(QStringLiteral("A"), 100)});
        int saves = 0;
        m_panel->set_saver([&]() -> std::optional<SavedDraft> {
            ++saves;
            return std::nullopt;
        });
        dialog->save_button()->click();
        QCOMPARE(saves, 1);
        QVERIFY(!dialog->is_saved());
        QVERIFY(dialog->save_button()->isEnabled());
        QCOMPARE(dialog->save_close_button()->text(), QStringLiteral("保存して閉じる"));
        QVERIFY(dialog->write_document_pdf(false, false).isEmpty());
    }

    void save_without_lines_is_refused()
    {
        auto dialog = make_dialog({});
        int saves = 0;
        save_as(1, QString(), &saves);
        dialog->save_close_button()->click();
        QCOMPARE(take_message_box(), QStringLiteral("保存エラー|見積明細が1件もありません。"));
        QVERIFY(dialog->write_document_pdf(false, false).isEmpty());
        QCOMPARE(take_message_box(), QStringLiteral("保存エラー|見積明細が1件もありません。"));
        QCOMPARE(saves, 0);
    }

    void open_in_app_saves_draft_once_and_writes_pdfs()
    {
        auto dialog = make_dialog({make_line(QStringLiteral("PC本体"), 98000)}, DOCUMENT_TYPE_INVOICE);
        int saves = 0;
        save_as(12, QStringLiteral("2026-04-03T00:00:00"), &saves);
        QStringList opened;
        connect(dialog.get(), &QuotePreviewDialog::open_pdf_in_app_requested, this,
                [&](const QString &path) { opened << path; });

        dialog->pdf_menu()->actions().at(1)->trigger();
        QCOMPARE(saves, 1);
        QCOMPARE(opened.size(), 1);
        const QFileInfo plain(opened[0]);
        QVERIFY(plain.exists() && plain.size() > 0);
        QCOMPARE(plain.absolutePath(), QFileInfo(m_sandbox->path(QStringLiteral("tmp"))).absoluteFilePath());
        QVERIFY(plain.fileName().contains(QStringLiteral("20260403-12")));
        QVERIFY(plain.fileName().contains(QStringLiteral("請求書")));

        dialog->pdf_menu()->actions().at(2)->trigger();
        QCOMPARE(opened.size(), 2);
        QVERIFY(opened[1].endsWith(QStringLiteral("_FAX送付状付き.pdf")));
        const int body_pages = pdf_pages(opened[0]);
        QVERIFY(body_pages >= 1);
        QCOMPARE(pdf_pages(opened[1]), body_pages + 1);

        dialog->pdf_menu()->actions().at(0)->trigger();
        QVERIFY(QFileInfo::exists(m_sandbox->path(QStringLiteral("chosen.pdf"))));
        QVERIFY(take_message_box().startsWith(QStringLiteral("出力完了|PDFを保存しました:\n")));

        dialog->save_close_button()->click();
        QCOMPARE(saves, 1);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    void mail_uses_stored_quote_and_reports_outcome_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("title");
        QTest::newRow("opened") << true << QStringLiteral("メールを準備しました");
        QTest::newRow("failed") << false << QStringLiteral("メールソフトを開けませんでした");
    }

    void mail_uses_stored_quote_and_reports_outcome()
    {
        QFETCH(bool, opens);
        QFETCH(QString, title);
        m_prompts->mail_opens = opens;
        auto dialog = make_dialog({make_line(QStringLiteral("PC本体"), 98000)});
        const std::int64_t id = create_quote(QStringLiteral("山田商事"), QStringLiteral("PC入替"),
                                             std::nullopt, {}, QStringLiteral("2026-04-01T00:00:00"));
        save_as(id, QStringLiteral("2026-04-01T00:00:00"));
        dialog->pdf_menu()->actions().at(3)->trigger();
        QCOMPARE(m_prompts->mails.size(), 1);
        const QString subject = m_prompts->mails[0].subject;
        const QString body = m_prompts->mails[0].body;
        const QString chosen = m_sandbox->path(QStringLiteral("chosen.pdf"));
        QVERIFY(QFileInfo::exists(chosen));
        QCOMPARE(subject, QStringLiteral("見積書のご送付（PC入替）"));
        QVERIFY(body.startsWith(QStringLiteral("山田商事 様\n")));
        const QString box = take_message_box();
        QVERIFY2(box.startsWith(title + QLatin1Char('|')), qPrintable(box));
        QVERIFY(box.contains(chosen));
        // A mail that did not open is offered whole, to be copied by hand.
        QCOMPARE(box.contains(QStringLiteral("件名: ") + subject + QStringLiteral("\n\n") + body), !opens);
    }

    // Amounts of the line form as people type them; a half-typed one stores nothing.
    void typed_price_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored"); // NaN: refused
        QTest::newRow("separators") << QStringLiteral("15,000") << 15000.0;
        QTest::newRow("full-width with yen sign") << QStringLiteral("￥１５，０００") << 15000.0;
        QTest::newRow("trailing yen") << QStringLiteral("15000円") << 15000.0;
        QTest::newRow("half typed") << QStringLiteral("15,0") << qQNaN();
        QTest::newRow("only a sign") << QStringLiteral("-") << qQNaN();
    }

    void typed_price()
    {
        QFETCH(QString, typed);
        QFETCH(double, stored);
        auto dialog = make_dialog({make_line(QStringLiteral("PC本体"), 98000)});
        dialog->name_edit()->setText(QStringLiteral("設定作業"));
        auto *edit = dialog->price_spin()->findChild<QLineEdit *>();
        QVERIFY(edit);
        // Past the box's prefix: the user types where the number is.
        edit->setCursorPosition(edit->text().size());
        edit->setSelection(dialog->price_spin()->prefix().size(), edit->text().size());
        QTest::keyClick(edit, Qt::Key_Delete);
        type_text(edit, typed);
        dialog->add_button()->click();
        if (qIsNaN(stored)) {
            QCOMPARE(dialog->items().size(), std::size_t(1));
            QVERIFY(take_message_box().startsWith(QStringLiteral("入力エラー|")));
        } else {
            QCOMPARE(take_message_box(), QString());
            QCOMPARE(dialog->items().size(), std::size_t(2));
            QCOMPARE(dialog->items()[1].sale_price, stored);
        }
    }

    // A target being typed is not planned from: the box would still hold the previous number.
    void half_typed_target_plans_nothing()
    {
        auto dialog = make_dialog({make_line(QStringLiteral("PC本体"), 98000)});
        dialog->target_spin()->setValue(110000);
        auto *edit = dialog->target_spin()->findChild<QLineEdit *>();
        edit->setSelection(dialog->target_spin()->prefix().size(), edit->text().size());
        QTest::keyClick(edit, Qt::Key_Delete);
        type_text(edit, QStringLiteral("120,0"));
        QCOMPARE(dialog->target_spin()->value(), 120.0); // what the box holds meanwhile
        dialog->fit_button()->click();
        const QString box = take_message_box();
        QVERIFY2(box.startsWith(QStringLiteral("入力エラー|")) && box.contains(QStringLiteral("税込み合計")),
                 qPrintable(box));
        QVERIFY(!dialog->is_adjust_pending());
        QCOMPARE(dialog->name_edit()->text(), QString());
    }

    // The PDF opened in a tab lies behind this maximised dialog: the user is told, and may step
    // aside to it; staying is the default of a closed box.
    void open_in_app_says_where_the_pdf_went_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("closes");
        QTest::newRow("close and look") << 0 << true;
        QTest::newRow("back to the preview") << 1 << false;
        QTest::newRow("box closed") << -1 << false;
    }

    void open_in_app_says_where_the_pdf_went()
    {
        QFETCH(int, choice);
        QFETCH(bool, closes);
        auto dialog = make_dialog({make_line(QStringLiteral("PC本体"), 98000)});
        int saves = 0;
        save_as(12, QStringLiteral("2026-04-03T00:00:00"), &saves);
        dialog->show();
        m_prompts->choice = choice;
        QStringList opened;
        connect(dialog.get(), &QuotePreviewDialog::open_pdf_in_app_requested, this,
                [&](const QString &path) { opened << path; });
        dialog->pdf_menu()->actions().at(1)->trigger();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(m_prompts->questions.size(), 1);
        QCOMPARE(m_prompts->questions[0].title, QStringLiteral("PDFを開きました"));
        QVERIFY(m_prompts->questions[0].text.contains(QStringLiteral("新しいタブ")));
        QCOMPARE(dialog->isVisible(), !closes);
        if (closes)
            QCOMPARE(dialog->result(), int(QDialog::Accepted)); // saved: done, as "閉じる" would be
        QCOMPARE(saves, 1);
    }

    // The preview's PDF menu button and the header dialog's 次へ look like every other primary
    // button, and the PDF button shows one arrow, its own "▾", with no menu indicator beside it.
    void primary_buttons_look_primary()
    {
        qApp->setStyleSheet(build_app_stylesheet());
        const auto unstyle = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        QPushButton reference(QStringLiteral("保存"));
        reference.setObjectName(QStringLiteral("primaryBtn"));
        reference.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reference));
        const QImage reference_image = reference.grab().toImage();
        const QColor accent = reference_image.pixelColor(6, reference_image.height() / 2);

        auto dialog = make_dialog({make_line(QStringLiteral("PC本体"), 98000)});
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QToolButton *pdf = dialog->pdf_button();
        QCOMPARE(pdf->text().count(QStringLiteral("▾")), 1);
        const QImage pdf_image = pdf->grab().toImage();
        QCOMPARE(pdf_image.pixelColor(6, pdf_image.height() / 2), accent);
        // The padding right of the text holds nothing: no second arrow.
        for (int x = pdf_image.width() - 10; x < pdf_image.width() - 4; ++x)
            for (int y = 4; y < pdf_image.height() - 4; ++y)
                QVERIFY2(pdf_image.pixelColor(x, y) == accent,
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));

        QuoteHeaderDialog header(QStringLiteral("山田商事"), QString());
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        QPushButton *next = nullptr;
        for (QPushButton *button : header.findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("次へ"))
                next = button;
        QVERIFY(next);
        const QImage next_image = next->grab().toImage();
        QCOMPARE(next_image.pixelColor(6, next_image.height() / 2), accent);
    }

    void delivery_date_dialog_proposes_default_data()
    {
        QTest::addColumn<QDate>("proposed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("given") << QDate(2026, 4, 15) << QStringLiteral("2026-04-15");
        QTest::newRow("none") << QDate() << QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    }

    void delivery_date_dialog_proposes_default()
    {
        QFETCH(QDate, proposed);
        QFETCH(QString, shown);
        DeliveryDateDialog dialog(nullptr, proposed);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("納品書の納品日"));
        QCOMPARE(dialog.selected_date(), shown);
        QCOMPARE(dialog.date_edit()->displayFormat(), QStringLiteral("yyyy-MM-dd"));
        dialog.date_edit()->setDate(QDate(2026, 5, 1));
        QCOMPARE(dialog.selected_date(), QStringLiteral("2026-05-01"));
    }
};

QTEST_MAIN(TestQuotePreview)
#include "tst_quote_preview.moc"
