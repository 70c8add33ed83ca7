#include "masters/customer_panel.h"

#include "config/config.h"
#include "db/masters.h"
#include "errors.h"
#include "text/address_fill.h"
#include "text/contact_numbers.h"
#include "text/zipcode_lookup.h"
#include "widgets/widgets.h"

#include <QFile>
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
#include <QToolButton>
#include <QVBoxLayout>

namespace orvane {

namespace {

const QString EMPTY_NAME_TEXT = QStringLiteral("(名称未設定)");
const QString HONORIFIC_DEFAULT = QStringLiteral("御中");
const QString BADGE_NEW = QStringLiteral("新規登録中");
const QString BADGE_EDITING = QStringLiteral("編集中");
const QString GOOGLE_RESULTS_URL = QStringLiteral("https://www.google.com/search?q=");
constexpr int LIST_MIN_WIDTH = 260;
constexpr int NOTES_HEIGHT = 80;

QLabel *make_hint(const QString &text, QWidget *parent)
{
    auto *hint = plain_label(text, parent);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #5a6070; font-size: 11px;"));
    return hint;
}

QLabel *make_badge(const QString &text, QWidget *parent)
{
    auto *badge = plain_label(text, parent);
    badge->setObjectName(QStringLiteral("autoBadge"));
    return badge;
}

QLabel *make_bold(const QString &text, QWidget *parent)
{
    auto *label = plain_label(text, parent);
    label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return label;
}

QPushButton *make_icon_button(const QString &text, const QString &tooltip, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("iconBtn"));
    button->setFixedSize(36, 34);
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A field's caption, with an optional badge beside it.
QHBoxLayout *make_caption(const QString &text, const QString &badge, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(make_bold(text, parent));
    if (!badge.isEmpty())
        row->addWidget(make_badge(badge, parent));
    row->addStretch(1);
    return row;
}

QLineEdit *make_line(const QString &placeholder, QWidget *parent)
{
    auto *line = new QLineEdit(parent);
    line->setPlaceholderText(placeholder);
    return line;
}

} // namespace

QString hiragana_to_katakana(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x3041 && u <= 0x3096)
            c = QChar(char16_t(u + 0x60));
    }
    return out;
}

QUrl customer_search_url(const QString &name)
{
    // Form encoding: a space travels as "+", everything outside the unreserved set as %XX.
    QString query = QString::fromLatin1(QUrl::toPercentEncoding(name, QByteArrayLiteral(" ")));
    query.replace(QLatin1Char(' '), QLatin1Char('+'));
    return QUrl(GOOGLE_RESULTS_URL + query, QUrl::StrictMode);
}

// ---- the list ----

CustomerListPanel::CustomerListPanel(QWidget *parent)
    : CustomerListPanel(standard_prompts(), parent)
{}

CustomerListPanel::CustomerListPanel(PromptsPtr prompts, QWidget *parent)
    : QWidget(parent)
    , m_prompts(prompts ? std::move(prompts) : standard_prompts())
{
    setMinimumWidth(LIST_MIN_WIDTH);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->addWidget(make_bold(QStringLiteral("顧客一覧"), this));
    header->addStretch(1);
    m_csv_btn = new QToolButton(this);
    m_csv_btn->setText(QStringLiteral("CSV ▾"));
    m_csv_btn->setToolTip(QStringLiteral("顧客一覧のCSVインポート・エクスポート"));
    m_csv_btn->setPopupMode(QToolButton::InstantPopup);
    auto *csv_menu = new QMenu(m_csv_btn);
    connect(csv_menu->addAction(QStringLiteral("CSVインポート...")), &QAction::triggered, this,
            &CustomerListPanel::import_csv);
    connect(csv_menu->addAction(QStringLiteral("CSVエクスポート...")), &QAction::triggered, this,
            &CustomerListPanel::export_csv);
    m_csv_btn->setMenu(csv_menu);
    header->addWidget(m_csv_btn);
    m_new_btn = new QPushButton(QStringLiteral("+ 新規"), this);
    m_new_btn->setToolTip(QStringLiteral("新規顧客の登録フォームを開く"));
    m_new_btn->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_new_btn);
    column->addLayout(header);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(QStringLiteral("顧客名・電話番号・メールアドレスで絞り込み"));
    m_search->setClearButtonEnabled(true);
    column->addWidget(m_search);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("customerListWidget"));
    m_list->setSpacing(2);
    column->addWidget(m_list, 1);

    connect(m_search, &QLineEdit::textChanged, this, &CustomerListPanel::refresh);
    connect(m_new_btn, &QPushButton::clicked, this, &CustomerListPanel::new_customer_requested);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (item)
            Q_EMIT customer_selected(item->data(Qt::UserRole).toLongLong());
    });
    refresh();
}

