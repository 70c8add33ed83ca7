// The payments' rows of the combined accounting export in each layout: for the journals one
// balanced row per debit line of a payment's entry against the receivable (the money received,
// then a deducted fee), for the simple table one row per payment.
#pragma once

#include "payments/payment_journal.h"
#include "text/csv.h"

#include <QString>
#include <vector>

namespace orvane {

// A row with the date the journal sorts it by.
struct DatedCsvRow
{
    QString date;
    CsvRow cells;
};

std::vector<DatedCsvRow> yayoi_payment_rows(const std::vector<PaymentJournalEntry> &entries);
std::vector<DatedCsvRow> mfcloud_payment_rows(const std::vector<PaymentJournalEntry> &entries);
// freee settles the receivable as income paid into the account; a deducted fee is an expense paid
// out of the same account, so the account ends with what really arrived.
std::vector<DatedCsvRow> freee_payment_rows(const std::vector<PaymentJournalEntry> &entries);

extern const CsvRow SIMPLE_PAYMENT_HEADER;
// The simple table's row of a payment: the money received, the fee deducted, the entry's lines.
CsvRow simple_payment_row(const PaymentJournalEntry &e);

} // namespace orvane
