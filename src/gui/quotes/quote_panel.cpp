#include "quotes/quote_panel.h"

#include "config/config.h"
#include "db/database.h"
#include "widgets/dialogs.h"
#include "money/money.h"
#include "quotes/price_choice_dialog.h"
#include "quotes/quote_header_dialog.h"
#include "quotes/quote_panel_parts.h"
#include "widgets/widgets.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace orvane {

namespace {

using namespace quote_panel_parts;

QString source_label_text(const QString &url)
{
    if (url.isEmpty())
        return NO_SOURCE_TEXT;
    const QString shown =
        url.size() > SOURCE_LABEL_MAX_CHARS ? url.left(SOURCE_LABEL_MAX_CHARS) + QStringLiteral("…") : url;
    return QStringLiteral("仕入先URL: ") + shown;
}

double line_amount(const LineItem &item)
{
    return item.sale_price * static_cast<double>(item.quantity);
}

} // namespace

QuotePanel::QuotePanel(QWidget *parent, PromptsPtr prompts)
    : QWidget(parent)
    , m_prompts(prompts ? std::move(prompts) : standard_prompts())
{
    setObjectName(QStringLiteral("QuotePanel"));
    setMinimumWidth(config::RIGHT_PANE_MIN_WIDTH);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(12, 12, 12, 12);
    content_layout->setSpacing(10);
    content_layout->addWidget(build_header_card());
    content_layout->addWidget(build_product_card());
    content_layout->addWidget(build_items_card());
    content_layout->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // Outside the scroll area, so that it is never scrolled away.
    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("previewFooter"));
    auto *footer_layout = new QHBoxLayout(footer);
    footer_layout->setContentsMargins(12, 8, 12, 12);
    m_finish_btn =
        make_button(QStringLiteral("見積書を仕上げる"), QStringLiteral("primaryBtn"), QSize(), footer);
    footer_layout->addWidget(m_finish_btn);
    outer->addWidget(footer);
    connect(m_finish_btn, &QPushButton::clicked, this, &QuotePanel::finish);

    refresh_customers();
    update_register_check();
    sync_deadline();
    refresh_document_type_labels();
    recalculate();
    update_total();

    m_keep_timer = new QTimer(this);
    m_keep_timer->setSingleShot(true);
    m_keep_timer->setInterval(KEEP_DELAY_MS);
    connect(m_keep_timer, &QTimer::timeout, this, &QuotePanel::keep_draft_now);
    // Any edit of the draft; the line list reports through update_total.
    connect(m_customer_combo, &QComboBox::editTextChanged, this, &QuotePanel::schedule_keep);
    connect(m_honorific_combo, &QComboBox::currentIndexChanged, this, &QuotePanel::schedule_keep);
    connect(m_register_check, &QCheckBox::toggled, this, &QuotePanel::schedule_keep);
    connect(m_project_edit, &QLineEdit::textChanged, this, &QuotePanel::schedule_keep);
    connect(m_notes_edit, &QPlainTextEdit::textChanged, this, &QuotePanel::schedule_keep);
    connect(m_date_edit, &QDateEdit::dateChanged, this, &QuotePanel::schedule_keep);
    connect(m_deadline_edit, &QDateEdit::dateChanged, this, &QuotePanel::schedule_keep);
    for (QLineEdit *edit : {m_name_edit, m_shop_edit, m_unit_edit})
        connect(edit, &QLineEdit::textChanged, this, &QuotePanel::schedule_keep);
    connect(m_detail_edit, &QPlainTextEdit::textChanged, this, &QuotePanel::schedule_keep);
    for (NoScrollDoubleSpinBox *spin : {m_cost_spin, m_margin_spin, m_sale_spin})
        connect(spin, &QDoubleSpinBox::valueChanged, this, &QuotePanel::schedule_keep);
    for (NoScrollSpinBox *spin : {m_quantity_spin, m_round_unit_spin})
        connect(spin, &QSpinBox::valueChanged, this, &QuotePanel::schedule_keep);
    connect(m_round_mode_combo, &QComboBox::currentIndexChanged, this, &QuotePanel::schedule_keep);
    connect(m_tax_included_check, &QCheckBox::toggled, this, &QuotePanel::schedule_keep);
    // A margin or rounding the user sets by hand is their own choice from then on, also for the
    // next product (the typed-price rule and the loading of a line change them with signals held).
    connect(m_margin_spin, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        if (m_choice_before_line)
            m_choice_before_line->margin_rate = value;
    });
    connect(m_round_unit_spin, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_choice_before_line)
            m_choice_before_line->round_unit = value;
    });
    connect(m_round_mode_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_choice_before_line)
            m_choice_before_line->round_mode_index = index;
    });
}