void CustomerListPanel::refresh()
{
    const QString query = m_search->text().trimmed().toLower();
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const Customer &customer : list_customers()) {
        const QString shown = customer.name.isEmpty() ? EMPTY_NAME_TEXT : customer.name;
        if (!query.isEmpty()) {
            const QString haystack =
                QStringList{shown, customer.phone, customer.email}.join(QLatin1Char(' ')).toLower();
            if (!haystack.contains(query))
                continue;
        }
        auto *item = new QListWidgetItem(shown, m_list);
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(customer.id));
        if (m_selected && *m_selected == customer.id)
            m_list->setCurrentItem(item);
    }
}

void CustomerListPanel::set_selected(std::optional<std::int64_t> customer_id)
{
    m_selected = customer_id;
    refresh();
}

QList<std::int64_t> CustomerListPanel::shown_ids() const
{
    QList<std::int64_t> ids;
    for (int i = 0; i < m_list->count(); ++i)
        ids.append(m_list->item(i)->data(Qt::UserRole).toLongLong());
    return ids;
}

void CustomerListPanel::set_wizard_runner(std::function<void(CustomerImportWizard &)> run_wizard)
{
    m_run_wizard = std::move(run_wizard);
}

void CustomerListPanel::import_csv()
{
    if (run_customer_import_wizard(this, m_prompts, m_run_wizard) > 0) {
        refresh();
        Q_EMIT customers_changed();
    }
}

void CustomerListPanel::export_csv()
{
    export_customers_csv(this, m_prompts);
}

// ---- the form ----

