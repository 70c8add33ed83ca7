// The bookings behind the services' import layouts: one entry per invoice (a line per tax rate,
// the receivable on the first) and one per purchase, with the names still as mapping keys. Each
// layout writes these entries in its own columns, so the amounts are the same in all of them.
#pragma once

#include "accounting/accounting_mapping.h"
#include "accounting/sales_allocation.h"
#include "db/records.h"
#include "payments/payment_journal.h"
#include "text/invoice_number.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <vector>

namespace orvane {

// What a layout reads besides the records: the printed due date of each invoice (quote id →
// YYYY-MM-DD) and the registration numbers of the purchases.
struct JournalContext
{
    QHash<std::int64_t, QString> due_dates;
    InvoiceNumbers numbers;
};

// How much of a purchase's tax may be deducted, by the purchase date and whether the seller issues
// qualified invoices (a registration number): before 2023-10-01 there was no invoice system and the
// services take no invoice kind; afterwards a qualified invoice is deducted in full and any other
// purchase by the transitional percentage of its date (80 % until 2026-09-30, then 70 %, 50 % from
// 2028-10-01, 30 % from 2030-10-01, nothing from 2031-10-01).
struct InputTaxDeduction
{
    bool invoice_system = false; // the date is on or after 2023-10-01
    bool qualified = true;
    int percent = 100; // 100 for a qualified invoice; the transitional percentage otherwise
};
InputTaxDeduction input_tax_deduction(const QString &date, bool qualified);
// The tax category a side is booked with: a purchase's own, except that a purchase of which nothing
// may be deducted any more is booked outside the tax (対象外).
QString booked_tax_key(const QString &tax_key, const InputTaxDeduction &deduction);
// A purchase's tax category (仕入 10 % or 8 %), the one the invoice kind belongs to.
bool is_purchase_tax_key(const QString &tax_key);

struct JournalSide
{
    QString account; // mapping key; empty for a side left open in a compound entry
    QString tax;     // mapping key of the tax category
    std::int64_t amount = 0;
    std::int64_t tax_amount = 0;
    bool profit_and_loss = false; // 売上高, 仕入高, 支払手数料: the side that carries the department
};

struct JournalLine
{
    JournalSide debit;
    JournalSide credit;
};

struct JournalEntry
{
    bool sale = true;
    bool payment = false;        // a payment received against an invoice (sale is false)
    QString date;                // YYYY-MM-DD
    QString number;              // the invoice's document number; empty for a purchase
    QString due_date;            // YYYY-MM-DD, invoices only
    QString partner;             // customer or supplier
    QString description;         // 摘要, guarded and cut
    QString item;                // purchase item name
    InputTaxDeduction deduction; // purchases (a registration number or not) and a payment's fee
    std::vector<JournalLine> lines;
    std::int64_t amount = 0; // the invoice's total or the purchase amount
};

std::vector<JournalEntry> sales_entries(const std::vector<SalesLine> &lines, const JournalContext &context);
std::vector<JournalEntry> purchase_entries(const std::vector<Purchase> &purchases,
                                           const JournalContext &context);
// A payment: the money in the bank (or the till) against the receivable, and a fee the
// customer's bank deducted as our 支払手数料 on a second line.
std::vector<JournalEntry> payment_entries(const std::vector<PaymentJournalEntry> &payments);
// Sales, purchase and payment entries; sorted by date (stable: on one day sales, then purchases,
// then payments, each in its order) when sorted is set, as the combined export writes them.
std::vector<JournalEntry> journal_entries(const std::vector<SalesLine> &lines,
                                          const std::vector<Purchase> &purchases,
                                          const std::vector<PaymentJournalEntry> &payments,
                                          const JournalContext &context, bool sorted);

// "YYYY/MM/DD" as all three services read dates; the text as it is when it is no date.
QString slash_date(const QString &iso_date);

} // namespace orvane
