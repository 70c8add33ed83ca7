// The quote panel test's class and the helpers its parts drive the panel with: answering its modal
// dialogs, finding a line row's buttons and labels, lines and customers to start from, typing as the
// user would.
#pragma once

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
#include <QTextDocumentFragment>
#include <QtTest/QtTest>
#include <functional>
#include <memory>

namespace orvane::test {

// Answers the next modal dialog of type T as soon as it is shown.
template <typename T> inline void answer_next_modal(std::function<void(T *)> answer)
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
inline QPushButton *clear_button(QuotePanel &panel)
{
    for (QPushButton *b : panel.findChildren<QPushButton *>())
        if (b->toolTip() == QStringLiteral("商品情報をクリア"))
            return b;
    return nullptr;
}

inline QPushButton *row_button(QuotePanel &panel, int row, const QString &text)
{
    QWidget *row_widget = panel.items_list()->itemWidget(panel.items_list()->item(row));
    for (QPushButton *b : row_widget->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

inline QString row_label(QuotePanel &panel, int row, const char *object_name)
{
    QWidget *row_widget = panel.items_list()->itemWidget(panel.items_list()->item(row));
    return row_widget->findChild<QLabel *>(QString::fromLatin1(object_name))->text();
}

inline LineItem line(const QString &name, double sale, std::int64_t quantity = 1)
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

inline QString set_mode(QuotePanel &panel, const QString &mode)
{
    panel.round_mode_combo()->setCurrentIndex(panel.round_mode_combo()->findData(mode));
    return mode;
}

inline Customer customer(const QString &name, const QString &honorific = QStringLiteral("御中"))
{
    Customer c;
    c.name = name;
    c.default_honorific = honorific;
    return c;
}

inline std::optional<std::int64_t> customer_id_of(const QString &name)
{
    for (const Customer &c : list_customers())
        if (c.name == name)
            return c.id;
    return std::nullopt;
}

// Types text as the user would: ASCII by key, anything else (full-width digits, the yen sign) as
// the input method commits it.
inline void type_text(QWidget *target, const QString &text)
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

} // namespace orvane::test

using namespace orvane;
using namespace orvane::test;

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
    void initTestCase();
    void initial_state();
    void default_margin_from_settings_data();
    void default_margin_from_settings();
    void recalculation_data();
    void recalculation();
    void typed_sale_price_data();
    void typed_sale_price();
    void typed_price_belongs_to_its_line();
    void pricing_choice_after_typed_price_data();
    void pricing_choice_after_typed_price();
    void capture_text_fields();
    void capture_price_without_choice_data();
    void capture_price_without_choice();
    void capture_price_with_choice_data();
    void capture_price_with_choice();
    void add_requires_a_name();
    void add_builds_record_and_keeps_pricing_choice();
    void edit_row_loads_stored_price_and_replaces_it();
    void delete_rows_around_the_edited_one();
    void set_items_ends_editing_only_when_editing();
    void stock_line_checks_remaining_quantity();
    void stored_stock_line_keeps_its_own_reservation_data();
    void stored_stock_line_keeps_its_own_reservation();
    void deadline_modes();
    void set_deadline_data();
    void set_deadline();
    void set_header_data();
    void set_header();
    void customer_field();
    void finish_with_empty_subject_asks_and_cancel_changes_nothing();
    void finish_through_header_dialog_registers_customer();
    void finish_registers_free_name_with_chosen_honorific();
    void typed_cost_data();
    void typed_cost();
    void margin_takes_a_rate();
    void kept_draft_restores_every_field_and_line();
    void saved_or_cleared_draft_leaves_nothing();
    void damaged_draft_file_is_ignored_data();
    void damaged_draft_file_is_ignored();
    void item_row_fits_default_width_data();
    void item_row_fits_default_width();
};
