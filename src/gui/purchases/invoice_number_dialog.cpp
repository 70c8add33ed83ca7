#include "purchases/invoice_number_dialog.h"

#include "text/invoice_number.h"
#include "widgets/widgets.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orvane {

namespace {

const QString FORM_HINT = QStringLiteral("登録番号は「T」＋13桁の数字です。");

QLabel *grey_label(const QString &text, QWidget *parent)
{
    auto *label = plain_label(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #888;"));
    return label;
}

} // namespace

InvoiceNumberDialog::InvoiceNumberDialog(const QString &shop, const QString &own_number,
                                         const QString &shop_number,
                                         std::function<void(const QString &)> open_url,
                                         const QString &item_label, QWidget *parent)
    : QDialog(parent)
    , m_shop(shop.trimmed())
    , m_own(own_number)
    , m_shop_number(shop_number)
    , m_open_url(std::move(open_url))
{
    setWindowTitle(QStringLiteral("インボイス登録番号"));
    setMinimumWidth(520);
    auto *column = new QVBoxLayout(this);

    auto *shop_label = fixed_markup_label(
        QStringLiteral("購入店: ") +
            (m_shop.isEmpty() ? QStringLiteral("（不明）")
                              : QStringLiteral("<b>") + m_shop.toHtmlEscaped() + QStringLiteral("</b>")),
        this);
    column->addWidget(shop_label);
    column->addWidget(
        grey_label(QStringLiteral("購入店の「特定商取引法に基づく表記」などで見つけた登録番号を入力します。\n"
                                  "店のページで番号をコピーしてからこの画面を開くと、自動で入ります。"),
                   this));

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(QStringLiteral("T1234567890123"));
    column->addWidget(m_field);
    m_status = plain_label(this);
    m_status->setWordWrap(true);
    column->addWidget(m_status);

    auto *tools = new QHBoxLayout;
    m_lookup = new QPushButton(QStringLiteral("国税庁の確認ページで開く"), this);
    m_clipboard = new QPushButton(QStringLiteral("クリップボードから入れる"), this);
    tools->addWidget(m_lookup);
    tools->addWidget(m_clipboard);
    tools->addStretch(1);
    column->addLayout(tools);

    column->addWidget(plain_label(QStringLiteral("保存する範囲:"), this));
    m_item = new QRadioButton(
        item_label +
            QStringLiteral("（Amazon・楽天などマーケットプレイスは出品者ごとに番号が違うため、こちら）"),
        this);
    m_shop_choice = new QRadioButton(this);
    auto *group = new QButtonGroup(this);
    group->addButton(m_item);
    group->addButton(m_shop_choice);
    if (m_shop.isEmpty()) {
        m_shop_choice->setText(QStringLiteral("この購入店すべて（購入店が分からないため選べません）"));
        m_shop_choice->setEnabled(false);
    } else {
        m_shop_choice->setText(QStringLiteral("この購入店すべて（同じ店名の他の行にも同じ番号を使う）"));
    }
    column->addWidget(m_item);
    column->addWidget(m_shop_choice);
    m_note = grey_label(QString(), this);
    column->addWidget(m_note);

    auto *buttons = new QHBoxLayout;
    m_delete = new QPushButton(QStringLiteral("この範囲の登録を消す"), this);
    m_save = new QPushButton(QStringLiteral("保存"), this);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_save->setDefault(true);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(m_save);
    buttons->addWidget(cancel);
    column->addLayout(buttons);

    // A row's own number decides; else the shop's; else a marketplace, where sellers differ, per row.
    bool item_scope = !m_own.isEmpty() || m_shop.isEmpty();
    if (!item_scope)
        item_scope = m_shop_number.isEmpty() && is_marketplace(m_shop);
    (item_scope ? m_item : m_shop_choice)->setChecked(true);

    QString start = !m_own.isEmpty() ? m_own : m_shop_number;
    if (start.isEmpty())
        if (const QClipboard *clipboard = QGuiApplication::clipboard())
            start = find_registration_number(clipboard->text());
    m_field->setText(start);

    connect(m_field, &QLineEdit::textChanged, this, &InvoiceNumberDialog::update_state);
    connect(m_item, &QRadioButton::toggled, this, &InvoiceNumberDialog::update_state);
    connect(m_clipboard, &QPushButton::clicked, this, [this] {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        const QString found = clipboard ? find_registration_number(clipboard->text()) : QString();
        if (found.isEmpty()) {
            m_status->setText(QStringLiteral("クリップボードに登録番号（T＋13桁）が見つかりませんでした。"));
            return;
        }
        m_field->setText(found);
    });
    connect(m_lookup, &QPushButton::clicked, this, [this] {
        const QString number = normalize_registration_number(m_field->text());
        if (!number.isEmpty() && m_open_url)
            m_open_url(nta_detail_url(number));
    });
    connect(m_save, &QPushButton::clicked, this, &InvoiceNumberDialog::on_save);
    connect(m_delete, &QPushButton::clicked, this, [this] {
        m_result = std::make_pair(scope(), QString());
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    update_state();
}

QString InvoiceNumberDialog::scope() const
{
    return m_shop_choice->isChecked() ? SCOPE_SHOP : SCOPE_ITEM;
}

QString InvoiceNumberDialog::saved_in_scope() const
{
    return scope() == SCOPE_SHOP ? m_shop_number : m_own;
}

void InvoiceNumberDialog::update_state()
{
    const QString text = m_field->text().trimmed();
    const QString number = normalize_registration_number(text);
    const bool saved = !saved_in_scope().isEmpty();
    m_lookup->setEnabled(!number.isEmpty());
    m_save->setEnabled(!number.isEmpty() || (text.isEmpty() && saved));
    if (text.isEmpty())
        m_status->clear();
    else if (number.isEmpty())
        m_status->setText(FORM_HINT);
    else if (corporate_check_digit_ok(number))
        m_status->setText(
            number +
            QStringLiteral("　形式OK（法人番号として整合）。国税庁の確認ページで登録名を確認してください。"));
    else
        m_status->setText(
            number +
            QStringLiteral("　形式OK。個人事業主の番号などは法人番号の検査に当てはまらないことがあります。"
                           "国税庁の確認ページで登録名を確認してください。"));

    m_delete->setVisible(saved);
    if (scope() == SCOPE_ITEM) {
        QString note = QStringLiteral("この行だけに保存します。同じ店名の他の行には影響しません。");
        if (!m_shop_number.isEmpty())
            note += QStringLiteral("（消すと購入店全体の番号 %1 に戻ります）").arg(m_shop_number);
        m_note->setText(note);
    } else {
        m_note->setText(QStringLiteral("同じ店名のすべての行で使います（その行に「この商品だけ」の番号があれ"
                                       "ば、そちらを優先します）。"));
    }
}

void InvoiceNumberDialog::on_save()
{
    const QString text = m_field->text().trimmed();
    const QString number = normalize_registration_number(text);
    if (!text.isEmpty() && number.isEmpty()) {
        m_status->setText(FORM_HINT);
        return;
    }
    m_result = std::make_pair(scope(), number);
    accept();
}

} // namespace orvane
