// The payment dialog: date, amount, method, the transfer fee the customer's bank deducted, memo;
// for a new payment of an invoice or to change a stored one. Amounts are read with the
// application's amount reader; a refused value keeps the dialog open with the reason shown.
#pragma once

#include "payments/payments.h"

#include <QDialog>
#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace orvane {

class NoScrollDateEdit;

struct PaymentDialogInput
{
    QString invoice_text; // "20260401-7 山田商事 / PC入替"
    std::int64_t total = 0;
    PaymentContext context; // what is left without the edited payment
    Payment payment;        // proposed or stored values
    bool editing = false;
};

class PaymentDialog : public QDialog
{
    Q_OBJECT
public:
    PaymentDialog(const PaymentDialogInput &input, QWidget *parent = nullptr);

    // The payment as typed; nothing while a field cannot be read (error() says why).
    std::optional<Payment> payment() const;
    QString error() const;

    void set_amount_text(const QString &text);
    void set_fee_text(const QString &text);
    void set_method(const QString &method);
    void set_date(const QDate &date);

    void accept() override;

private:
    void update_fee_state();

    PaymentDialogInput m_input;
    NoScrollDateEdit *m_date = nullptr;
    QLineEdit *m_amount = nullptr;
    QComboBox *m_method = nullptr;
    QLineEdit *m_fee = nullptr;
    QLineEdit *m_memo = nullptr;
    QLabel *m_error = nullptr;
};

} // namespace orvane
