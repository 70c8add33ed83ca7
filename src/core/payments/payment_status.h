// The payment state of an invoice — 未入金, 一部入金, 入金済 or 期限超過 (n日) — from its total, its
// payments and its due date, and the balances of all invoices as the lists and the start page show
// them.
#pragma once

#include "db/records.h"
#include "money/money.h"
#include "payments/payments.h"
#include "tax/tax_rates.h"

#include <QDate>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

enum class PaymentState {
    Unpaid,
    Partial,
    Paid,
    Overdue,
};

struct PaymentStatus
{
    PaymentState state = PaymentState::Unpaid;
    std::int64_t total = 0;    // the invoice's tax-inclusive total, whole yen
    std::int64_t settled = 0;  // payments plus deducted fees
    std::int64_t left = 0;     // still owed; 0 once settled
    std::int64_t overpaid = 0; // paid beyond the total
    int overdue_days = 0;      // days past the due date while something is owed
};

// Overdue once the day after the due date has begun and something is still owed; without a due
// date an invoice is never overdue.
PaymentStatus payment_status(std::int64_t total, std::int64_t settled, const std::optional<QString> &due_date,
                             const QDate &today);

// "未入金", "一部入金", "入金済", "期限超過 (3日)".
QString payment_status_label(const PaymentStatus &status);
// The filter key of the lists: "unpaid", "partial", "paid", "overdue".
QString payment_state_key(PaymentState state);

// The amount an invoice asks for: its tax-inclusive total in whole yen (half to even), as printed,
// at the rates in force on its issue date.
std::int64_t invoice_amount_due(const std::vector<LineItem> &items, const TaxRounding &tax_rounding,
                                const QDate &issue_date);

// The document number of an invoice as its list shows it.
QString invoice_list_number(std::int64_t id, const std::optional<QString> &issued_at,
                            const QString &created_at);

// One invoice with what has been paid and what is owed.
struct InvoiceBalance
{
    std::int64_t id = 0;
    QString number;
    QString customer_name;
    std::optional<std::int64_t> customer_id;
    QString project_name;
    QString issued_on; // YYYY-MM-DD of issued_at (created_at when missing)
    std::optional<QString> due_date;
    PaymentStatus status;
    int payment_count = 0;
    QString last_reminder; // when a reminder was last prepared, or empty
};

// Every invoice's balance, newest first, in one connection: three queries whatever the count.
std::vector<InvoiceBalance> read_invoice_balances(SQLite::Database &db, const QDate &today);
// The balance of one invoice; nothing when it is missing or not an invoice.
std::optional<InvoiceBalance> read_invoice_balance(SQLite::Database &db, std::int64_t invoice_id,
                                                   const QDate &today);

// What open_invoices(read_invoice_balances(db, today)) gives, read through the kept amounts
// (invoice_amounts.h): only the invoices with something left are read, and lines only for the
// invoices whose amount is not kept (none_missing: the caller has counted none in this snapshot).
std::vector<InvoiceBalance> read_open_invoice_balances(SQLite::Database &db, const QDate &today,
                                                       const RatesInForce &rates = rates_in_force(),
                                                       bool none_missing = false);
// The same in a connection of its own, keeping first the amounts that are missing when the
// database is free (read_with_kept_invoice_amounts).
std::vector<InvoiceBalance> read_open_invoice_balances(const QDate &today = QDate::currentDate());

// The invoices with something owed: overdue first (longest overdue first), then by due date (none
// last), then by number.
std::vector<InvoiceBalance> open_invoices(const std::vector<InvoiceBalance> &balances);

struct OverdueSummary
{
    int count = 0;
    std::int64_t left = 0;
};
OverdueSummary overdue_summary(const std::vector<InvoiceBalance> &balances);
// The same for the whole database, as the start page shows it: from the open invoices' kept
// amounts, keeping first what is missing when the database is free.
OverdueSummary read_overdue_summary(const QDate &today = QDate::currentDate());

// What a payment of the invoice is checked against, leaving out the payment being edited.
// ValueError when the invoice is missing or not an invoice.
PaymentContext payment_context(SQLite::Database &db, std::int64_t invoice_id,
                               std::optional<std::int64_t> edited_payment_id = std::nullopt);
PaymentContext payment_context(std::int64_t invoice_id,
                               std::optional<std::int64_t> edited_payment_id = std::nullopt);

} // namespace orvane