double QuotePanel::default_margin_rate()
{
    bool ok = false;
    const double value = get_settings().value(QStringLiteral("default_margin_rate")).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : FALLBACK_MARGIN_RATE;
}

// ---- pricing -------------------------------------------------------------------------------

void QuotePanel::recalculate()
{
    const double sale =
        calc_sale_price(m_cost_spin->value(), m_margin_spin->value(), m_round_unit_spin->value(),
                        m_round_mode_combo->currentData().toString());
    m_sale_price_syncing = true;
    m_sale_spin->setValue(sale);
    m_sale_price_syncing = false;
    m_sale_price_typed = false;
    update_subtotal();
    update_formula(m_sale_spin->value());
}

QuotePanel::PricingChoice QuotePanel::current_pricing_choice() const
{
    return PricingChoice{m_margin_spin->value(), m_round_unit_spin->value(),
                         m_round_mode_combo->currentIndex()};
}

void QuotePanel::restore_pricing_choice()
{
    if (!m_choice_before_line)
        return;
    const PricingChoice choice = *m_choice_before_line;
    m_choice_before_line.reset();
    {
        const QSignalBlocker margin_blocker(m_margin_spin);
        const QSignalBlocker unit_blocker(m_round_unit_spin);
        const QSignalBlocker mode_blocker(m_round_mode_combo);
        m_margin_spin->setValue(choice.margin_rate);
        m_round_unit_spin->setValue(choice.round_unit);
        m_round_mode_combo->setCurrentIndex(choice.round_mode_index);
    }
}

void QuotePanel::on_sale_price_edited()
{
    const double cost = m_cost_spin->value();
    const double sale = m_sale_spin->value();
    const double margin = cost > 0 ? (sale - cost) / cost * 100 : 0;
    if (!m_choice_before_line)
        m_choice_before_line = current_pricing_choice();
    m_sale_price_typed = true;
    {
        // The typed price stands: neither the margin nor the mode may round it away again.
        const QSignalBlocker margin_blocker(m_margin_spin);
        const QSignalBlocker mode_blocker(m_round_mode_combo);
        m_margin_spin->setValue(margin);
        m_round_mode_combo->setCurrentIndex(m_round_mode_combo->findData(QStringLiteral("none")));
    }
    update_subtotal();
    update_formula(sale);
}

void QuotePanel::update_subtotal()
{
    const double subtotal = m_sale_spin->value() * m_quantity_spin->value();
    m_subtotal_label->setText(QStringLiteral("小計: %1円").arg(format_yen(subtotal)));
}

void QuotePanel::update_formula(double sale_price)
{
    const double cost = m_cost_spin->value();
    const double margin = m_margin_spin->value();
    QString text =
        QStringLiteral("原価 %1円 ＋ 原価の%2%を上乗せ ＝ %3円")
            .arg(format_yen(cost), QString::number(margin, 'g', 6), format_yen(cost * (1 + margin / 100)));
    const QString mode = m_round_mode_combo->currentData().toString();
    if (m_sale_price_typed) {
        // The price was not calculated: the margin shown is read back from it.
        text = QStringLiteral("売価 %1円を手入力（原価 %2円、上乗せ率 %3%）")
                   .arg(format_yen(sale_price), format_yen(cost), QString::number(margin, 'g', 6));
    } else if (mode == QStringLiteral("none")) {
        text += QStringLiteral(" → 売価 %1円（丸めなし）").arg(format_yen(sale_price));
    } else {
        text += QStringLiteral(" → %1円単位で%2 → 売価 %3円")
                    .arg(format_yen(m_round_unit_spin->value()), round_mode_labels().value(mode),
                         format_yen(sale_price));
    }
    m_formula_label->setText(text);
}

// ---- capture ---------------------------------------------------------------------------------

