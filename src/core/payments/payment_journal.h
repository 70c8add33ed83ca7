// The journal entries of payments received, for the accounting export: the money in the bank (or
// the till, for cash) against the receivable, and a transfer fee the customer's bank deducted as
// our expense. One entry per payment, one or two debit lines and one credit line.
#pragma once

#include "payments/payments.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace orvane {

// The account names; the services refuse names that differ from the user's own, so callers pass
// the user's names where they have them.
struct PaymentAccounts
{
    QString bank = QStringLiteral("普通預金");
    QString cash = QStringLiteral("現金");
    QString receivable = QStringLiteral("売掛金");
    QString fee = QStringLiteral("支払手数料");
};

struct JournalAmount
{
    QString account;
    std::int64_t amount = 0;
};

struct PaymentJournalEntry
{
    std::int64_t payment_id = 0;
    std::int64_t invoice_id = 0;
    QString date; // YYYY-MM-DD
    QString customer_name;
    QString invoice_number;
    QString method;
    QString description;               // "入金 顧客名 請求書番号"
    std::vector<JournalAmount> debits; // the money received, then the fee when there is one
    JournalAmount credit;              // the receivable settled: amount + fee
};

std::vector<PaymentJournalEntry> payment_journal_entries(const std::vector<PaymentWithInvoice> &payments,
                                                         const PaymentAccounts &accounts = {});

// The entries of the payments dated within the bounds (YYYY-MM-DD, empty: open), by date.
std::vector<PaymentJournalEntry> read_payment_journal(const QString &date_from, const QString &date_to,
                                                      const PaymentAccounts &accounts = {});

} // namespace orvane
