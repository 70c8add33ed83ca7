// The quote panel: pricing and its formula label, the typed sale price, captures into the fields,
// the line list with edit and delete, deadline modes, header loading, customer registration and
// finishing up to the preview request.
#include "config/config.h"
#include "db/database.h"
#include "documents/draft_store.h"
#include "money/money.h"
#include "quotes/quote_header_dialog.h"
#include "quotes/quote_panel.h"
#include "recording_prompts.h"
#include "screens/app_stylesheet.h"
#include "testutil.h"
#include "widgets/widgets.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QCheckBox>
#include <QFile>
#include <QScopeGuard>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QtTest>
#include <functional>
#include <memory>

using namespace orvane;

namespace {

// Answers the next modal dialog of type T as soon as it is shown.
template <typename T> void answer_next_modal(std::function<void(T *)> answer)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        if (T *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

// The ✕ of the product form.
QPushButton *clear_button(QuotePanel &panel)
{
    for (QPushButton *b : panel.findChildren<QPushButton *>())
        if (b->toolTip() == QStringLiteral("商品情報をクリア"))
            return b;
    return nullptr;
}

QPushButton *row_button(QuotePanel &panel, int row, const QString &text)
{
    QWidget *row_widget = panel.items_list()->itemWidget(panel.items_list()->item(row));
    for (QPushButton *b : row_widget->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

QString row_label(QuotePanel &panel, int row, const char *object_name)
{
    QWidget *row_widget = panel.items_list()->itemWidget(panel.items_list()->item(row));
    return row_widget->findChild<QLabel *>(QString::fromLatin1(object_name))->text();
}

LineItem line(const QString &name, double sale, std::int64_t quantity = 1)
{
    LineItem item;
    item.product_name = name;
    item.unit_price = sale / 2;
    item.sale_price = sale;
    item.quantity = quantity;
    item.margin_rate = 100;
    item.round_unit = 1;
    item.round_mode = QStringLiteral("none");
    return item;
}

QString set_mode(QuotePanel &panel, const QString &mode)
{
    panel.round_mode_combo()->setCurrentIndex(panel.round_mode_combo()->findData(mode));
    return mode;
}

Customer customer(const QString &name, const QString &honorific = QStringLiteral("御中"))
{
    Customer c;
    c.name = name;
    c.default_honorific = honorific;
    return c;
}

std::optional<std::int64_t> customer_id_of(const QString &name)
{
    for (const Customer &c : list_customers())
        if (c.name == name)
            return c.id;
    return std::nullopt;
}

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

} // namespace

class TestQuotePanel : public QObject
{
    Q_OBJECT

    // Questions are answered No unless a test queues answers.
    std::shared_ptr<test::RecordingPrompts> m_prompts;

    // The warning the panel raised, "title/text"; empty when none came.
    QString take_warning()
    {
        if (m_prompts->warnings.isEmpty())
            return {};
        const test::Shown box = m_prompts->warnings.takeFirst();
        return box.title + QLatin1Char('/') + box.text;
    }

private Q_SLOTS:
    void init() { m_prompts = std::make_shared<test::RecordingPrompts>(); }

    void initTestCase()
    {
        qRegisterMetaType<orvane::QuotePreviewRequest>();
        init_db();
        create_customer(customer(QStringLiteral("山田商事")));
        create_customer(customer(QStringLiteral("佐藤一郎"), QStringLiteral("様")));
        create_customer(customer(QStringLiteral("変わった敬称"), QStringLiteral("殿")));
    }

    void initial_state()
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

    void default_margin_from_settings_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<double>("expected");
        QTest::newRow("empty") << QString() << 20.0;
        QTest::newRow("not a number") << QStringLiteral("abc") << 20.0;
        QTest::newRow("number") << QStringLiteral(" 35.5 ") << 35.5;
    }

    void default_margin_from_settings()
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

    void recalculation_data()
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

    void recalculation()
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

    void typed_sale_price_data()
    {
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("typed");
        QTest::addColumn<double>("margin");
        QTest::addColumn<QString>("formula");
        QTest::newRow("margin follows the price")
            << 1000.0 << 1500.0 << 50.0
            << QStringLiteral("売価 1,500円を手入力（原価 1,000円、上乗せ率 50%）");
        QTest::newRow("two decimals")
            << 300.0 << 1000.0 << 233.33
            << QStringLiteral("売価 1,000円を手入力（原価 300円、上乗せ率 233.33%）");
        QTest::newRow("no cost gives 0")
            << 0.0 << 1500.0 << 0.0 << QStringLiteral("売価 1,500円を手入力（原価 0円、上乗せ率 0%）");
        QTest::newRow("capped at 1000")
            << 100.0 << 5000.0 << 1000.0
            << QStringLiteral("売価 5,000円を手入力（原価 100円、上乗せ率 1000%）");
    }

    void typed_sale_price()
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
    void typed_price_belongs_to_its_line()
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

    void pricing_choice_after_typed_price_data()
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

    void pricing_choice_after_typed_price()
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

    void capture_text_fields()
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
        panel.set_field(QStringLiteral("furigana"), QStringLiteral("x"),
                        QStringLiteral("https://b.example/"));
        QCOMPARE(panel.source_label()->text(), QStringLiteral("仕入先URL: https://b.example/"));
        panel.set_field(QStringLiteral("product_name"), QStringLiteral("別の名前"));
        QCOMPARE(panel.source_label()->text(), QStringLiteral("仕入先URL: https://b.example/"));

        panel.add_button()->click();
        QCOMPARE(panel.get_items().at(0).source_url, QStringLiteral("https://b.example/"));
        QCOMPARE(panel.get_items().at(0).shop_name, QStringLiteral("○○ ストア"));
        QCOMPARE(panel.source_label()->text(), QStringLiteral("仕入先URL: (未取得)"));
    }

    void capture_price_without_choice_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("cost");
        QTest::newRow("one amount with decimals, half up") << QStringLiteral("1,980.50円") << 1981.0;
        QTest::newRow("no digits") << QStringLiteral("お問い合わせください") << 500.0;
        QTest::newRow("zero") << QStringLiteral("0円") << 500.0;
    }

