// The controller of 「入金管理」 and of the invoice list's payment badge: recording, changing and
// deleting payments, marking several invoices paid at once, preparing reminder mails and issuing
// receipts. Every change updates the open lists in place.
#pragma once

#include "payments/payment_dialog.h"
#include "payments/payment_history_dialog.h"
#include "payments/receipt_dialog.h"
#include "widgets/prompts.h"
#include "widgets/screen_service.h"

#include <QDate>
#include <QObject>
#include <functional>
#include <optional>

namespace orvane {

class DocumentOutput;

// The dialogs, replaceable for tests; empty ones are the real ones.
struct PaymentDialogs
{
    // The payment as accepted; nothing when cancelled.
    std::function<std::optional<Payment>(QWidget *parent, const PaymentDialogInput &input)> ask_payment;
    // The receipt as accepted with where it goes; nothing when cancelled.
    std::function<std::optional<std::pair<ReceiptRequest, ReceiptDestination>>(
        QWidget *parent, const ReceiptRequest &proposal, const QString &method, std::int64_t received)>
        ask_receipt;
    // The date of a bulk marking; nothing when cancelled.
    std::function<std::optional<QDate>(QWidget *parent, int count, std::int64_t total)> ask_paid_date;
    // The history of one invoice (runs the dialog).
    std::function<void(QWidget *parent, std::int64_t invoice_id, PaymentHistoryActions actions)> show_history;

    static PaymentDialogs standard();
};

class PaymentActions : public QObject
{
    Q_OBJECT
public:
    PaymentActions(ScreenService &screens, DocumentOutput &output, PromptsPtr prompts = standard_prompts(),
                   PaymentDialogs dialogs = PaymentDialogs::standard(), QObject *parent = nullptr);

    // Records a payment for the invoice through the dialog; true when one was stored.
    bool record_payment_for(std::int64_t invoice_id);
    // Issues (or issues again) the receipt of a payment, or of the invoice as a whole.
    void issue_receipt_for(std::int64_t invoice_id, std::optional<std::int64_t> payment_id);

public Q_SLOTS:
    void on_payment_record_requested(int invoice_id);
    void on_payment_history_requested(int invoice_id);
    void on_payment_remind_requested(const QString &ids);
    void on_payments_mark_paid_requested(const QString &ids);
    void on_payments_open_requested();
    // An invoice list that was to get changed rows had none yet: all of them.
    void on_quote_list_reload_requested();

private:
    bool store_payment(const Payment &payment, bool editing);
    void edit_payment(const Payment &payment);
    void delete_payment_asked(const Payment &payment);
    void remind(const QList<std::int64_t> &ids);
    void mark_paid(const QList<std::int64_t> &ids);
    void output_receipt(const Receipt &receipt, ReceiptDestination destination);
    // The invoice list's changed rows in place, the payments screen anew.
    void refresh(const QList<std::int64_t> &changed);

    ScreenService &m_screens;
    DocumentOutput &m_output;
    PromptsPtr m_prompts;
    PaymentDialogs m_dialogs;
};

} // namespace orvane
