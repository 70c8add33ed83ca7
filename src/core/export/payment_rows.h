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

// The simple table's section "■ 入金" after a blank row, when there are payments; returns the rows.
int append_payment_section(QString &text, const std::vector<PaymentJournalEntry> &entries);

} // namespace orvane