void QuotePanel::set_source_url(const QString &url)
{
    m_current_source_url = url;
    m_source_label->setText(source_label_text(url));
}

void QuotePanel::set_field(const QString &field_name, const QString &text, const QString &source_url)
{
    if (!source_url.isEmpty())
        set_source_url(source_url);

    if (field_name == QStringLiteral("product_name")) {
        m_name_edit->setText(text.trimmed());
    } else if (field_name == QStringLiteral("price")) {
        const std::optional<double> price = pick_price_from_text(this, text);
        if (price && *price > 0) {
            // The field holds whole yen; a half goes up, as a shop would charge it.
            {
                const QSignalBlocker blocker(m_cost_spin);
                m_cost_spin->setValue(std::floor(*price + 0.5));
            }
            recalculate();
        }
    } else if (field_name == QStringLiteral("shop_name")) {
        m_shop_edit->setText(text.simplified());
    } else if (field_name == QStringLiteral("product_detail")) {
        const QString added = text.trimmed();
        if (!added.isEmpty()) {
            const QString existing = m_detail_edit->toPlainText().trimmed();
            m_detail_edit->setPlainText(existing.isEmpty() ? added : existing + QLatin1Char('\n') + added);
        }
    }
}

// ---- the line list -----------------------------------------------------------------------------

void QuotePanel::on_add_clicked()
{
    const QString name = m_name_edit->text().trimmed();
    if (name.isEmpty()) {
        m_prompts->warning(this, QStringLiteral("入力エラー"), QStringLiteral("商品名を入力してください。"));
        return;
    }
    // A field showing a half-typed number still holds the previous one: nothing is stored from it.
    for (const QString &error : {typed_amount_error(m_cost_spin, QStringLiteral("原価(円)")),
                                 typed_amount_error(m_quantity_spin, QStringLiteral("数量")),
                                 typed_amount_error(m_margin_spin, QStringLiteral("上乗せ率(%)")),
                                 typed_amount_error(m_round_unit_spin, QStringLiteral("丸め単位")),
                                 typed_amount_error(m_sale_spin, QStringLiteral("売価(円)"))}) {
        if (!error.isEmpty()) {
            m_prompts->warning(this, QStringLiteral("入力エラー"), error);
            return;
        }
    }
    const bool updating = m_editing_item_index && *m_editing_item_index < static_cast<int>(m_items.size());
    if (m_current_inventory_mirror_id) {
        // Read now: another quote may have used the stock since the line was picked. The line being
        // replaced may keep what it holds itself when the save replaces its record.
        const LineItem *replaced =
            updating ? &m_items[static_cast<std::size_t>(*m_editing_item_index)] : nullptr;
        const double available =
            stock_available_for_line(*m_current_inventory_mirror_id, replaced,
                                     records_replaced_by(m_current_quote_id, m_merged_quote_ids));
        if (m_quantity_spin->value() > available) {
            m_prompts->warning(this, STOCK_SHORTAGE_TITLE, stock_shortage_message(available));
            return;
        }
    }

    LineItem item;
    item.product_name = name;
    item.product_detail = m_detail_edit->toPlainText().trimmed();
    item.source_url = m_current_source_url;
    item.shop_name = m_shop_edit->text().trimmed();
    item.invoice_number = m_current_item_invoice_number;
    item.unit_price = m_cost_spin->value();
    item.quantity = m_quantity_spin->value();
    const QString unit = m_unit_edit->text().trimmed();
    item.unit = unit.isEmpty() ? DEFAULT_UNIT : unit;
    item.margin_rate = m_margin_spin->value();
    item.round_unit = m_round_unit_spin->value();
    item.round_mode = m_round_mode_combo->currentData().toString();
    item.sale_price = m_sale_spin->value();
    item.tax_included = m_tax_included_check->isChecked();
    item.tax_class = selected_tax_class();
    item.inventory_mirror_id = m_current_inventory_mirror_id;

    if (updating) {
        const int row = *m_editing_item_index;
        // A loaded record keeps what the form does not show (its id tells the stock check whose
        // reservation it holds).
        LineItem &stored = m_items[static_cast<std::size_t>(row)];
        item.id = stored.id;
        item.quote_id = stored.quote_id;
        item.fetched_at = stored.fetched_at;
        stored = item;
        QListWidgetItem *list_item = m_items_list->item(row);
        m_items_list->setItemWidget(list_item, make_row_widget(list_item, item));
        end_edit();
    } else {
        end_edit();
        add_item_row(item);
    }
    update_total();
    clear_product_form();
}

