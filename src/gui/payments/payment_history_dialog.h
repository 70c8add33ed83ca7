// The payments of one invoice with their receipts: add, change or delete a payment, issue a
// receipt for one (again: 「再発行」) or for the paid invoice as a whole. The controller does the
// work; the dialog shows the state it reads back after each step.
#pragma once

#include "payments/payment_status.h"
#include "payments/payments.h"
#include "receipts/receipts.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace orvane {

struct PaymentHistoryActions
{
    std::function<void()> add;
    std::function<void(const Payment &)> edit;
    std::function<void(const Payment &)> remove;
    std::function<void(const Payment &)> receipt;
    std::function<void()> whole_receipt;
};

class PaymentHistoryDialog : public QDialog
{
    Q_OBJECT
public:
    PaymentHistoryDialog(std::int64_t invoice_id, PaymentHistoryActions actions, QWidget *parent = nullptr);

    // Reads the invoice, its payments and receipts again.
    void reload();
    QTableWidget *table() const { return m_table; }

private:
    std::optional<Payment> selected() const;
    void update_buttons();

    std::int64_t m_invoice_id = 0;
    PaymentHistoryActions m_actions;
    std::vector<Payment> m_payments;
    QLabel *m_head = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_receipt = nullptr;
    QPushButton *m_whole = nullptr;
};

} // namespace orvane