CustomerPanel::CustomerPanel(PromptsPtr prompts, QWidget *parent)
    : QWidget(parent)
    , m_prompts(prompts ? std::move(prompts) : standard_prompts())
{
    setMinimumWidth(config::RIGHT_PANE_MIN_WIDTH);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    auto *form = new QVBoxLayout(card);
    form->setContentsMargins(12, 12, 12, 12);
    form->setSpacing(6);

    auto *title_row = new QHBoxLayout;
    title_row->addWidget(make_bold(QStringLiteral("顧客の編集"), card));
    m_status = plain_label(BADGE_NEW, card);
    m_status->setObjectName(QStringLiteral("statusBadge"));
    title_row->addWidget(m_status);
    title_row->addStretch(1);
    // A customer billed monthly is invoiced from here too, not only from the invoice list.
    m_billing_btn = new QPushButton(QStringLiteral("まとめて請求書を作成"), card);
    m_billing_btn->setToolTip(QStringLiteral("この顧客の期間内の納品書を1枚の請求書にまとめます"));
    title_row->addWidget(m_billing_btn);
    form->addLayout(title_row);

    form->addLayout(make_caption(QStringLiteral("顧客名"), {}, card));
    auto *name_row = new QHBoxLayout;
    m_name = make_line(QStringLiteral("顧客名"), card);
    m_search_btn = make_icon_button(QStringLiteral("🔍"), QStringLiteral("この顧客名でGoogle検索"), card);
    QPushButton *clear_name = make_icon_button(QStringLiteral("✕"), QStringLiteral("顧客名をクリア"), card);
    name_row->addWidget(m_name, 1);
    name_row->addWidget(m_search_btn);
    name_row->addWidget(clear_name);
    form->addLayout(name_row);
    form->addWidget(make_hint(
        QStringLiteral("「🔍 検索」を押すと、この名前で左のブラウザにGoogle検索結果が出ます。"), card));

    form->addLayout(
        make_caption(QStringLiteral("フリガナ（任意）"), QStringLiteral("ひらがな→カタカナ変換"), card));
    m_furigana = make_line(QStringLiteral("例: カブシキガイシャサンプルブッサン"), card);
    form->addWidget(m_furigana);

    form->addLayout(make_caption(QStringLiteral("担当・代表者名"), {}, card));
    m_contact = make_line(QStringLiteral("例: 山田太郎（任意）"), card);
    form->addWidget(m_contact);
    form->addWidget(make_hint(
        QStringLiteral("FAX送付状の宛名に「会社名 御中」に加えて「担当者名 様」を添えます。"), card));

    form->addLayout(make_caption(QStringLiteral("郵便番号"), QStringLiteral("🔍で住所と相互変換"), card));
    auto *postal_row = new QHBoxLayout;
    m_postal = make_line(QStringLiteral("例: 100-0005（下の住所欄の🔍で自動入力）"), card);
    m_postal_lookup_btn = make_icon_button(
        QStringLiteral("🔍"), QStringLiteral("この郵便番号からおおまかな住所を調べて入力"), card);
    postal_row->addWidget(m_postal, 1);
    postal_row->addWidget(m_postal_lookup_btn);
    form->addLayout(postal_row);

    form->addLayout(make_caption(QStringLiteral("住所"), QStringLiteral("右クリックで取り込み"), card));
    auto *address_row = new QHBoxLayout;
    m_address = make_line({}, card);
    m_address_lookup_btn =
        make_icon_button(QStringLiteral("🔍"), QStringLiteral("この住所から郵便番号を調べて入力"), card);
    address_row->addWidget(m_address, 1);
    address_row->addWidget(m_address_lookup_btn);
    form->addLayout(address_row);

    form->addLayout(make_caption(QStringLiteral("電話番号"), QStringLiteral("右クリックで取り込み"), card));
    m_phone = make_line({}, card);
    form->addWidget(m_phone);

    form->addLayout(make_caption(QStringLiteral("FAX番号"), QStringLiteral("右クリックで取り込み"), card));
    m_fax = make_line(QStringLiteral("例: 03-1234-5678（任意）"), card);
    form->addWidget(m_fax);

    form->addLayout(
        make_caption(QStringLiteral("メールアドレス"), QStringLiteral("右クリックで取り込み"), card));
    m_email = make_line({}, card);
    form->addWidget(m_email);

    form->addLayout(make_caption(QStringLiteral("敬称の既定"), {}, card));
    m_honorific = new NoWheelComboBox(card);
    m_honorific->addItems({HONORIFIC_DEFAULT, QStringLiteral("様")});
    form->addWidget(m_honorific);
    form->addWidget(
        make_hint(QStringLiteral("見積書・請求書でこの顧客を選んだときの、宛先の敬称の初期値です。"), card));

    form->addLayout(make_caption(QStringLiteral("備考"), {}, card));
    m_notes = new QPlainTextEdit(card);
    m_notes->setFixedHeight(NOTES_HEIGHT);
    form->addWidget(m_notes);
    form->addStretch(1);

    scroll->setWidget(card);
    outer->addWidget(scroll, 1);

    auto *footer_widget = new QWidget(this);
    auto *footer = new QHBoxLayout(footer_widget);
    footer->setContentsMargins(12, 8, 12, 12);
    m_new_btn = new QPushButton(QStringLiteral("新規"), footer_widget);
    m_save_btn = new QPushButton(QStringLiteral("保存"), footer_widget);
    m_save_btn->setObjectName(QStringLiteral("primaryBtn"));
    m_delete_btn = new QPushButton(QStringLiteral("削除"), footer_widget);
    m_delete_btn->setObjectName(QStringLiteral("dangerBtn"));
    footer->addWidget(m_new_btn);
    footer->addWidget(m_save_btn, 1);
    footer->addWidget(m_delete_btn);
    outer->addWidget(footer_widget);

    connect(m_search_btn, &QPushButton::clicked, this, &CustomerPanel::search_by_name);
    connect(clear_name, &QPushButton::clicked, m_name, &QLineEdit::clear);
    connect(m_postal_lookup_btn, &QPushButton::clicked, this, &CustomerPanel::lookup_address);
    connect(m_address_lookup_btn, &QPushButton::clicked, this, &CustomerPanel::lookup_postal_code);
    connect(m_furigana, &QLineEdit::textChanged, this, &CustomerPanel::convert_furigana);
    connect(m_new_btn, &QPushButton::clicked, this, [this] {
        if (settle_unsaved_changes())
            clear_form();
    });
    connect(m_save_btn, &QPushButton::clicked, this, &CustomerPanel::save);
    connect(m_delete_btn, &QPushButton::clicked, this, &CustomerPanel::delete_current);
    connect(m_billing_btn, &QPushButton::clicked, this, &CustomerPanel::request_combined_invoice);

    clear_form();
}