TaxClass QuotePanel::selected_tax_class() const
{
    return tax_class_from_int(m_tax_class_combo->currentData().toInt());
}

void QuotePanel::select_tax_class(TaxClass tax_class)
{
    const int index = m_tax_class_combo->findData(static_cast<int>(tax_class));
    m_tax_class_combo->setCurrentIndex(index < 0 ? 0 : index);
}

void QuotePanel::add_item_row(const LineItem &item)
{
    auto *list_item = new QListWidgetItem(m_items_list);
    m_items.push_back(item);
    m_items_list->setItemWidget(list_item, make_row_widget(list_item, item));
    update_total();
}

QWidget *QuotePanel::make_row_widget(QListWidgetItem *list_item, const LineItem &item)
{
    auto *row = new QWidget(m_items_list);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);

    auto *text_column = new QVBoxLayout;
    // Names and shops come from web pages: shown as they read, never taken for markup.
    // Shortened to the width left beside the amount and the buttons, which must stay whole.
    auto *name = new ElidedLabel(item.product_name, row);
    name->setObjectName(QStringLiteral("itemRowName"));
    name->setToolTip(item.product_name);
    QString detail_text = QStringLiteral("x") + QString::number(item.quantity);
    if (item.tax_included)
        detail_text += QStringLiteral("（税込）");
    if (item.tax_class == TaxClass::Reduced)
        detail_text += QStringLiteral("　※軽減税率");
    if (!item.product_detail.isEmpty())
        detail_text += QStringLiteral("　📋詳細あり");
    if (!item.shop_name.isEmpty())
        detail_text += QStringLiteral("　🏪") + item.shop_name;
    auto *detail = new ElidedLabel(detail_text, row);
    detail->setObjectName(QStringLiteral("itemRowDetail"));
    detail->setToolTip(detail_text);
    text_column->addWidget(name);
    text_column->addWidget(detail);
    layout->addLayout(text_column, 1);

    auto *amount = new QLabel(format_yen(line_amount(item)) + QStringLiteral("円"), row);
    amount->setObjectName(QStringLiteral("itemRowAmount"));
    amount->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(amount);
    auto *edit_btn = make_button(QStringLiteral("編集"), QStringLiteral("rowActionBtn"), QSize(), row);
    auto *delete_btn =
        make_button(QStringLiteral("削除"), QStringLiteral("rowActionBtnDanger"), QSize(), row);
    layout->addWidget(edit_btn);
    layout->addWidget(delete_btn);

    // The row is looked up when the button is pressed, so it is right after earlier deletions.
    connect(edit_btn, &QPushButton::clicked, this, [this, list_item] { begin_edit(row_of(list_item)); });
    connect(delete_btn, &QPushButton::clicked, this, [this, list_item] { delete_row(row_of(list_item)); });
    // As wide as the list, never wider: a row asking for its whole name would be cut on the right,
    // its buttons with it.
    list_item->setSizeHint(QSize(0, row->sizeHint().height()));
    return row;
}

int QuotePanel::row_of(const QListWidgetItem *item) const
{
    return item ? m_items_list->row(item) : -1;
}

