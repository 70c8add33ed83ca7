// The input widgets and the quote header dialog: the wheel never changes a field, a shown 0 is
// replaced by the first digit, editable combo boxes open on double click and complete on any part
// of a name; the header dialog's registration box and its "次へ" checks.
#include "db/database.h"
#include "maintenance/backup_dialog.h"
#include "masters/company_info_form.h"
#include "masters/customer_csv.h"
#include "masters/customer_panel.h"
#include "masters/setup_wizard.h"
#include "purchases/inventory_manual_match_dialog.h"
#include "purchases/invoice_number_dialog.h"
#include "quotes/delivery_date_dialog.h"
#include "quotes/quote_header_dialog.h"
#include "quotes/quote_panel.h"
#include "shell/error_report.h"
#include "shell/toolbar_item.h"
#include "testutil.h"
#include "widgets/widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/QtTest>
#include <memory>

using namespace orvane;

namespace {

// Counts how often the list is opened, to tell "opened once" from "opened twice".
class CountingCombo : public NoWheelComboBox
{
public:
    using NoWheelComboBox::NoWheelComboBox;
    void showPopup() override
    {
        ++opened;
        NoWheelComboBox::showPopup();
    }
    int opened = 0;
};

// A wheel turn as the window system delivers it: only such events travel on to the parents.
void send_wheel(QWidget *target, int delta_y)
{
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta_y), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(target, &event);
}

// What a real double click delivers: press, release, the double-click press, release.
void double_click(QWidget *target)
{
    QTest::mousePress(target, Qt::LeftButton);
    QTest::mouseRelease(target, Qt::LeftButton);
    QTest::mouseDClick(target, Qt::LeftButton);
    QTest::mouseRelease(target, Qt::LeftButton);
}

void focus_by_click(QWidget *widget)
{
    QFocusEvent focus_in(QEvent::FocusIn, Qt::MouseFocusReason);
    widget->setFocus(Qt::MouseFocusReason);
    if (!widget->hasFocus())
        QApplication::sendEvent(widget, &focus_in);
}

// Types text key by key; unlike QTest::keyClicks it also takes characters beyond Latin-1.
void type_text(QWidget *target, const QString &text)
{
    for (const QChar ch : text) {
        const int key = ch.isDigit() ? Qt::Key_0 + ch.digitValue() : ch.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(target, &release);
    }
}

Customer customer_named(const QString &name)
{
    Customer c;
    c.name = name;
    return c;
}

} // namespace

// Markup as it may come from a file name, a shop page, the companion ledger or a message.
const QString MARKUP = QStringLiteral("<img src=\"x\"><b>太字<i>斜体");

// The labels under root that would read their text as markup: every label of the application is
// plain text, except those made by fixed_markup_label, whose markup is the program's own.
QStringList markup_labels(const QWidget *root)
{
    QStringList found;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (label->textFormat() != Qt::PlainText && !label->property(RICH_LABEL_PROPERTY).toBool())
            found << QStringLiteral("%1 '%2'").arg(label->objectName(), label->text().left(60));
        if (label->property(RICH_LABEL_PROPERTY).toBool() && label->text().contains(MARKUP))
            found << QStringLiteral("unescaped: ") + label->text().left(60);
    }
    return found;
}

class TestWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every window and dialog that shows outside text, each given markup where it takes text in:
    // none of their labels may take it for formatting.
    void labels_show_outside_text_as_it_is()
    {
        std::vector<std::unique_ptr<QWidget>> shown;
        const QString csv_name = QStringLiteral("顧客") + MARKUP + QStringLiteral(".csv");
        shown.push_back(std::make_unique<CustomerImportWizard>(
            csv_name, CsvTable{{QStringLiteral("会社名"), QStringLiteral("電話")}, {MARKUP, MARKUP}},
            standard_prompts()));
        shown.push_back(std::make_unique<InvoiceNumberDialog>(
            MARKUP, QString(), QString(), [](const QString &) {}, MARKUP));
        Purchase purchase;
        purchase.item_name = MARKUP;
        purchase.supplier_name = MARKUP;
        purchase.purchase_date = QStringLiteral("2026-01-05");
        SalesLine line;
        line.customer_name = MARKUP;
        line.project_name = MARKUP;
        line.product_name = MARKUP;
        shown.push_back(std::make_unique<ManualMatchDialog>(purchase, std::vector<SalesLine>{line}));
        auto panel = std::make_unique<QuotePanel>();
        KeptDraft draft;
        draft.customer_name = MARKUP;
        draft.project_name = MARKUP;
        draft.form.name = MARKUP;
        draft.form.source_url = QStringLiteral("https://shop.example/") + MARKUP;
        LineItem item;
        item.product_name = MARKUP;
        item.shop_name = MARKUP;
        item.product_detail = MARKUP;
        draft.items.push_back(item);
        panel->restore_kept_draft(draft);
        shown.push_back(std::move(panel));
        shown.push_back(std::make_unique<QuoteHeaderDialog>(MARKUP, MARKUP));
        shown.push_back(std::make_unique<DeliveryDateDialog>());
        shown.push_back(std::make_unique<SetupWizard>());
        shown.push_back(std::make_unique<CompanyInfoFormWidget>());
        shown.push_back(std::make_unique<CustomerPanel>());
        shown.push_back(std::make_unique<BackupDialog>());
        shown.push_back(std::make_unique<error_report::ErrorDialog>(MARKUP, MARKUP, MARKUP));
        shown.push_back(std::make_unique<ToolbarItem>(MARKUP, MARKUP));
        for (const auto &w : shown) {
            w->show();
            const QStringList found = markup_labels(w.get());
            QVERIFY2(found.isEmpty(), qPrintable(QString::fromLatin1(w->metaObject()->className()) +
                                                 QStringLiteral(": ") + found.join(QStringLiteral("; "))));
        }
        // The file name reads as it is.
        bool file_label = false;
        for (const QLabel *label : shown.front()->findChildren<QLabel *>())
            file_label = file_label || label->text().startsWith(QStringLiteral("ファイル: ") + csv_name);
        QVERIFY(file_label);
    }

    void initTestCase()
    {
        init_db();
        for (const char *name : {"山田商事", "商事センター", "田中電器", "ABC Trading"})
            create_customer(customer_named(QString::fromUtf8(name)));
    }

    void clear_zero_on_first_key_data()
    {
        QTest::addColumn<bool>("double_box");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("initial");
        QTest::addColumn<int>("first_key"); // a key pressed before the text, 0 for none
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected_text");

        for (const bool d : {false, true}) {
            const char *kind = d ? "double: " : "int: ";
            auto row = [&](const char *name) -> QTestData & {
                return QTest::newRow((QByteArray(kind) + name).constData());
            };
            row("0 then 5 replaces the 0") << d << 0 << 0 << 0 << QStringLiteral("5") << QStringLiteral("5");
            row("0 then 5, 0 gives 50") << d << 0 << 0 << 0 << QStringLiteral("50") << QStringLiteral("50");
            row("non-zero value is edited normally")
                << d << 0 << 7 << 0 << QStringLiteral("5") << QStringLiteral("75");
            row("a letter first keeps the 0, later digits append")
                << d << 0 << 0 << int(Qt::Key_A) << QStringLiteral("5") << QStringLiteral("05");
            row("minus empties first where negatives are allowed")
                << d << -100 << 0 << 0 << QStringLiteral("-") << QStringLiteral("-");
        }
        // A full-width digit from the input method counts as a digit: it drops the 0 and stays.
        QTest::newRow("int: full-width digit drops the 0")
            << false << 0 << 0 << 0 << QStringLiteral("５") << QStringLiteral("５");
        QTest::newRow("int: minus empties, then is refused without negatives")
            << false << 0 << 0 << 0 << QStringLiteral("-") << QString();
    }

    // The boxes read amounts as people type them (the reading itself is tested in the core).
    void typed_amounts_data()
    {
        QTest::addColumn<bool>("double_box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown"); // after the focus has left
        QTest::newRow("double: thousands") << true << "3,000" << 3000.0 << "3,000";
        QTest::newRow("double: full width") << true << "３０００" << 3000.0 << "3,000";
        QTest::newRow("double: yen sign and 円") << true << "¥1,500円" << 1500.0 << "1,500";
        QTest::newRow("double: letters are not typed") << true << "12abc" << 12.0 << "12";
        QTest::newRow("double: past the largest is not typed")
            << true << "10000000" << 1000000.0 << "1,000,000";
        QTest::newRow("int: full-width count") << false << "１２" << 12.0 << "12";
        QTest::newRow("int: a count takes no yen") << false << "¥12" << 12.0 << "12";
    }
    void typed_amounts()
    {
        QFETCH(bool, double_box);
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(QString, shown);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *other = new QLineEdit(&window);
        layout->addWidget(other);
        QAbstractSpinBox *box = nullptr;
        NoScrollDoubleSpinBox *amount = nullptr;
        NoScrollSpinBox *count = nullptr;
        if (double_box) {
            box = amount = new NoScrollDoubleSpinBox(&window);
            amount->setDecimals(0);
            amount->setRange(0, 1'000'000);
            amount->setGroupSeparatorShown(true);
        } else {
            box = count = new NoScrollSpinBox(&window);
            count->setRange(0, 1000);
        }
        layout->addWidget(box);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        focus_by_click(box);
        box->findChild<QLineEdit *>()->selectAll();
        type_text(box, typed);
        other->setFocus();
        QTRY_VERIFY(!box->hasFocus());
        QCOMPARE(double_box ? amount->value() : double(count->value()), value);
        QCOMPARE(box->text(), shown);
    }

    void clear_zero_on_first_key()
    {
        QFETCH(bool, double_box);
        QFETCH(int, minimum);
        QFETCH(int, initial);
        QFETCH(int, first_key);
        QFETCH(QString, typed);
        QFETCH(QString, expected_text);

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        QAbstractSpinBox *box = nullptr;
        if (double_box) {
            auto *spin = new NoScrollDoubleSpinBox(&window);
            spin->setDecimals(0);
            spin->setRange(minimum, 1000);
            spin->setValue(initial);
            box = spin;
        } else {
            auto *spin = new NoScrollSpinBox(&window);
            spin->setRange(minimum, 1000);
            spin->setValue(initial);
            box = spin;
        }
        layout->addWidget(box);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        focus_by_click(box);
        // A click puts no selection over the text: only the widget itself can drop the 0.
        box->findChild<QLineEdit *>()->deselect();
        box->findChild<QLineEdit *>()->end(false);

        if (first_key)
            QTest::keyClick(box, Qt::Key(first_key));
        type_text(box, typed);
        QCOMPARE(box->text(), expected_text);
    }

    void up_key_first_steps_without_clearing()
    {
        NoScrollSpinBox spin;
        spin.setRange(0, 100);
        spin.show();
        QVERIFY(QTest::qWaitForWindowExposed(&spin));
        focus_by_click(&spin);
        QTest::keyClick(&spin, Qt::Key_Up);
        QCOMPARE(spin.value(), 1);
    }

    void wheel_never_changes_a_field_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"spin", "double", "date", "combo", "narrow combo"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }

    void wheel_never_changes_a_field()
    {
        QFETCH(QString, kind);
        QScrollArea area;
        area.resize(300, 200);
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        QWidget *field = nullptr;
        std::function<QString()> value;
        if (kind == QStringLiteral("spin")) {
            auto *w = new NoScrollSpinBox(content);
            w->setRange(0, 100);
            w->setValue(50);
            field = w;
            value = [w] { return QString::number(w->value()); };
        } else if (kind == QStringLiteral("double")) {
            auto *w = new NoScrollDoubleSpinBox(content);
            w->setRange(0, 100);
            w->setValue(50);
            field = w;
            value = [w] { return QString::number(w->value()); };
        } else if (kind == QStringLiteral("date")) {
            auto *w = new NoScrollDateEdit(content);
            w->setDate(QDate(2024, 5, 1));
            field = w;
            value = [w] { return w->date().toString(Qt::ISODate); };
        } else {
            QComboBox *w = kind == QStringLiteral("combo")
                               ? static_cast<QComboBox *>(new NoWheelComboBox(content))
                               : new NoScrollComboBox(content);
            w->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
            w->setCurrentIndex(1);
            field = w;
            value = [w] { return QString::number(w->currentIndex()); };
        }
        layout->addWidget(field);
        layout->addSpacing(2000);
        area.setWidget(content);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        QCOMPARE(field->focusPolicy(), Qt::StrongFocus);
        field->setFocus();

        const QString before = value();
        QScrollBar *bar = area.verticalScrollBar();
        QCOMPARE(bar->value(), 0);
        for (const int delta : {-120, 120, -120, -120})
            send_wheel(field, delta);
        QCOMPARE(value(), before);
        QVERIFY2(bar->value() > 0, "the wheel went on to the scroll area");
    }

    void narrow_combo_keeps_layout_width_and_opens_wide()
    {
        QWidget window;
        window.setFixedWidth(160);
        auto *layout = new QVBoxLayout(&window);
        auto *combo = new NoScrollComboBox(&window);
        const QString long_entry = QStringLiteral("とても長い在庫の商品名 残り3個 ○○ストア 2024-05-01 ") +
                                   QString(40, QLatin1Char('x'));
        combo->addItems({QStringLiteral("短い"), long_entry});
        layout->addWidget(combo);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(combo->width() <= 160);

        combo->showPopup();
        QVERIFY(QTest::qWaitFor([&] { return combo->view()->isVisible(); }, 2000));
        QVERIFY2(combo->view()->width() >= combo->view()->fontMetrics().horizontalAdvance(long_entry),
                 "the open list shows the longest entry whole");
        QVERIFY(combo->width() <= 160);
        combo->hidePopup();
    }

    void popup_on_double_click()
    {
        CountingCombo combo;
        combo.setEditable(true);
        combo.addItems({QStringLiteral("山田商事"), QStringLiteral("田中電器")});
        enable_popup_on_dblclick(&combo);
        enable_popup_on_dblclick(&combo); // a second call must not add a second opener
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));

        QTest::mouseClick(combo.lineEdit(), Qt::LeftButton);
        QCOMPARE(combo.opened, 0);

        double_click(combo.lineEdit());
        QCOMPARE(combo.opened, 1);
        QVERIFY(QTest::qWaitFor([&] { return combo.view()->isVisible(); }, 2000));

        double_click(combo.lineEdit());
        QCOMPARE(combo.opened, 1);
        combo.hidePopup();
    }

    void popup_helpers_ignore_plain_combo()
    {
        QComboBox combo; // not editable: no line edit, no completer
        combo.addItem(QStringLiteral("a"));
        enable_popup_on_dblclick(&combo);
        enable_fuzzy_completion(&combo);
        QVERIFY(!combo.lineEdit());
        QVERIFY(!combo.completer());
    }

    void fuzzy_completion_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("inside the name")
            << QStringLiteral("商事")
            << QStringList{QStringLiteral("山田商事"), QStringLiteral("商事センター")};
        QTest::newRow("end of a name") << QStringLiteral("電器") << QStringList{QStringLiteral("田中電器")};
        QTest::newRow("latin, any case")
            << QStringLiteral("abc t") << QStringList{QStringLiteral("ABC Trading")};
    }

    void fuzzy_completion()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, offered);
        NoWheelComboBox combo;
        combo.setEditable(true);
        combo.setInsertPolicy(QComboBox::NoInsert);
        for (const Customer &c : list_customers())
            combo.addItem(c.name);
        enable_fuzzy_completion(&combo);
        combo.setCurrentIndex(-1);
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        combo.lineEdit()->setFocus();
        type_text(combo.lineEdit(), typed);

        QCompleter *completer = combo.completer();
        QStringList got;
        for (int i = 0; completer->setCurrentRow(i); ++i)
            got << completer->currentCompletion();
        got.sort();
        offered.sort();
        QCOMPARE(got, offered);
        completer->popup()->hide();
    }

    void header_dialog_registration_box()
    {
        QuoteHeaderDialog dialog(QStringLiteral("   "), QStringLiteral("サーバー更新"));
        QCheckBox *check = dialog.register_check();
        QVERIFY(!check->isEnabled());

        QLineEdit *edit = dialog.customer_combo()->lineEdit();
        edit->setText(QStringLiteral("新しい会社"));
        QVERIFY(check->isEnabled());
        check->setChecked(true);

        edit->setText(QStringLiteral("山田商事"));
        QVERIFY(!check->isEnabled());
        QVERIFY(!check->isChecked());

        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, QStringLiteral("X"));
        QCOMPARE(dialog.customer_combo()->currentText(), QStringLiteral("山田商事X"));
        QVERIFY(check->isEnabled());
        QVERIFY(!check->isChecked());
    }

    void header_dialog_next_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("focus"); // "customer", "project" or "" for accepted
        QTest::newRow("blank customer")
            << QStringLiteral("  ") << QStringLiteral("件名") << QStringLiteral("customer");
        QTest::newRow("blank subject")
            << QStringLiteral("山田商事") << QStringLiteral(" ") << QStringLiteral("project");
        QTest::newRow("both filled") << QStringLiteral(" 山田商事 ") << QStringLiteral(" 件名 ") << QString();
    }

    void header_dialog_next()
    {
        QFETCH(QString, customer);
        QFETCH(QString, project);
        QFETCH(QString, focus);
        QuoteHeaderDialog dialog(customer, project);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("宛先・件名の入力"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        QPushButton *next = nullptr;
        for (QPushButton *b : dialog.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("次へ"))
                next = b;
        QVERIFY(next);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        next->click();
        if (focus.isEmpty()) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(!dialog.isVisible());
        } else {
            QVERIFY(dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QWidget *expected = focus == QStringLiteral("customer")
                                    ? static_cast<QWidget *>(dialog.customer_combo())
                                    : dialog.project_edit();
            QWidget *has = QApplication::focusWidget();
            QVERIFY2(has == expected || (has && expected->isAncestorOf(has)),
                     "focus goes to the empty field");
        }
        dialog.close();
    }

    void header_dialog_values_and_clear()
    {
        QuoteHeaderDialog dialog(QStringLiteral(" 新規株式会社 "), QStringLiteral(" PC入替 "));
        QVERIFY(dialog.register_check()->isEnabled());
        dialog.register_check()->setChecked(true);
        const QuoteHeaderValues values = dialog.get_values();
        QCOMPARE(values.customer_name, QStringLiteral("新規株式会社"));
        QCOMPARE(values.project_name, QStringLiteral("PC入替"));
        QVERIFY(values.register_customer);

        // The customer list holds every stored customer, in the order of the store.
        QCOMPARE(dialog.customer_combo()->count(), 4);
        QCOMPARE(dialog.customer_combo()->itemText(0), QStringLiteral("ABC Trading"));

        QPushButton *clear = nullptr;
        for (QPushButton *b : dialog.findChildren<QPushButton *>())
            if (b->toolTip() == QStringLiteral("宛先をクリア"))
                clear = b;
        QVERIFY(clear);
        clear->click();
        QCOMPARE(dialog.customer_combo()->currentText(), QString());
        QVERIFY(!dialog.register_check()->isEnabled());
        QVERIFY(!dialog.register_check()->isChecked());
    }
};

int main(int argc, char **argv)
{
    orvane::test::Sandbox sandbox;
    QApplication app(argc, argv);
    TestWidgets test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_widgets.moc"