QLineEdit *CustomerPanel::field(const QString &field_key) const
{
    static const QStringList keys = {QStringLiteral("name"),         QStringLiteral("furigana"),
                                     QStringLiteral("contact_name"), QStringLiteral("postal_code"),
                                     QStringLiteral("address"),      QStringLiteral("phone"),
                                     QStringLiteral("fax"),          QStringLiteral("email")};
    const QList<QLineEdit *> edits = {m_name,    m_furigana, m_contact, m_postal,
                                      m_address, m_phone,    m_fax,     m_email};
    const qsizetype index = keys.indexOf(field_key);
    return index >= 0 ? edits.at(index) : nullptr;
}

void CustomerPanel::convert_furigana()
{
    if (m_converting)
        return;
    const QString converted = hiragana_to_katakana(m_furigana->text());
    if (converted == m_furigana->text())
        return;
    // The conversion keeps the length, so the cursor stays where the user was typing.
    m_converting = true;
    const int cursor = m_furigana->cursorPosition();
    m_furigana->setText(converted);
    m_furigana->setCursorPosition(cursor);
    m_converting = false;
}

void CustomerPanel::set_field(const QString &field_key, const QString &text, const QString &)
{
    QLineEdit *edit = field(field_key);
    if (!edit)
        return;
    const QString value = text.trimmed();
    edit->setText(field_key == QLatin1String("furigana") ? hiragana_to_katakana(value) : value);
}

void CustomerPanel::set_editing(bool editing)
{
    m_status->setText(editing ? BADGE_EDITING : BADGE_NEW);
    m_delete_btn->setEnabled(editing);
    // A customer not yet saved has no delivery notes to bill.
    m_billing_btn->setEnabled(editing);
}

void CustomerPanel::load_customer(std::int64_t customer_id)
{
    const std::optional<Customer> customer = get_customer(customer_id);
    if (!customer)
        return;
    m_customer_id = customer->id;
    m_name->setText(customer->name);
    m_furigana->setText(customer->furigana);
    m_contact->setText(customer->contact_name);
    m_postal->setText(customer->postal_code);
    m_address->setText(customer->address);
    m_phone->setText(customer->phone);
    m_fax->setText(customer->fax);
    m_email->setText(customer->email);
    m_notes->setPlainText(customer->notes);
    const QString honorific =
        customer->default_honorific.isEmpty() ? HONORIFIC_DEFAULT : customer->default_honorific;
    m_honorific->setCurrentIndex(std::max(0, m_honorific->findText(honorific)));
    set_editing(true);
    m_shown = form_values();
}

void CustomerPanel::clear_form()
{
    m_customer_id.reset();
    for (QLineEdit *edit : {m_name, m_furigana, m_contact, m_postal, m_address, m_phone, m_fax, m_email})
        edit->clear();
    m_notes->clear();
    m_honorific->setCurrentIndex(m_honorific->findText(HONORIFIC_DEFAULT));
    set_editing(false);
    m_shown = form_values();
}

Customer CustomerPanel::form_values() const
{
    Customer customer;
    customer.name = m_name->text().trimmed();
    customer.furigana = m_furigana->text().trimmed();
    customer.contact_name = m_contact->text().trimmed();
    customer.postal_code = normalize_postal_code(m_postal->text());
    customer.address = m_address->text().trimmed();
    customer.phone = normalize_phone_number(m_phone->text());
    customer.fax = normalize_phone_number(m_fax->text());
    customer.email = m_email->text().trimmed();
    customer.notes = m_notes->toPlainText().trimmed();
    customer.default_honorific = m_honorific->currentText();
    return customer;
}

bool CustomerPanel::same_values(const Customer &a, const Customer &b)
{
    return a.name == b.name && a.furigana == b.furigana && a.contact_name == b.contact_name &&
           a.postal_code == b.postal_code && a.address == b.address && a.phone == b.phone && a.fax == b.fax &&
           a.email == b.email && a.notes == b.notes && a.default_honorific == b.default_honorific;
}

bool CustomerPanel::has_unsaved_changes() const
{
    return !same_values(form_values(), m_shown);
}