void QuotePanel::begin_edit(int row)
{
    if (row < 0 || row >= static_cast<int>(m_items.size()))
        return;
    const LineItem item = m_items[static_cast<std::size_t>(row)];
    // The line's own margin and rounding are shown while it is edited, then the user's choice returns.
    const PricingChoice before = m_choice_before_line.value_or(current_pricing_choice());
    m_name_edit->setText(item.product_name);
    m_detail_edit->setPlainText(item.product_detail);
    set_source_url(item.source_url);
    m_cost_spin->setValue(item.unit_price);
    m_quantity_spin->setValue(static_cast<int>(item.quantity));
    m_unit_edit->setText(item.unit.isEmpty() ? DEFAULT_UNIT : item.unit);
    m_margin_spin->setValue(item.margin_rate);
    m_round_unit_spin->setValue(static_cast<int>(item.round_unit));
    const int mode_index =
        m_round_mode_combo->findData(item.round_mode.isEmpty() ? QStringLiteral("up") : item.round_mode);
    if (mode_index >= 0)
        m_round_mode_combo->setCurrentIndex(mode_index);
    m_tax_included_check->setChecked(item.tax_included);
    select_tax_class(item.tax_class);
    m_current_inventory_mirror_id = item.inventory_mirror_id;
    m_shop_edit->setText(item.shop_name);
    m_current_item_invoice_number = item.invoice_number;
    // Last, so that the stored price wins over what loading the other fields recalculated.
    m_sale_price_syncing = true;
    m_sale_spin->setValue(item.sale_price);
    m_sale_price_syncing = false;
    m_sale_price_typed = false;
    m_choice_before_line = before;
    update_subtotal();
    update_formula(m_sale_spin->value());

    m_editing_item_index = row;
    m_add_btn->setText(UPDATE_TEXT);
    m_cancel_edit_btn->show();
    m_edit_status_label->setText(
        QLatin1Char('"') + item.product_name +
        QStringLiteral("\" を編集中です。内容を変更して「変更を反映」を押してください。"));
    m_edit_status_label->show();
}

void QuotePanel::end_edit()
{
    m_editing_item_index.reset();
    m_add_btn->setText(ADD_TEXT);
    m_cancel_edit_btn->hide();
    m_edit_status_label->hide();
    m_edit_status_label->clear();
}

void QuotePanel::clear_product_form()
{
    m_name_edit->clear();
    m_detail_edit->clear();
    m_shop_edit->clear();
    m_cost_spin->setValue(0);
    m_quantity_spin->setValue(1);
    m_unit_edit->setText(DEFAULT_UNIT);
    m_tax_included_check->setChecked(false);
    select_tax_class(TaxClass::Standard);
    set_source_url({});
    m_current_inventory_mirror_id.reset();
    m_current_item_invoice_number.clear();
    // A typed price and the margin read back from it were for the line just done: the next product
    // starts from the user's own margin and rounding, and a sale price calculated from them.
    restore_pricing_choice();
    recalculate();
}

void QuotePanel::delete_row(int row)
{
    if (row < 0 || row >= static_cast<int>(m_items.size()))
        return;
    const QString name = m_items[static_cast<std::size_t>(row)].product_name;
    if (!m_prompts->ask_yes_no(this, QStringLiteral("削除確認"),
                               QLatin1Char('"') + name +
                                   QStringLiteral("\" をこの見積明細から削除しますか？")))
        return;
    // The list may have changed while the question was open.
    if (row >= static_cast<int>(m_items.size()) ||
        m_items[static_cast<std::size_t>(row)].product_name != name)
        return;

    delete m_items_list->takeItem(row);
    m_items.erase(m_items.begin() + row);
    if (m_editing_item_index) {
        if (*m_editing_item_index == row) {
            end_edit();
            clear_product_form();
        } else if (*m_editing_item_index > row) {
            m_editing_item_index = *m_editing_item_index - 1;
        }
    }
    update_total();
}

void QuotePanel::update_total()
{
    double total = 0;
    for (const LineItem &item : m_items)
        total += line_amount(item);
    m_total_label->setText(QStringLiteral("合計: %1円").arg(format_yen(total)));
    schedule_keep();
}

std::vector<LineItem> QuotePanel::get_items() const
{
    return m_items;
}

void QuotePanel::set_items(const std::vector<LineItem> &items)
{
    // The row being edited would no longer be the row the index names.
    if (m_editing_item_index) {
        end_edit();
        clear_product_form();
    }
    m_items_list->clear();
    m_items.clear();
    for (const LineItem &item : items)
        add_item_row(item);
    update_total();
}

void QuotePanel::clear_items()
{
    set_items({});
}

// ---- customer ----------------------------------------------------------------------------------

void QuotePanel::refresh_customers()
{
    const QString text = m_customer_combo->currentText();
    {
        const QSignalBlocker blocker(m_customer_combo);
        m_customer_combo->clear();
        for (const Customer &customer : list_customers())
            m_customer_combo->addItem(customer.name, QVariant::fromValue<qlonglong>(customer.id));
    }
    select_customer_by_name(text);
}

