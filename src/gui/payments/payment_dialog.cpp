#include "payments/payment_dialog.h"

#include "money/money.h"
#include "text/amount_input.h"
#include "widgets/widgets.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace orvane {

namespace {

QString yen(std::int64_t amount)
{
    return format_yen(double(amount)) + QStringLiteral("円");
}

// Whole yen from a field; an error names the field.
std::optional<std::int64_t> whole_yen(const QString &text, const QString &label, bool empty_is_zero,
                                      QString &error)
{
    const AmountInput in = parse_amount_input(text, label, AmountKind::Yen);
    if (!in.ok()) {
        error = in.error;
        return std::nullopt;
    }
    if (!in.value) {
        if (empty_is_zero)
            return 0;
        error = QStringLiteral("%1を入力してください。").arg(label);
        return std::nullopt;
    }
    if (*in.value != std::floor(*in.value)) {
        error = QStringLiteral("%1は1円単位で入力してください。").arg(label);
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*in.value);
}

} // namespace

PaymentDialog::PaymentDialog(const PaymentDialogInput &input, QWidget *parent)
    : QDialog(parent)
    , m_input(input)
{
    setWindowTitle(input.editing ? QStringLiteral("入金の修正") : QStringLiteral("入金の記録"));
    auto *layout = new QVBoxLayout(this);
    auto *head = new QLabel(
        QStringLiteral("%1\nご請求額 %2 ／ 残額 %3")
            .arg(input.invoice_text, yen(input.total), yen(std::max<std::int64_t>(input.context.left, 0))),
        this);
    head->setObjectName(QStringLiteral("paymentInvoice"));
    layout->addWidget(head);

    auto *form = new QFormLayout;
    m_date = new NoScrollDateEdit(this);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    const QDate date = QDate::fromString(input.payment.paid_on, Qt::ISODate);
    m_date->setDate(date.isValid() ? date : QDate::currentDate());
    form->addRow(QStringLiteral("入金日"), m_date);
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("paymentAmount"));
    m_amount->setText(input.payment.amount > 0 ? format_yen(double(input.payment.amount)) : QString());
    m_amount->setPlaceholderText(QStringLiteral("例: 11,000"));
    form->addRow(QStringLiteral("入金額"), m_amount);
    m_method = new QComboBox(this);
    m_method->addItems(payment_methods());
    m_method->setCurrentText(input.payment.method);
    form->addRow(QStringLiteral("入金方法"), m_method);
    m_fee = new QLineEdit(this);
    m_fee->setObjectName(QStringLiteral("paymentFee"));
    m_fee->setText(input.payment.fee > 0 ? format_yen(double(input.payment.fee)) : QString());
    m_fee->setPlaceholderText(QStringLiteral("差し引かれた振込手数料（当方負担）"));
    m_fee->setToolTip(QStringLiteral("お客様の銀行が振込手数料を差し引いて入金した場合に入力します。"
                                     "請求書は入金済となり、手数料は支払手数料として仕訳されます。"));
    form->addRow(QStringLiteral("振込手数料"), m_fee);
    m_memo = new QLineEdit(this);
    m_memo->setText(input.payment.memo);
    form->addRow(QStringLiteral("メモ"), m_memo);
    layout->addLayout(form);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("paymentError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #e57373;"));
    m_error->hide();
    layout->addWidget(m_error);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)
        ->setText(input.editing ? QStringLiteral("修正する") : QStringLiteral("記録する"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &PaymentDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PaymentDialog::reject);
    layout->addWidget(buttons);
    connect(m_method, &QComboBox::currentTextChanged, this, [this] { update_fee_state(); });
    update_fee_state();
    resize(440, sizeHint().height());
}

void PaymentDialog::update_fee_state()
{
    const bool transfer = m_method->currentText() == PAYMENT_METHOD_TRANSFER;
    m_fee->setEnabled(transfer);
    if (!transfer)
        m_fee->clear();
}

std::optional<Payment> PaymentDialog::payment() const
{
    QString error;
    const std::optional<std::int64_t> amount =
        whole_yen(m_amount->text(), QStringLiteral("入金額"), false, error);
    if (!amount)
        return std::nullopt;
    const std::optional<std::int64_t> fee =
        whole_yen(m_fee->text(), QStringLiteral("振込手数料"), true, error);
    if (!fee)
        return std::nullopt;
    Payment p = m_input.payment;
    p.paid_on = m_date->date().toString(Qt::ISODate);
    p.amount = *amount;
    p.fee = *fee;
    p.method = m_method->currentText();
    p.memo = m_memo->text().trimmed();
    return p;
}

QString PaymentDialog::error() const
{
    QString error;
    if (!whole_yen(m_amount->text(), QStringLiteral("入金額"), false, error))
        return error;
    if (!whole_yen(m_fee->text(), QStringLiteral("振込手数料"), true, error))
        return error;
    return {};
}

void PaymentDialog::set_amount_text(const QString &text)
{
    m_amount->setText(text);
}
void PaymentDialog::set_fee_text(const QString &text)
{
    m_fee->setText(text);
}
void PaymentDialog::set_method(const QString &method)
{
    m_method->setCurrentText(method);
}
void PaymentDialog::set_date(const QDate &date)
{
    m_date->setDate(date);
}

void PaymentDialog::accept()
{
    const std::optional<Payment> p = payment();
    QString reason = p ? check_payment(*p, m_input.context, QDate::currentDate()).error : error();
    if (!reason.isEmpty()) {
        m_error->setText(reason);
        m_error->show();
        return;
    }
    QDialog::accept();
}

} // namespace orvane
