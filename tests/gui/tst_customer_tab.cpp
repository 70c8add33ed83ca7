// The customer master's tab against a real database: saving, updating and deleting with their
// messages and refusals, the list's filter, the lookup browser's menu filling the form, and the
// main window hiding the quote panel while the tab is current.
#include "billing/billing_actions.h"
#include "billing/closing_rule.h"
#include "billing/combined_invoice.h"
#include "billing/combined_invoice_dialog.h"
#include "browser/browser_view.h"
#include "masters/customer_panel.h"
#include "masters/customer_tab.h"
#include "db/database.h"
#include "db/masters.h"
#include "db/quotes.h"
#include "shell/main_window.h"
#include "quotes/quote_panel.h"
#include "recording_prompts.h"
#include "testutil.h"
#include "widgets/widgets.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest/QtTest>
#include <SQLiteCpp/Database.h>
#include <memory>

using namespace orvane;

namespace {

using Message = test::Shown;

Customer make_customer(const QString &name, const QString &phone = {}, const QString &email = {})
{
    Customer c;
    c.name = name;
    c.phone = phone;
    c.email = email;
    return c;
}

// A postal database with one town area: 150-0002 東京都渋谷区渋谷.
QString make_postal_db(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("zipcode.db"));
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE zipcodes (zipcode TEXT NOT NULL, prefecture TEXT NOT NULL, city TEXT NOT NULL,"
            " town TEXT NOT NULL DEFAULT '', chome_start INTEGER, chome_end INTEGER)");
    db.exec("INSERT INTO zipcodes VALUES ('1500002', '東京都', '渋谷区', '渋谷', NULL, NULL)");
    return path;
}

// The answers of the unsaved-changes question, in the order of its buttons.
constexpr int SAVE = 0, DISCARD = 1, CANCEL = 2;

const Message DELETE_QUESTION{QStringLiteral("削除確認"),
                              QStringLiteral("この顧客を削除しますか？（既存の見積の顧客名は残ります）")};

// A delivery note (an invoice) of the customer issued on the given day, with one line.
std::int64_t make_delivery_note(const QString &customer, std::int64_t customer_id, const QDate &day,
                                double net)
{
    const QString issued = day.toString(Qt::ISODate) + QStringLiteral("T10:00:00");
    const std::int64_t id = create_quote(customer, QStringLiteral("定期保守"), customer_id, {}, issued,
                                         DOCUMENT_TYPE_INVOICE, issued);
    LineItem item;
    item.product_name = QStringLiteral("保守作業");
    item.sale_price = net;
    add_quote_item(id, item);
    return id;
}

} // namespace

class TestCustomerTab : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Sandbox> m_sandbox;
    std::shared_ptr<test::RecordingPrompts> m_prompts = std::make_shared<test::RecordingPrompts>();

    PromptsPtr recording_prompts() { return m_prompts; }

    std::unique_ptr<MainWindow> make_window()
    {
        auto window = std::make_unique<MainWindow>(recording_prompts(), DocumentOutputHooks::standard());
        window->set_close_hook({});
        window->set_reference_file_chooser({});
        // No page from outside in a test.
        window->set_customer_browser_start_url({});
        window->resize(1600, 900);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }

private Q_SLOTS:
    void init()
    {
        m_prompts = std::make_shared<test::RecordingPrompts>();
        m_sandbox = std::make_unique<test::Sandbox>();
        init_db();
    }
    void cleanup() { m_sandbox.reset(); }

    void katakana_conversion_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("word") << QStringLiteral("かぶしきがいしゃ") << QStringLiteral("カブシキガイシャ");
        QTest::newRow("range ends") << QStringLiteral("\u3041\u3094\u3096")
                                    << QStringLiteral("\u30A1\u30F4\u30F6");
        QTest::newRow("outside the range")
            << QStringLiteral("\u3040\u3097\u309D") << QStringLiteral("\u3040\u3097\u309D");
        QTest::newRow("long vowel, kanji, latin")
            << QStringLiteral("らーめん屋 A1") << QStringLiteral("ラーメン屋 A1");
    }
    void katakana_conversion()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(hiragana_to_katakana(input), expected);
    }

    void furigana_converts_while_typing_and_keeps_the_cursor()
    {
        CustomerPanel panel(recording_prompts());
        QLineEdit *furigana = panel.field(QStringLiteral("furigana"));
        furigana->setText(QStringLiteral("ヤマダ"));
        furigana->setCursorPosition(1);
        furigana->insert(QStringLiteral("ま"));
        QCOMPARE(furigana->text(), QStringLiteral("ヤママダ"));
        QCOMPARE(furigana->cursorPosition(), 2);
    }

    void search_by_name()
    {
        CustomerPanel panel(recording_prompts());
        QSignalSpy searches(&panel, &CustomerPanel::open_search_requested);
        panel.field(QStringLiteral("name"))->setText(QStringLiteral(" \u3000 "));
        panel.search_button()->click();
        QCOMPARE(m_prompts->warnings,
                 (QList<Message>{
                     {QStringLiteral("入力エラー"), QStringLiteral("検索する顧客名を入力してください。")}}));
        QCOMPARE(searches.count(), 0);

        panel.field(QStringLiteral("name"))->setText(QStringLiteral(" 山田 A&B "));
        panel.search_button()->click();
        QCOMPARE(searches.count(), 1);
        QCOMPARE(searches.at(0).at(0).toUrl().toString(QUrl::FullyEncoded),
                 QStringLiteral("https://www.google.com/search?q=%E5%B1%B1%E7%94%B0+A%26B"));
    }

    void refused_name_stores_nothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("  \u3000 ");
    }
    void refused_name_stores_nothing()
    {
        QFETCH(QString, name);
        CustomerPanel panel(recording_prompts());
        QSignalSpy changed(&panel, &CustomerPanel::customers_changed);
        panel.field(QStringLiteral("name"))->setText(name);
        panel.field(QStringLiteral("phone"))->setText(QStringLiteral("03-1111-2222"));
        panel.save_button()->click();
        QCOMPARE(m_prompts->warnings, (QList<Message>{{QStringLiteral("入力エラー"),
                                                       QStringLiteral("顧客名を入力してください。")}}));
        QVERIFY(list_customers().empty());
        QCOMPARE(changed.count(), 0);
        QVERIFY(!panel.customer_id());
        QCOMPARE(panel.status_badge()->text(), QStringLiteral("新規登録中"));
        QVERIFY(!panel.delete_button()->isEnabled());
    }

    void create_then_update()
    {
        CustomerPanel panel(recording_prompts());
        QSignalSpy changed(&panel, &CustomerPanel::customers_changed);
        QVERIFY(!panel.delete_button()->isEnabled());
        panel.field(QStringLiteral("name"))->setText(QStringLiteral("  山田商事 "));
        panel.field(QStringLiteral("contact_name"))->setText(QStringLiteral(" 山田太郎"));
        panel.field(QStringLiteral("phone"))->setText(QStringLiteral("03-1111-2222 "));
        panel.notes_edit()->setPlainText(QStringLiteral("\n 月末締め \n"));
        panel.honorific_combo()->setCurrentText(QStringLiteral("様"));
        panel.save_button()->click();
        QVERIFY(m_prompts->warnings.isEmpty());
        // A save says so: the form itself looks the same before and after.
        QCOMPARE(m_prompts->infos.size(), 1);
        QCOMPARE(m_prompts->infos[0].title, QStringLiteral("保存完了"));
        QCOMPARE(m_prompts->infos[0].text, QStringLiteral("顧客情報を保存しました。"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(panel.customer_id());
        QCOMPARE(panel.status_badge()->text(), QStringLiteral("編集中"));
        QVERIFY(panel.delete_button()->isEnabled());
        std::optional<Customer> stored = get_customer(*panel.customer_id());
        QVERIFY(stored);
        QCOMPARE(stored->name, QStringLiteral("山田商事"));
        QCOMPARE(stored->contact_name, QStringLiteral("山田太郎"));
        QCOMPARE(stored->phone, QStringLiteral("03-1111-2222"));
        QCOMPARE(stored->notes, QStringLiteral("月末締め"));
        QCOMPARE(stored->default_honorific, QStringLiteral("様"));

        // A second save of the same form updates that customer instead of adding one.
        const std::int64_t id = *panel.customer_id();
        panel.field(QStringLiteral("name"))->setText(QStringLiteral("山田商事株式会社"));
        panel.save_button()->click();
        QCOMPARE(changed.count(), 2);
        QCOMPARE(list_customers().size(), std::size_t(1));
        QCOMPARE(*panel.customer_id(), id);
        QCOMPARE(get_customer(id)->name, QStringLiteral("山田商事株式会社"));
    }

    void load_customer_honorific_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("様") << QStringLiteral("様") << QStringLiteral("様");
        QTest::newRow("empty") << QString() << QStringLiteral("御中");
        QTest::newRow("other") << QStringLiteral("殿") << QStringLiteral("御中");
    }
    void load_customer_honorific()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        Customer c = make_customer(QStringLiteral("鈴木工務店"), QStringLiteral("06-2222-3333"));
        c.default_honorific = stored;
        c.address = QStringLiteral("大阪府");
        const std::int64_t id = create_customer(c);
        CustomerPanel panel(recording_prompts());
        panel.load_customer(id);
        QCOMPARE(*panel.customer_id(), id);
        QCOMPARE(panel.field(QStringLiteral("name"))->text(), QStringLiteral("鈴木工務店"));
        QCOMPARE(panel.field(QStringLiteral("address"))->text(), QStringLiteral("大阪府"));
        QCOMPARE(panel.honorific_combo()->currentText(), shown);
        QCOMPARE(panel.status_badge()->text(), QStringLiteral("編集中"));
        QVERIFY(panel.delete_button()->isEnabled());

        // A customer deleted meanwhile leaves the form as it is.
        panel.load_customer(id + 100);
        QCOMPARE(*panel.customer_id(), id);
        QCOMPARE(panel.field(QStringLiteral("name"))->text(), QStringLiteral("鈴木工務店"));

        panel.clear_form();
        QVERIFY(!panel.customer_id());
        QVERIFY(panel.field(QStringLiteral("name"))->text().isEmpty());
        QCOMPARE(panel.honorific_combo()->currentText(), QStringLiteral("御中"));
        QCOMPARE(panel.status_badge()->text(), QStringLiteral("新規登録中"));
        QVERIFY(!panel.delete_button()->isEnabled());
    }

    void delete_asks_first()
    {
        const std::int64_t id = create_customer(make_customer(QStringLiteral("山田商事")));
        CustomerPanel panel(recording_prompts());
        QSignalSpy changed(&panel, &CustomerPanel::customers_changed);
        panel.load_customer(id);

        m_prompts->set_answers({false});
        panel.delete_button()->click();
        QCOMPARE(m_prompts->questions, QList<Message>{DELETE_QUESTION});
        QVERIFY(get_customer(id));
        QCOMPARE(*panel.customer_id(), id);
        QCOMPARE(changed.count(), 0);

        m_prompts->set_answers({true});
        panel.delete_button()->click();
        QVERIFY(!get_customer(id));
        QVERIFY(!panel.customer_id());
        QVERIFY(panel.field(QStringLiteral("name"))->text().isEmpty());
        QVERIFY(!panel.delete_button()->isEnabled());
        QCOMPARE(changed.count(), 1);
    }

    void list_filter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("none") << QString()
                              << QStringList{QStringLiteral("(名称未設定)"), QStringLiteral("山田商事"),
                                             QStringLiteral("鈴木工務店")};
        QTest::newRow("phone only") << QStringLiteral(" 03- ") << QStringList{QStringLiteral("山田商事")};
        QTest::newRow("mail, any case")
            << QStringLiteral("SUZUKI@EXAMPLE") << QStringList{QStringLiteral("鈴木工務店")};
        QTest::newRow("placeholder name")
            << QStringLiteral("名称未設定") << QStringList{QStringLiteral("(名称未設定)")};
        QTest::newRow("no match") << QStringLiteral("存在しない") << QStringList{};
    }
    void list_filter()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        create_customer(make_customer(QStringLiteral("山田商事"), QStringLiteral("03-1111-2222")));
        create_customer(make_customer(QStringLiteral("鈴木工務店"), QStringLiteral("06-2222-3333"),
                                      QStringLiteral("Suzuki@example.jp")));
        create_customer(make_customer(QString(), QStringLiteral("045-000-0000")));
        CustomerListPanel list;
        list.search_field()->setText(query);
        QStringList texts;
        for (int i = 0; i < list.list_widget()->count(); ++i)
            texts.append(list.list_widget()->item(i)->text());
        QCOMPARE(texts, shown);
    }

    void postal_lookup_keeps_a_full_address_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("agree");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("after");
        QTest::newRow("empty field filled")
            << QString() << false << false << QStringLiteral("東京都渋谷区渋谷");
        QTest::newRow("full address kept") << QStringLiteral("東京都渋谷区渋谷1－2－3 ①号館") << false
                                           << false << QStringLiteral("東京都渋谷区渋谷1－2－3 ①号館");
        QTest::newRow("blanks and widths do not count")
            << QStringLiteral("東京都 渋谷区 渋谷１－２") << false << false
            << QStringLiteral("東京都 渋谷区 渋谷１－２");
        QTest::newRow("other address, declined") << QStringLiteral("東京都新宿区西新宿2-8-1 都庁") << false
                                                 << true << QStringLiteral("東京都新宿区西新宿2-8-1 都庁");
        QTest::newRow("other address, replaced keeping the street part")
            << QStringLiteral("東京都新宿区西新宿2-8-1 都庁") << true << true
            << QStringLiteral("東京都渋谷区渋谷2-8-1 都庁");
        QTest::newRow("prefecture left out, block in kanji")
            << QStringLiteral("渋谷区渋谷三丁目5番 ビル2F") << true << true
            << QStringLiteral("東京都渋谷区渋谷三丁目5番 ビル2F");
        QTest::newRow("town name with a numeral is no block")
            << QStringLiteral("中央区八丁堀") << true << true << QStringLiteral("東京都渋谷区渋谷");
    }

    void postal_lookup_keeps_a_full_address()
    {
        QFETCH(QString, before);
        QFETCH(bool, agree);
        QFETCH(bool, asked);
        QFETCH(QString, after);
        QTemporaryDir dir;
        CustomerPanel panel(recording_prompts());
        panel.set_postal_db_path(make_postal_db(dir.path()));
        panel.field(QStringLiteral("address"))->setText(before);
        panel.field(QStringLiteral("postal_code"))->setText(QStringLiteral("〒150－0002"));
        m_prompts->choice = agree ? 0 : 1; // 置き換える, そのまま
        panel.postal_lookup_button()->click();
        QCOMPARE(m_prompts->questions.size(), asked ? 1 : 0);
        QCOMPARE(panel.field(QStringLiteral("address"))->text(), after);
    }

    void missing_postal_database_is_said_once()
    {
        CustomerPanel panel(recording_prompts());
        panel.set_postal_db_path(m_sandbox->path(QStringLiteral("none.db")));
        panel.field(QStringLiteral("postal_code"))->setText(QStringLiteral("150-0002"));
        panel.postal_lookup_button()->click();
        panel.field(QStringLiteral("address"))->setText(QStringLiteral("東京都渋谷区渋谷"));
        panel.address_lookup_button()->click();
        panel.postal_lookup_button()->click();
        QCOMPARE(m_prompts->warnings.size(), 1);
        QVERIFY(m_prompts->warnings[0].text.contains(QStringLiteral("郵便番号データが見つからない")));
        QCOMPARE(panel.field(QStringLiteral("address"))->text(), QStringLiteral("東京都渋谷区渋谷"));
    }

    void form_stores_numbers_in_ascii()
    {
        CustomerPanel panel(recording_prompts());
        panel.field(QStringLiteral("name"))->setText(QStringLiteral("渋谷商店"));
        panel.field(QStringLiteral("postal_code"))->setText(QStringLiteral("〒１５０－０００２"));
        panel.field(QStringLiteral("phone"))->setText(QStringLiteral("０３－１１１１－２２２２"));
        panel.field(QStringLiteral("fax"))->setText(QStringLiteral("（03）1111ー2223"));
        panel.save_button()->click();
        const std::optional<Customer> stored = get_customer(*panel.customer_id());
        QCOMPARE(stored->postal_code, QStringLiteral("150-0002"));
        QCOMPARE(stored->phone, QStringLiteral("03-1111-2222"));
        QCOMPARE(stored->fax, QStringLiteral("(03)1111-2223"));
        QVERIFY(!panel.has_unsaved_changes());
    }

    void unsaved_changes_on_leaving_the_form_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("leave"); // "other": another customer clicked; "new": 新規
        QTest::newRow("save, other customer") << SAVE << QStringLiteral("other");
        QTest::newRow("discard, other customer") << DISCARD << QStringLiteral("other");
        QTest::newRow("cancel, other customer") << CANCEL << QStringLiteral("other");
        QTest::newRow("box closed, other customer") << -1 << QStringLiteral("other");
        QTest::newRow("save, new customer") << SAVE << QStringLiteral("new");
        QTest::newRow("cancel, form's own 新規") << CANCEL << QStringLiteral("form-new");
    }

    void unsaved_changes_on_leaving_the_form()
    {
        QFETCH(int, answer);
        QFETCH(QString, leave);
        const std::int64_t yamada = create_customer(make_customer(QStringLiteral("山田商事")));
        const std::int64_t suzuki = create_customer(make_customer(QStringLiteral("鈴木工務店")));
        auto *list = new CustomerListPanel;
        auto *form = new CustomerPanel(recording_prompts());
        CustomerTabWidget tab(new BrowserView, list, form);
        const auto click = [list](std::int64_t id) {
            Q_EMIT list->list_widget()->itemClicked(
                list->list_widget()->item(int(list->shown_ids().indexOf(id))));
        };
        click(yamada);
        // Nothing changed: no question.
        click(suzuki);
        click(yamada);
        QVERIFY(m_prompts->questions.isEmpty());

        form->field(QStringLiteral("phone"))->setText(QStringLiteral("03-9999-0000"));
        QVERIFY(form->has_unsaved_changes());
        // A click on the customer being edited keeps what is typed, without a question.
        click(yamada);
        QVERIFY(m_prompts->questions.isEmpty());
        QCOMPARE(form->field(QStringLiteral("phone"))->text(), QStringLiteral("03-9999-0000"));

        m_prompts->choice = answer;
        if (leave == QLatin1String("other"))
            click(suzuki);
        else if (leave == QLatin1String("new"))
            list->new_button()->click();
        else
            form->new_button()->click();
        QCOMPARE(m_prompts->questions.size(), 1);
        QCOMPARE(m_prompts->questions[0].title, QStringLiteral("変更を保存しますか"));
        QVERIFY(m_prompts->questions[0].text.contains(QStringLiteral("「山田商事」")));

        const bool left = answer == SAVE || answer == DISCARD;
        QCOMPARE(get_customer(yamada)->phone, answer == SAVE ? QStringLiteral("03-9999-0000") : QString());
        if (left) {
            const std::optional<std::int64_t> now =
                leave == QLatin1String("other") ? std::optional<std::int64_t>(suzuki) : std::nullopt;
            QCOMPARE(form->customer_id(), now);
            QCOMPARE(list->selected_id(), now);
            QVERIFY(!form->has_unsaved_changes());
        } else {
            QCOMPARE(form->customer_id(), std::optional<std::int64_t>(yamada));
            QCOMPARE(list->selected_id(), std::optional<std::int64_t>(yamada));
            QCOMPARE(form->field(QStringLiteral("phone"))->text(), QStringLiteral("03-9999-0000"));
        }
    }

    // A new customer without a name cannot be saved: the form stays, with what was typed.
    void unsaved_new_customer_without_name_stays()
    {
        auto *list = new CustomerListPanel;
        auto *form = new CustomerPanel(recording_prompts());
        CustomerTabWidget tab(new BrowserView, list, form);
        form->field(QStringLiteral("address"))->setText(QStringLiteral("東京都渋谷区渋谷1-2-3"));
        m_prompts->choice = SAVE;
        QVERIFY(!form->settle_unsaved_changes());
        QCOMPARE(m_prompts->warnings.size(), 1);
        QCOMPARE(m_prompts->warnings[0].text, QStringLiteral("顧客名を入力してください。"));
        QCOMPARE(form->field(QStringLiteral("address"))->text(), QStringLiteral("東京都渋谷区渋谷1-2-3"));
        QVERIFY(list_customers().empty());
    }

    void unsaved_customer_on_closing_the_window_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("stored");
        QTest::newRow("save") << SAVE << true << true;
        QTest::newRow("discard") << DISCARD << true << false;
        QTest::newRow("cancel keeps the window") << CANCEL << false << false;
    }

    void unsaved_customer_on_closing_the_window()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(bool, stored);
        auto window = make_window();
        QVERIFY(window);
        window->open_screen(MainWindow::CUSTOMERS);
        window->customer_tab()
            ->customer_panel()
            ->field(QStringLiteral("name"))
            ->setText(QStringLiteral("書きかけ商店"));
        m_prompts->choice = answer;
        QCOMPARE(window->close(), closed);
        QCOMPARE(window->isVisible(), !closed);
        QCOMPARE(m_prompts->questions.size(), 1);
        QCOMPARE(list_customers().size(), std::size_t(stored ? 1 : 0));
    }

    void list_click_loads_and_highlights()
    {
        create_customer(make_customer(QStringLiteral("山田商事")));
        const std::int64_t suzuki = create_customer(make_customer(QStringLiteral("鈴木工務店")));
        auto *list = new CustomerListPanel;
        auto *form = new CustomerPanel(recording_prompts());
        CustomerTabWidget tab(new BrowserView, list, form);
        const int row = int(list->shown_ids().indexOf(suzuki));
        QVERIFY(row >= 0);
        QListWidgetItem *item = list->list_widget()->item(row);
        Q_EMIT list->list_widget()->itemClicked(item);
        QCOMPARE(form->customer_id(), std::optional<std::int64_t>(suzuki));
        QCOMPARE(list->selected_id(), std::optional<std::int64_t>(suzuki));
        QCOMPARE(list->list_widget()->currentItem()->text(), QStringLiteral("鈴木工務店"));

        // A new customer saved from the form shows in the list, highlighted.
        list->new_button()->click();
        QVERIFY(!form->customer_id());
        QVERIFY(!list->selected_id());
        form->field(QStringLiteral("name"))->setText(QStringLiteral("佐藤商店"));
        form->save_button()->click();
        QCOMPARE(list->shown_ids().size(), 3);
        QCOMPARE(list->list_widget()->currentItem()->text(), QStringLiteral("佐藤商店"));
    }

    void window_opens_the_tab_and_hides_the_quote_panel()
    {
        auto window = make_window();
        QVERIFY(window);
        ToolbarItem *item = window->toolbar_item(MainWindow::CUSTOMERS);
        QVERIFY(item->isEnabled());
        QVERIFY(window->splitter()->sizes().value(1) > 0);

        Q_EMIT item->clicked();
        CustomerTabWidget *tab = window->customer_tab();
        QVERIFY(tab);
        QCOMPARE(window->page_stack()->currentWidget(), tab);
        QCOMPARE(window->tab_bar()->tabText(window->tab_bar()->currentIndex()), QStringLiteral("顧客管理"));
        QVERIFY(item->is_active());
        QCOMPARE(window->current_browser(), tab->browser());
        QCOMPARE(window->splitter()->sizes().value(1), 0);

        // Another tab brings the quote panel back; the customer tab again hides it.
        window->show_start_page();
        QVERIFY(window->splitter()->sizes().value(1) > 0);
        QVERIFY(!item->is_active());
        create_customer(make_customer(QStringLiteral("後から登録")));
        window->open_screen(MainWindow::CUSTOMERS);
        QCOMPARE(window->customer_tab(), tab); // the single tab, reused
        QCOMPARE(window->splitter()->sizes().value(1), 0);
        QCOMPARE(tab->list_panel()->list_widget()->count(), 1); // refreshed on opening

        // Closing the tab with a half-typed customer asks first; キャンセル keeps the tab.
        tab->customer_panel()->field(QStringLiteral("name"))->setText(QStringLiteral("書きかけ"));
        m_prompts->choice = CANCEL;
        window->close_tab(window->tab_bar()->currentIndex());
        QCOMPARE(window->customer_tab(), tab);
        QCOMPARE(m_prompts->questions.size(), 1);
        // Closed with 破棄 and opened again: built anew with an empty form.
        m_prompts->choice = DISCARD;
        window->close_tab(window->tab_bar()->currentIndex());
        QVERIFY(!window->customer_tab());
        QVERIFY(list_customers().size() == 1);
        QVERIFY(window->splitter()->sizes().value(1) > 0);
        window->open_screen(MainWindow::CUSTOMERS);
        QVERIFY(window->customer_tab());
        QVERIFY(window->customer_tab()->customer_panel()->field(QStringLiteral("name"))->text().isEmpty());
    }

    void browser_menu_fills_the_form_and_saves_reach_the_quote_panel()
    {
        auto window = make_window();
        QVERIFY(window);
        window->open_screen(MainWindow::CUSTOMERS);
        CustomerTabWidget *tab = window->customer_tab();
        QVERIFY(tab);
        BrowserView *browser = tab->browser();
        QCOMPARE(browser->field_menu().size(), customer_field_menu().size());

        const auto choose = [browser](const QString &selection, const QString &suffix) {
            QMenu menu;
            browser->populate_context_menu(&menu, ContextTarget{selection, false, {}});
            for (QAction *action : menu.actions()) {
                if (action->text().contains(suffix)) {
                    action->trigger();
                    return true;
                }
            }
            return false;
        };
        QVERIFY(choose(QStringLiteral(" やまだしょうじ "), QStringLiteral("をフリガナ欄へ")));
        QVERIFY(choose(QStringLiteral("山田商事"), QStringLiteral("を顧客名欄へ")));
        QVERIFY(choose(QStringLiteral("\n03-1111-2222\n"), QStringLiteral("を電話番号欄へ")));
        CustomerPanel *form = tab->customer_panel();
        QCOMPARE(form->field(QStringLiteral("furigana"))->text(), QStringLiteral("ヤマダショウジ"));
        QCOMPARE(form->field(QStringLiteral("name"))->text(), QStringLiteral("山田商事"));
        QCOMPARE(form->field(QStringLiteral("phone"))->text(), QStringLiteral("03-1111-2222"));
        // The quote panel's own fields are left alone.
        QVERIFY(window->quote_panel()->customer_combo()->currentText().isEmpty());

        form->save_button()->click();
        QVERIFY(m_prompts->warnings.isEmpty());
        QVERIFY(window->quote_panel()->customer_combo()->findText(QStringLiteral("山田商事")) >= 0);
        QCOMPARE(tab->list_panel()->list_widget()->count(), 1);

        m_prompts->set_answers({true});
        form->delete_button()->click();
        QCOMPARE(window->quote_panel()->customer_combo()->findText(QStringLiteral("山田商事")), -1);
        QCOMPARE(tab->list_panel()->list_widget()->count(), 0);
    }

    // 「まとめて請求書を作成」 on the customer form hands that customer to the billing controller: its
    // dialog opens with the customer chosen and its own delivery notes of the closed month, and
    // creates the invoice for it. A form with unsaved changes is settled first; a new one has nothing
    // to bill.
    void combined_invoice_from_the_customer()
    {
        const std::int64_t yamada = create_customer(make_customer(QStringLiteral("山田商事")));
        const std::int64_t suzuki = create_customer(make_customer(QStringLiteral("鈴木工務店")));
        create_customer(make_customer(QStringLiteral("佐藤商店")));
        const BillingPeriod month = proposed_period(ClosingRule{}, QDate::currentDate());
        const std::int64_t first =
            make_delivery_note(QStringLiteral("鈴木工務店"), suzuki, month.from.addDays(2), 10000);
        const std::int64_t second = make_delivery_note(QStringLiteral("鈴木工務店"), suzuki, month.to, 5000);
        make_delivery_note(QStringLiteral("山田商事"), yamada, month.from.addDays(3), 7000);
        // Outside the month: not offered.
        make_delivery_note(QStringLiteral("鈴木工務店"), suzuki, month.to.addDays(1), 3000);

        auto window = make_window();
        QVERIFY(window);
        window->open_screen(MainWindow::CUSTOMERS);
        CustomerPanel *form = window->customer_tab()->customer_panel();
        QVERIFY(!form->combined_invoice_button()->isEnabled());

        struct Seen
        {
            qlonglong customer = 0;
            QString customer_name;
            QStringList numbers;
        };
        QList<Seen> seen;
        bool create = false;
        window->billing_actions()->set_dialog_runner([&](CombinedInvoiceDialog &dialog) {
            Seen s;
            s.customer = dialog.customer_combo()->currentData().toLongLong();
            s.customer_name = dialog.customer_combo()->currentText();
            for (int row = 0; row < dialog.note_table()->rowCount(); ++row)
                s.numbers << dialog.note_table()->item(row, 1)->text();
            seen << s;
            if (!create)
                return int(QDialog::Rejected);
            dialog.create_button()->click();
            return dialog.result();
        });

        form->load_customer(suzuki);
        QVERIFY(form->combined_invoice_button()->isEnabled());
        form->combined_invoice_button()->click();
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].customer, qlonglong(suzuki));
        QCOMPARE(seen[0].customer_name, QStringLiteral("鈴木工務店"));
        const QStringList numbers = {
            *quote_number_text(get_quote(first)->issued_at.value_or(QString()), first),
            *quote_number_text(get_quote(second)->issued_at.value_or(QString()), second)};
        QCOMPARE(seen[0].numbers, numbers);

        // A renamed customer not yet saved: キャンセル of the question opens nothing; 保存 stores
        // the name first, and the dialog shows the customer as stored.
        form->field(QStringLiteral("name"))->setText(QStringLiteral("鈴木工務店株式会社"));
        m_prompts->choice = CANCEL;
        form->combined_invoice_button()->click();
        QCOMPARE(seen.size(), 1);
        m_prompts->choice = SAVE;
        create = true;
        form->combined_invoice_button()->click();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[1].customer, qlonglong(suzuki));
        QCOMPARE(seen[1].customer_name, QStringLiteral("鈴木工務店株式会社"));

        // The invoice is the customer's and bills exactly its two notes of the month.
        SQLite::Database db = get_connection();
        const auto billed = billed_by(db, first);
        QVERIFY(billed);
        QCOMPARE(billed_by(db, second), billed);
        QCOMPARE(notes_of_invoice(db, billed->first), (std::vector<std::int64_t>{first, second}));
        const std::optional<Quote> invoice = get_quote(db, billed->first);
        QCOMPARE(invoice->customer_id, std::optional<std::int64_t>(suzuki));
        QCOMPARE(invoice->customer_name, QStringLiteral("鈴木工務店株式会社"));
        QCOMPARE(m_prompts->infos.last().title, QStringLiteral("まとめて請求"));

        form->clear_form();
        QVERIFY(!form->combined_invoice_button()->isEnabled());
    }
};

QTEST_MAIN(TestCustomerTab)
#include "tst_customer_tab.moc"