void QuotePanel::select_customer_by_name(const QString &name)
{
    const int index = m_customer_combo->findText(name, Qt::MatchExactly);
    if (index >= 0) {
        m_customer_combo->setCurrentIndex(index);
    } else {
        m_customer_combo->setCurrentIndex(-1);
        m_customer_combo->setEditText(name);
    }
    update_register_check();
}

void QuotePanel::on_customer_activated(int index)
{
    const QVariant data = m_customer_combo->itemData(index);
    if (!data.isValid())
        return;
    const std::optional<Customer> customer = get_customer(data.toLongLong());
    if (!customer)
        return;
    const QString honorific =
        customer->default_honorific.isEmpty() ? QStringLiteral("御中") : customer->default_honorific;
    const int honorific_index = m_honorific_combo->findText(honorific, Qt::MatchExactly);
    m_honorific_combo->setCurrentIndex(honorific_index >= 0 ? honorific_index : 0);
}

void QuotePanel::update_register_check()
{
    const QString name = m_customer_combo->currentText().trimmed();
    const bool is_new = !name.isEmpty() && m_customer_combo->findText(name, Qt::MatchExactly) < 0;
    m_register_check->setEnabled(is_new);
    if (!is_new)
        m_register_check->setChecked(false);
}

// ---- header and deadline -------------------------------------------------------------------------

QuoteHeader QuotePanel::get_header() const
{
    QuoteHeader header;
    header.customer_name = m_customer_combo->currentText().trimmed();
    header.project_name = m_project_edit->text().trimmed();
    // A name typed over a selected entry is a different customer: the entry's id goes with its text only.
    const int index = m_customer_combo->currentIndex();
    if (index >= 0 && m_customer_combo->itemText(index) == m_customer_combo->currentText()) {
        const QVariant data = m_customer_combo->itemData(index);
        if (data.isValid())
            header.customer_id = data.toLongLong();
    }
    header.notes = m_notes_edit->toPlainText().trimmed();
    header.date = m_date_edit->date().toString(Qt::ISODate) + QStringLiteral("T00:00:00");
    header.honorific = m_honorific_combo->currentText();
    return header;
}

void QuotePanel::set_header(const QString &customer_name, const QString &project_name, const QString &notes,
                            const QString &document_type, const QString &date_value, const QString &honorific)
{
    select_customer_by_name(customer_name);
    m_project_edit->setText(project_name);
    m_notes_edit->setPlainText(notes);
    set_document_type(document_type);

    QDate date;
    if (!date_value.isEmpty()) {
        const QDateTime parsed = QDateTime::fromString(date_value, Qt::ISODate);
        date = parsed.isValid() ? parsed.date() : QDate::fromString(date_value.left(10), Qt::ISODate);
    }
    if (!date.isValid())
        date = QDate::currentDate();

    m_deadline_manual = false;
    m_tax_rounding.reset();
    m_date_edit->setDate(date);
    sync_deadline();

    const int honorific_index = m_honorific_combo->findText(honorific, Qt::MatchExactly);
    m_honorific_combo->setCurrentIndex(honorific_index >= 0 ? honorific_index : 0);
}

void QuotePanel::set_document_type(const QString &document_type)
{
    m_document_type = document_type == DOCUMENT_TYPE_INVOICE ? DOCUMENT_TYPE_INVOICE : DOCUMENT_TYPE_QUOTE;
    refresh_document_type_labels();
}

void QuotePanel::refresh_document_type_labels()
{
    const bool invoice = m_document_type == DOCUMENT_TYPE_INVOICE;
    m_date_label->setText(invoice ? QStringLiteral("発行日") : QStringLiteral("見積日"));
    m_deadline_label->setText(invoice ? QStringLiteral("お支払期限") : QStringLiteral("有効期限"));
    m_finish_btn->setText(invoice ? QStringLiteral("請求書を仕上げる") : QStringLiteral("見積書を仕上げる"));
    update_deadline_hint();
}

void QuotePanel::set_tax_rounding(const QString &value)
{
    if (value.isEmpty())
        m_tax_rounding.reset();
    else
        m_tax_rounding = value;
    schedule_keep();
}

