// The quote panel's three cards: the document's header, the product form with its price
// calculation, and the line list.
#include "quotes/quote_panel.h"

#include "quotes/quote_panel_parts.h"
#include "widgets/widgets.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QMenu>

namespace orvane {

using namespace quote_panel_parts;

QWidget *QuotePanel::build_header_card()
{
    auto *card = new QFrame(this);
    QVBoxLayout *layout = make_card(card, 1, QStringLiteral("この見積の宛先"));
    layout->addWidget(make_caption(
        QStringLiteral("下で追加する商品は、ここで指定した顧客・案件の見積として1つにまとめられます。"),
        card));

    layout->addWidget(new QLabel(QStringLiteral("顧客名"), card));
    auto *customer_row = new QHBoxLayout;
    auto *pick_btn = make_button(QStringLiteral("👤"), QStringLiteral("iconBtn"), QSize(36, 34), card,
                                 QStringLiteral("顧客マスタから選択"));
    m_customer_combo = new NoWheelComboBox(card);
    m_customer_combo->setEditable(true);
    m_customer_combo->setInsertPolicy(QComboBox::NoInsert);
    m_customer_combo->lineEdit()->setPlaceholderText(QStringLiteral("登録済みから選択、または自由入力"));
    enable_popup_on_dblclick(m_customer_combo);
    enable_fuzzy_completion(m_customer_combo);
    auto *clear_btn = make_button(QStringLiteral("✕"), QStringLiteral("iconBtn"), QSize(32, 34), card,
                                  QStringLiteral("顧客名をクリア"));
    m_honorific_combo = new NoWheelComboBox(card);
    m_honorific_combo->addItems({QStringLiteral("御中"), QStringLiteral("様")});
    m_honorific_combo->setFixedWidth(64);
    customer_row->addWidget(pick_btn);
    customer_row->addWidget(m_customer_combo, 1);
    customer_row->addWidget(clear_btn);
    customer_row->addWidget(m_honorific_combo);
    layout->addLayout(customer_row);

    m_register_check = new QCheckBox(QStringLiteral("この顧客を顧客マスタに登録する"), card);
    m_register_check->setEnabled(false);
    layout->addWidget(m_register_check);

    m_project_edit = new QLineEdit(card);
    m_project_edit->setPlaceholderText(QStringLiteral("案件名"));
    layout->addWidget(m_project_edit);

    m_date_label = new QLabel(card);
    layout->addWidget(m_date_label);
    m_date_edit = new NoScrollDateEdit(card);
    m_date_edit->setCalendarPopup(true);
    m_date_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date_edit->setDate(QDate::currentDate());
    layout->addWidget(m_date_edit);

    m_deadline_label = new QLabel(card);
    layout->addWidget(m_deadline_label);
    auto *deadline_row = new QHBoxLayout;
    m_deadline_edit = new NoScrollDateEdit(card);
    m_deadline_edit->setCalendarPopup(true);
    m_deadline_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_deadline_auto_btn = new QPushButton(QStringLiteral("自動に戻す"), card);
    m_deadline_auto_btn->setToolTip(QStringLiteral("日付の30日後に戻し、日付を変えたら追従するようにします"));
    deadline_row->addWidget(m_deadline_edit, 1);
    deadline_row->addWidget(m_deadline_auto_btn);
    layout->addLayout(deadline_row);
    m_deadline_hint = new QLabel(card);
    m_deadline_hint->setWordWrap(true);
    layout->addWidget(m_deadline_hint);

    layout->addWidget(new QLabel(QStringLiteral("備考（見積書・請求書に印字されます）"), card));
    m_notes_edit = new QPlainTextEdit(card);
    m_notes_edit->setPlaceholderText(QStringLiteral("例: 納期・支払条件など"));
    m_notes_edit->setFixedHeight(70);
    layout->addWidget(m_notes_edit);

    connect(pick_btn, &QPushButton::clicked, m_customer_combo, &QComboBox::showPopup);
    connect(clear_btn, &QPushButton::clicked, this, [this] {
        m_customer_combo->setCurrentIndex(-1);
        m_customer_combo->clearEditText();
        m_customer_combo->setFocus();
    });
    connect(m_customer_combo, &QComboBox::activated, this, &QuotePanel::on_customer_activated);
    connect(m_customer_combo, &QComboBox::editTextChanged, this, &QuotePanel::update_register_check);
    connect(m_date_edit, &QDateEdit::dateChanged, this, [this] {
        if (!m_deadline_manual)
            sync_deadline();
        update_deadline_hint();
    });
    connect(m_deadline_edit, &QDateEdit::dateChanged, this, &QuotePanel::on_deadline_changed);
    connect(m_deadline_auto_btn, &QPushButton::clicked, this, &QuotePanel::reset_deadline);
    return card;
}

QWidget *QuotePanel::build_product_card()
{
    auto *card = new QFrame(this);
    QVBoxLayout *layout = make_card(card, 2, QStringLiteral("商品情報"));

    auto *name_row = new QHBoxLayout;
    m_name_edit = new QLineEdit(card);
    m_name_edit->setPlaceholderText(QStringLiteral("商品名"));
    auto *clear_btn = make_button(QStringLiteral("✕"), QStringLiteral("iconBtn"), QSize(32, 34), card,
                                  QStringLiteral("商品情報をクリア"));
    name_row->addWidget(m_name_edit, 1);
    name_row->addWidget(clear_btn);
    layout->addLayout(name_row);

    layout->addWidget(
        make_caption(QStringLiteral("購入店名（任意）　Amazon・楽天など販売店が違うとき"), card));
    m_shop_edit = new QLineEdit(card);
    m_shop_edit->setPlaceholderText(QStringLiteral("例: ○○ストア"));
    m_shop_edit->setToolTip(QStringLiteral(
        "実際に購入した店（出品者）の名前です。ブラウザで店名を選択して右クリック→「を購入店名欄へ」でも入り"
        "ます。\n"
        "請求書にして、Haverlitの仕入れ記録と割り当たると、その仕入れの購入店として使われます。"));
    layout->addWidget(m_shop_edit);

    m_detail_edit = new QPlainTextEdit(card);
    m_detail_edit->setPlaceholderText(QStringLiteral("商品詳細（任意・スペック等）"));
    m_detail_edit->setFixedHeight(70);
    layout->addWidget(m_detail_edit);

    m_source_label = new QLabel(NO_SOURCE_TEXT, card);
    m_source_label->setTextFormat(Qt::PlainText);
    m_source_label->setWordWrap(true);
    layout->addWidget(m_source_label);

    m_cost_spin = new NoScrollDoubleSpinBox(card);
    m_cost_spin->setRange(0, 10'000'000);
    m_cost_spin->setDecimals(0);
    m_cost_spin->setSingleStep(100);
    layout->addLayout(make_number_row(QStringLiteral("原価(円)"), m_cost_spin, card));

    m_quantity_spin = new NoScrollSpinBox(card);
    m_quantity_spin->setRange(1, 100'000);
    m_quantity_spin->setValue(1);
    QHBoxLayout *quantity_row = make_number_row(QStringLiteral("数量"), m_quantity_spin, card);
    m_unit_edit = new QLineEdit(DEFAULT_UNIT, card);
    m_unit_edit->setPlaceholderText(QStringLiteral("単位"));
    m_unit_edit->setFixedWidth(50);
    quantity_row->addWidget(m_unit_edit);
    layout->addLayout(quantity_row);

    auto *calc_box = new QFrame(card);
    calc_box->setObjectName(QStringLiteral("priceCalcBox"));
    auto *calc_layout = new QVBoxLayout(calc_box);
    auto *calc_title = new QLabel(QStringLiteral("売価の決め方"), calc_box);
    calc_title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    calc_layout->addWidget(calc_title);
    calc_layout->addWidget(make_caption(
        QStringLiteral("原価に上乗せ率（％）を加え、丸め単位で端数を整えた金額が売価になります。"),
        calc_box));

    m_margin_spin = new NoScrollDoubleSpinBox(calc_box);
    m_margin_spin->setRange(-100, 1000);
    m_margin_spin->setDecimals(2);
    m_margin_spin->setSingleStep(1);
    m_margin_spin->set_amount_kind(AmountKind::Rate);
    m_margin_spin->setValue(default_margin_rate());
    calc_layout->addLayout(make_number_row(QStringLiteral("上乗せ率(%)"), m_margin_spin, calc_box));

    m_round_unit_spin = new NoScrollSpinBox(calc_box);
    m_round_unit_spin->setRange(1, 100'000);
    m_round_unit_spin->setValue(10);
    QHBoxLayout *unit_row = make_number_row(QStringLiteral("丸め単位"), m_round_unit_spin, calc_box);
    for (int preset : {10, 100, 1000}) {
        auto *button =
            make_button(QString::number(preset), QStringLiteral("stepBtn"), QSize(40, 26), calc_box);
        connect(button, &QPushButton::clicked, this, [this, preset] { m_round_unit_spin->setValue(preset); });
        unit_row->addWidget(button);
    }
    calc_layout->addLayout(unit_row);

    m_round_mode_combo = new NoWheelComboBox(calc_box);
    m_round_mode_combo->addItem(QStringLiteral("切り上げ"), QStringLiteral("up"));
    m_round_mode_combo->addItem(QStringLiteral("切り捨て"), QStringLiteral("down"));
    m_round_mode_combo->addItem(QStringLiteral("丸めなし"), QStringLiteral("none"));
    calc_layout->addWidget(m_round_mode_combo);

    m_formula_label = new QLabel(calc_box);
    m_formula_label->setObjectName(QStringLiteral("priceFormula"));
    m_formula_label->setWordWrap(true);
    calc_layout->addWidget(m_formula_label);
    layout->addWidget(calc_box);

    m_tax_included_check = new QCheckBox(QStringLiteral("税込みとして計算"), card);
    layout->addWidget(m_tax_included_check);

    // Food and drink are taxed at the reduced rate; the documents mark such lines.
    m_tax_class_combo = new NoWheelComboBox(card);
    m_tax_class_combo->setObjectName(QStringLiteral("taxClassCombo"));
    m_tax_class_combo->addItem(QStringLiteral("%1%（標準税率）").arg(tax_rate_percent(TaxClass::Standard)),
                               static_cast<int>(TaxClass::Standard));
    m_tax_class_combo->addItem(QStringLiteral("%1%（軽減税率）").arg(tax_rate_percent(TaxClass::Reduced)),
                               static_cast<int>(TaxClass::Reduced));
    auto *rate_row = new QHBoxLayout;
    rate_row->addWidget(new QLabel(QStringLiteral("税率"), card));
    rate_row->addWidget(m_tax_class_combo, 1);
    layout->addLayout(rate_row);
    connect(m_tax_class_combo, &QComboBox::currentIndexChanged, this, &QuotePanel::schedule_keep);

    m_sale_spin = new NoScrollDoubleSpinBox(card);
    m_sale_spin->setRange(0, 100'000'000);
    m_sale_spin->setDecimals(0);
    m_sale_spin->setSingleStep(100);
    layout->addLayout(make_number_row(QStringLiteral("売価(円)"), m_sale_spin, card));

    m_subtotal_label = new QLabel(card);
    m_subtotal_label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: #1e7e34;"));
    layout->addWidget(m_subtotal_label);
    m_edit_status_label = new QLabel(card);
    m_edit_status_label->setTextFormat(Qt::PlainText);
    m_edit_status_label->setStyleSheet(QStringLiteral("color: #e67e22; font-size: 11px;"));
    m_edit_status_label->setWordWrap(true);
    m_edit_status_label->hide();
    layout->addWidget(m_edit_status_label);

    auto *button_row = new QHBoxLayout;
    m_add_btn = make_button(ADD_TEXT, QStringLiteral("primaryBtn"), QSize(), card);
    m_cancel_edit_btn = new QPushButton(QStringLiteral("キャンセル"), card);
    m_cancel_edit_btn->hide();
    button_row->addWidget(m_add_btn, 1);
    button_row->addWidget(m_cancel_edit_btn);
    layout->addLayout(button_row);

    connect(clear_btn, &QPushButton::clicked, this, [this] {
        clear_product_form();
        m_name_edit->setFocus();
    });
    connect(m_cost_spin, &QDoubleSpinBox::valueChanged, this, &QuotePanel::recalculate);
    connect(m_margin_spin, &QDoubleSpinBox::valueChanged, this, &QuotePanel::recalculate);
    connect(m_round_unit_spin, &QSpinBox::valueChanged, this, &QuotePanel::recalculate);
    connect(m_round_mode_combo, &QComboBox::currentIndexChanged, this, &QuotePanel::recalculate);
    connect(m_quantity_spin, &QSpinBox::valueChanged, this, &QuotePanel::update_subtotal);
    connect(m_sale_spin, &QDoubleSpinBox::valueChanged, this, [this] {
        if (!m_sale_price_syncing)
            on_sale_price_edited();
    });
    connect(m_add_btn, &QPushButton::clicked, this, &QuotePanel::on_add_clicked);
    connect(m_cancel_edit_btn, &QPushButton::clicked, this, [this] {
        end_edit();
        clear_product_form();
    });
    return card;
}

QWidget *QuotePanel::build_items_card()
{
    auto *card = new QFrame(this);
    QVBoxLayout *layout = make_card(card, 3, QStringLiteral("見積明細"));
    layout->addWidget(make_caption(
        QStringLiteral("「編集」「削除」ボタンのほか、行のダブルクリックでも編集できます。"), card));
    m_items_list = new QListWidget(card);
    m_items_list->setMinimumHeight(140);
    m_items_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_items_list->setResizeMode(QListView::Adjust);
    m_items_list->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_items_list);
    m_total_label = new QLabel(card);
    m_total_label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(m_total_label);

    connect(m_items_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { begin_edit(row_of(item)); });
    connect(m_items_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QListWidgetItem *item = m_items_list->itemAt(pos);
        if (!item)
            return;
        QMenu menu(this);
        QAction *remove = menu.addAction(QStringLiteral("削除"));
        if (menu.exec(m_items_list->viewport()->mapToGlobal(pos)) == remove)
            delete_row(row_of(item));
    });
    return card;
}

} // namespace orvane