    void capture_price_without_choice()
    {
        QFETCH(QString, text);
        QFETCH(double, cost);
        QuotePanel panel(nullptr, m_prompts);
        panel.cost_spin()->setValue(500);
        panel.set_field(QStringLiteral("price"), text);
        QCOMPARE(panel.cost_spin()->value(), cost);
        QCOMPARE(panel.sale_spin()->value(), calc_sale_price(cost, 20, 10, QStringLiteral("up")));
    }

    void capture_price_with_choice_data()
    {
        QTest::addColumn<int>("choice"); // -1 cancels
        QTest::addColumn<double>("cost");
        QTest::newRow("first, preselected") << 0 << 1980.0;
        QTest::newRow("second") << 1 << 1800.0;
        QTest::newRow("cancelled") << -1 << 700.0;
    }

    void capture_price_with_choice()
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

    void add_requires_a_name()
    {
        QuotePanel panel(nullptr, m_prompts);
        panel.product_name_edit()->setText(QStringLiteral("   "));
        panel.add_button()->click();
        QCOMPARE(take_warning(), QStringLiteral("入力エラー/商品名を入力してください。"));
        QCOMPARE(panel.items_list()->count(), 0);
    }

    void add_builds_record_and_keeps_pricing_choice()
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

    void edit_row_loads_stored_price_and_replaces_it()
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

    void delete_rows_around_the_edited_one()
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

    void set_items_ends_editing_only_when_editing()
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