bool CustomerPanel::settle_unsaved_changes()
{
    if (!has_unsaved_changes())
        return true;
    const QString who = m_name->text().trimmed().isEmpty()
                            ? QStringLiteral("入力中の顧客")
                            : QStringLiteral("「%1」").arg(m_name->text().trimmed());
    const int answer =
        m_prompts->choose(this, QStringLiteral("変更を保存しますか"),
                          QStringLiteral("%1の変更はまだ保存されていません。変更を保存しますか？").arg(who),
                          {{QStringLiteral("保存"), QMessageBox::AcceptRole},
                           {QStringLiteral("破棄"), QMessageBox::DestructiveRole},
                           {QStringLiteral("キャンセル"), QMessageBox::RejectRole}},
                          0);
    if (answer == 0)
        return store_form();
    return answer == 1;
}

void CustomerPanel::search_by_name()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        m_prompts->warning(this, QStringLiteral("入力エラー"),
                           QStringLiteral("検索する顧客名を入力してください。"));
        return;
    }
    Q_EMIT open_search_requested(customer_search_url(name));
}

QString CustomerPanel::postal_db_or_tell()
{
    const QString db = m_postal_db_path.isEmpty() ? config::paths().zipcode_db_path : m_postal_db_path;
    if (QFile::exists(db))
        return db;
    // Once per run: the lookup cannot work until the program is installed again, and a box at
    // every press would only be in the way of typing the address by hand.
    static bool told = false;
    if (!told) {
        told = true;
        m_prompts->warning(this, QStringLiteral("郵便番号検索"),
                           QStringLiteral("郵便番号データが見つからないため、郵便番号と住所の相互変換は"
                                          "使えません。住所と郵便番号は手で入力してください。"));
    }
    return {};
}

void CustomerPanel::lookup_address()
{
    const QString code = m_postal->text().trimmed();
    if (code.isEmpty())
        return;
    const QString db = postal_db_or_tell();
    if (db.isEmpty())
        return;
    const std::optional<QString> address = lookup_address_by_postal_code(code, db);
    if (!address)
        return;
    // Block and house numbers and the building are typed by the user: never dropped unasked.
    const AddressFillPlan plan = plan_address_fill(m_address->text(), *address);
    if (plan.action == AddressFillAction::Keep)
        return;
    if (plan.action == AddressFillAction::AskReplace &&
        m_prompts->choose(this, QStringLiteral("住所の置き換え"),
                          QStringLiteral("住所欄には次の住所が入っています。\n%1\n\n"
                                         "郵便番号から調べた住所に置き換えますか？\n%2")
                              .arg(m_address->text().trimmed(), plan.replacement),
                          {{QStringLiteral("置き換える"), QMessageBox::AcceptRole},
                           {QStringLiteral("そのまま"), QMessageBox::RejectRole}},
                          1) != 0)
        return;
    m_address->setText(plan.replacement);
}

void CustomerPanel::lookup_postal_code()
{
    const QString address = m_address->text().trimmed();
    if (address.isEmpty())
        return;
    const QString db = postal_db_or_tell();
    if (db.isEmpty())
        return;
    if (const std::optional<QString> code = orvane::lookup_postal_code(address, db))
        m_postal->setText(format_postal_code(*code));
}

void CustomerPanel::save()
{
    store_form();
}

bool CustomerPanel::store_form()
{
    const Customer customer = form_values();
    if (customer.name.isEmpty()) {
        m_prompts->warning(this, QStringLiteral("入力エラー"), QStringLiteral("顧客名を入力してください。"));
        return false;
    }

    const bool saved = guarded(*m_prompts, this, QStringLiteral("保存エラー"), [&] {
        if (m_customer_id)
            update_customer(*m_customer_id, customer);
        else
            m_customer_id = create_customer(customer);
    });
    if (!saved)
        return false;
    set_editing(true);
    m_shown = customer;
    Q_EMIT customers_changed();
    m_prompts->info(this, QStringLiteral("保存完了"), QStringLiteral("顧客情報を保存しました。"));
    return true;
}

void CustomerPanel::request_combined_invoice()
{
    if (!m_customer_id || !settle_unsaved_changes())
        return;
    Q_EMIT combined_invoice_requested(*m_customer_id);
}

void CustomerPanel::delete_current()
{
    if (!m_customer_id)
        return;
    if (!m_prompts->ask_yes_no(this, QStringLiteral("削除確認"),
                               QStringLiteral("この顧客を削除しますか？（既存の見積の顧客名は残ります）")))
        return;
    const std::int64_t id = *m_customer_id;
    if (!guarded(*m_prompts, this, QStringLiteral("削除エラー"), [&] { delete_customer(id); }))
        return;
    clear_form();
    Q_EMIT customers_changed();
}

} // namespace orvane
