// Journal entries of payments.
#include "payments/payment_journal.h"

#include <QStringList>

namespace orvane {

std::vector<PaymentJournalEntry> payment_journal_entries(const std::vector<PaymentWithInvoice> &payments,
                                                         const PaymentAccounts &accounts)
{
    std::vector<PaymentJournalEntry> out;
    out.reserve(payments.size());
    for (const PaymentWithInvoice &row : payments) {
        const Payment &p = row.payment;
        PaymentJournalEntry e;
        e.payment_id = p.id;
        e.invoice_id = p.invoice_id;
        e.date = p.paid_on.left(10);
        e.customer_name = row.customer_name;
        e.invoice_number = row.invoice_number;
        e.method = p.method;
        QStringList words{QStringLiteral("入金")};
        for (const QString &w : {row.customer_name.trimmed(), row.invoice_number})
            if (!w.isEmpty())
                words << w;
        e.description = words.join(QLatin1Char(' '));
        // Cards and other ways settle into the bank account; only cash goes to the till.
        const QString money_account = p.method == PAYMENT_METHOD_CASH ? accounts.cash : accounts.bank;
        e.debits.push_back({money_account, p.amount});
        if (p.fee > 0)
            e.debits.push_back({accounts.fee, p.fee});
        e.credit = {accounts.receivable, p.settled()};
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<PaymentJournalEntry> read_payment_journal(const QString &date_from, const QString &date_to,
                                                      const PaymentAccounts &accounts)
{
    return payment_journal_entries(list_payments_between(date_from, date_to), accounts);
}

} // namespace orvane
