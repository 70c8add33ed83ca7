#include "payments/receipt_dialog.h"

#include "money/money.h"
#include "receipts/stamp_duty.h"
#include "text/amount_input.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace orvane {

ReceiptDialog::ReceiptDialog(const ReceiptRequest &proposal, const QString &method, std::int64_t received,
                             QWidget *parent)
    : QDialog(parent)
    , m_proposal(proposal)
    , m_method(method)
    , m_received(received)
{
    setWindowTitle(QStringLiteral("領収書の発行"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_addressee = new QLineEdit(proposal.addressee, this);
    form->addRow(QStringLiteral("宛名"), m_addressee);
    m_honorific = new QComboBox(this);
    m_honorific->setEditable(true);
    m_honorific->addItems({QStringLiteral("様"), QStringLiteral("御中")});
    m_honorific->setCurrentText(proposal.honorific);
    form->addRow(QStringLiteral("敬称"), m_honorific);
    m_amount = new QLineEdit(format_yen(double(proposal.amount)), this);
    m_amount->setObjectName(QStringLiteral("receiptAmount"));
    form->addRow(QStringLiteral("領収金額（税込）"), m_amount);
    m_proviso = new QLineEdit(proposal.proviso, this);
    form->addRow(QStringLiteral("但し書き"), m_proviso);
    m_tax_stated = new QCheckBox(QStringLiteral("税率ごとの税抜金額と消費税額を記載する"), this);
    m_tax_stated->setChecked(proposal.tax_stated);
    form->addRow(QString(), m_tax_stated);
    layout->addLayout(form);
    auto *method_label = new QLabel(
        QStringLiteral("入金方法: %1（受領額 %2円）").arg(method, format_yen(double(received))), this);
    layout->addWidget(method_label);
    m_stamp = new QLabel(this);
    m_stamp->setObjectName(QStringLiteral("receiptStamp"));
    m_stamp->setWordWrap(true);
    layout->addWidget(m_stamp);
    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #e57373;"));
    m_error->hide();
    layout->addWidget(m_error);

    auto *buttons = new QDialogButtonBox(this);
    auto *save = buttons->addButton(QStringLiteral("印刷用PDFを保存..."), QDialogButtonBox::AcceptRole);
    auto *open = buttons->addButton(QStringLiteral("印刷用PDFを開く"), QDialogButtonBox::AcceptRole);
    auto *mail = buttons->addButton(QStringLiteral("PDFをメールで送る"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    connect(save, &QPushButton::clicked, this, [this] { choose(ReceiptDestination::PrintSave); });
    connect(open, &QPushButton::clicked, this, [this] { choose(ReceiptDestination::PrintOpen); });
    connect(mail, &QPushButton::clicked, this, [this] { choose(ReceiptDestination::Mail); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(m_amount, &QLineEdit::textChanged, this, [this] { update_stamp_hint(); });
    connect(m_tax_stated, &QCheckBox::toggled, this, [this] { update_stamp_hint(); });
    update_stamp_hint();
    resize(520, sizeHint().height());
}

std::optional<ReceiptRequest> ReceiptDialog::request() const
{
    const AmountInput in = parse_amount_input(m_amount->text(), QStringLiteral("領収金額"), AmountKind::Yen);
    if (!in.ok() || !in.value || *in.value != std::floor(*in.value))
        return std::nullopt;
    ReceiptRequest r = m_proposal;
    r.addressee = m_addressee->text().trimmed();
    r.honorific = m_honorific->currentText().trimmed();
    r.proviso = m_proviso->text().trimmed();
    r.amount = static_cast<std::int64_t>(*in.value);
    r.tax_stated = m_tax_stated->isChecked();
    return r;
}

void ReceiptDialog::update_stamp_hint()
{
    const std::optional<ReceiptRequest> r = request();
    if (!r) {
        m_stamp->setText(QStringLiteral("領収金額を1円単位の数字で入力してください。"));
        return;
    }
    if (m_method == QStringLiteral("カード")) {
        m_stamp->setText(
            QStringLiteral("カード決済の領収書には「クレジットカード決済」と記載し、収入印紙は不要です。"));
        return;
    }
    m_stamp->setText(
        QStringLiteral("印刷して渡す現金・振込の領収書は、税抜の記載金額が5万円以上なら収入印紙が必要です"
                       "（必要な額は発行時にお知らせします）。PDFをメールで送るだけなら印紙は不要です。"));
}

void ReceiptDialog::choose(ReceiptDestination destination)
{
    const std::optional<ReceiptRequest> r = request();
    QString reason;
    if (!r)
        reason = parse_amount_input(m_amount->text(), QStringLiteral("領収金額"), AmountKind::Yen).error;
    if (reason.isEmpty() && !r)
        reason = QStringLiteral("領収金額は1円単位で入力してください。");
    if (r && r->amount > m_received)
        reason =
            QStringLiteral("領収金額が受領額（%1円）を超えています。").arg(format_yen(double(m_received)));
    if (r && r->addressee.isEmpty())
        reason = QStringLiteral("宛名を入力してください。");
    if (!reason.isEmpty()) {
        m_error->setText(reason);
        m_error->show();
        return;
    }
    m_destination = destination;
    accept();
}

} // namespace orvane