std::optional<SavedDraft> QuotePanel::save_draft()
{
    std::optional<SavedDraft> saved = m_saver ? m_saver() : std::nullopt;
    // What was saved is in the database now; the emptied panel leaves nothing behind.
    if (saved)
        keep_draft_now();
    return saved;
}

void QuotePanel::set_last_saved(std::optional<std::int64_t> quote_id, std::optional<QString> created_at,
                                std::optional<QString> issued_at)
{
    m_last_saved_quote_id = quote_id;
    m_last_saved_created_at = std::move(created_at);
    m_last_saved_issued_at = std::move(issued_at);
}

std::optional<QString> QuotePanel::get_deadline() const
{
    if (!m_deadline_manual)
        return std::nullopt;
    return m_deadline_edit->date().toString(Qt::ISODate);
}

void QuotePanel::sync_deadline()
{
    m_deadline_syncing = true;
    m_deadline_edit->setDate(m_date_edit->date().addDays(VALIDITY_DAYS));
    m_deadline_syncing = false;
    update_deadline_hint();
}

void QuotePanel::on_deadline_changed()
{
    if (!m_deadline_syncing)
        m_deadline_manual = true;
    update_deadline_hint();
}

void QuotePanel::update_deadline_hint()
{
    const QString base =
        m_document_type == DOCUMENT_TYPE_INVOICE ? QStringLiteral("発行日") : QStringLiteral("見積日");
    m_deadline_auto_btn->setEnabled(m_deadline_manual);
    if (!m_deadline_manual) {
        m_deadline_hint->setText(QStringLiteral("自動（%1の%2日後）").arg(base).arg(VALIDITY_DAYS));
        m_deadline_hint->setStyleSheet(QStringLiteral("color: #888; font-size: 10px;"));
    } else if (m_deadline_edit->date() < m_date_edit->date()) {
        m_deadline_hint->setText(QStringLiteral("⚠ %1より前の日付になっています").arg(base));
        m_deadline_hint->setStyleSheet(QStringLiteral("color: #c0392b; font-size: 10px;"));
    } else {
        m_deadline_hint->setText(QStringLiteral("指定した日付です（日付を変えても動きません）"));
        m_deadline_hint->setStyleSheet(QStringLiteral("color: #888; font-size: 10px;"));
    }
}

void QuotePanel::set_deadline(const QString &value)
{
    const QDate date = QDate::fromString(value.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid()) {
        reset_deadline();
        return;
    }
    m_deadline_manual = true;
    m_deadline_syncing = true;
    m_deadline_edit->setDate(date);
    m_deadline_syncing = false;
    update_deadline_hint();
}

void QuotePanel::reset_deadline()
{
    m_deadline_manual = false;
    sync_deadline();
}

// ---- finishing ---------------------------------------------------------------------------------

void QuotePanel::finish()
{
    QuoteHeader header = get_header();
    if (header.customer_name.isEmpty() || header.project_name.isEmpty()) {
        QuoteHeaderDialog dialog(header.customer_name, header.project_name, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        const QuoteHeaderValues values = dialog.get_values();
        if (values.register_customer) {
            Customer customer;
            customer.name = values.customer_name;
            create_customer(customer);
        }
        refresh_customers();
        select_customer_by_name(values.customer_name);
        m_project_edit->setText(values.project_name);
    } else if (m_register_check->isChecked()) {
        Customer customer;
        customer.name = header.customer_name;
        customer.default_honorific = m_honorific_combo->currentText();
        create_customer(customer);
        m_register_check->setChecked(false);
        refresh_customers();
        select_customer_by_name(header.customer_name);
    }

    header = get_header();
    QuotePreviewRequest request;
    request.customer_name = header.customer_name;
    request.project_name = header.project_name;
    request.items = get_items();
    request.notes = header.notes;
    request.quote_id = m_current_quote_id;
    request.date = header.date;
    if (m_current_quote_id) {
        if (const std::optional<Quote> quote = get_quote(*m_current_quote_id))
            request.status = quote->status;
    }
    request.document_type = m_document_type;
    request.honorific = header.honorific;
    request.deadline = get_deadline().value_or(QString());
    request.tax_rounding = m_tax_rounding;
    request.merged_ids = m_merged_quote_ids;
    Q_EMIT preview_requested(request);
}

} // namespace orvane