    void stock_line_checks_remaining_quantity()
    {
        const std::int64_t mirror =
            add_manual_purchase_mirror(QStringLiteral("在庫品"), 3, 1000, QStringLiteral("2024-05-01"));
        // Another quote has taken one of the three meanwhile.
        const std::int64_t other_quote = create_quote(QStringLiteral("他の客"), QStringLiteral("他の案件"));
        create_inventory_allocation(mirror, add_quote_item(other_quote, line(QStringLiteral("在庫品"), 1500)),
                                    1);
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
    void stored_stock_line_keeps_its_own_reservation_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("edited record") << QStringLiteral("edit") << true;
        QTest::newRow("merged original") << QStringLiteral("merge") << true;
        QTest::newRow("copy") << QStringLiteral("copy") << false;
    }
    void stored_stock_line_keeps_its_own_reservation()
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
                QCOMPARE(
                    take_warning(),
                    QStringLiteral("在庫不足/この仕入れ記録の残数は現在0個です。数量を0個以下にしてください"
                                   "（他の見積で先に使われた可能性があります）。"));
                QCOMPARE(panel.get_items().at(0).sale_price, 800.0);
                return;
            }
        }
    }

    void deadline_modes()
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

    void set_deadline_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected"); // empty: automatic
        QTest::newRow("date") << QStringLiteral("2024-06-10") << QStringLiteral("2024-06-10");
        QTest::newRow("date-time") << QStringLiteral("2024-06-10T12:00:00") << QStringLiteral("2024-06-10");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("unreadable") << QStringLiteral("来月末") << QString();
        QTest::newRow("impossible date") << QStringLiteral("2024-02-30") << QString();
    }

    void set_deadline()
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

    void set_header_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("document_type");
        QTest::addColumn<QString>("date_value");
        QTest::addColumn<QString>("honorific");
        QTest::addColumn<bool>("with_id");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("shown_honorific");
        QTest::newRow("stored quote")
            << QStringLiteral("山田商事") << QStringLiteral("見積書") << QStringLiteral("2024-03-05T14:22:10")
            << QStringLiteral("様") << true << QDate(2024, 3, 5) << QStringLiteral("様");
        QTest::newRow("free name, unreadable date, unknown honorific")
            << QStringLiteral("未登録の会社") << QStringLiteral("見積書") << QStringLiteral("昨日")
            << QStringLiteral("殿") << false << QDate::currentDate() << QStringLiteral("御中");
        QTest::newRow("date only") << QStringLiteral("佐藤一郎") << QStringLiteral("請求書")
                                   << QStringLiteral("2024-12-31") << QStringLiteral("御中") << true
                                   << QDate(2024, 12, 31) << QStringLiteral("御中");
    }

    void set_header()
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
        QCOMPARE(panel.deadline_hint_label()->text(), invoice ? QStringLiteral("自動（発行日の30日後）")
                                                              : QStringLiteral("自動（見積日の30日後）"));
    }

    void customer_field()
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

    void finish_with_empty_subject_asks_and_cancel_changes_nothing()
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

    void finish_through_header_dialog_registers_customer()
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

    void finish_registers_free_name_with_chosen_honorific()
    {
        QuotePanel panel(nullptr, m_prompts);
        panel.set_header(QStringLiteral("鈴木花子"), QStringLiteral("PC設定"), QString(),
                         QStringLiteral("請求書"), QStringLiteral("2024-04-01T00:00:00"),
                         QStringLiteral("様"));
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
    // The cost as people type it; a half-typed one stores nothing and says which field is wrong.
    void typed_cost_data()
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

    void typed_cost()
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

    void margin_takes_a_rate()
    {
        QuotePanel panel(nullptr, m_prompts);
        QCOMPARE(panel.margin_spin()->amount_kind(), AmountKind::Rate);
        auto *edit = panel.margin_spin()->findChild<QLineEdit *>();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        type_text(edit, QStringLiteral("２５％"));
        QCOMPARE(panel.margin_spin()->value(), 25.0);
    }

    // Every field and line of the panel outlives the window: written to the data folder, taken
    // back by a fresh panel as it was.
    void kept_draft_restores_every_field_and_line()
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
    void saved_or_cleared_draft_leaves_nothing()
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

    void damaged_draft_file_is_ignored_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("{\"format\":1,\"items\":[");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe garbage", 12);
        QTest::newRow("array") << QByteArray("[1,2,3]");
        QTest::newRow("other format") << QByteArray("{\"format\":99,\"items\":[],\"project_name\":\"x\"}");
        QTest::newRow("no items") << QByteArray("{\"format\":1,\"project_name\":\"x\"}");
        QTest::newRow("item not an object")
            << QByteArray("{\"format\":1,\"items\":[1],\"project_name\":\"x\"}");
        QTest::newRow("empty draft") << QByteArray("{\"format\":1,\"items\":[]}");
        QTest::newRow("empty file") << QByteArray();
    }

    void damaged_draft_file_is_ignored()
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

    // A line of the list fits the pane at its default width: its name, amount and both buttons lie
    // inside the row, however long the name.
    void item_row_fits_default_width_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("sale");
        QTest::newRow("short") << QStringLiteral("USBメモリ") << 1980.0;
        QTest::newRow("long")
            << QStringLiteral(
                   "ノートパソコン 15.6インチ Core i7 メモリ16GB SSD512GB Windows 11 Pro 搭載モデル")
            << 198000.0;
        QTest::newRow("large amount") << QStringLiteral("サーバー一式") << 12345678.0;
    }

    void item_row_fits_default_width()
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
        QCOMPARE(name_label->toolTip(), name);
        QCOMPARE(row_label(panel, 0, "itemRowAmount"), format_yen(sale * 3) + QStringLiteral("円"));
    }
};

int main(int argc, char **argv)
{
    orvane::test::Sandbox sandbox;
    QApplication app(argc, argv);
    TestQuotePanel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quote_panel.moc"
