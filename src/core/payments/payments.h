// Payments (入金) received against invoices: the records, their checks and reads, the marking of
// several invoices paid at once, and the record of reminders (督促) prepared for an invoice.
// Operations taking a connection run inside the caller's transaction; the others are one
// transaction each.
#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

inline const QString PAYMENT_METHOD_TRANSFER = QStringLiteral("振込");
inline const QString PAYMENT_METHOD_CASH = QStringLiteral("現金");
inline const QString PAYMENT_METHOD_CARD = QStringLiteral("カード");
inline const QString PAYMENT_METHOD_OTHER = QStringLiteral("その他");
// In the order the payment dialog offers them.
const QStringList &payment_methods();

// One payment (table payments). amount is what arrived; fee the transfer fee the customer's bank
// deducted, which we bear: amount + fee settles the invoice.
struct Payment
{
    std::int64_t id = 0;
    std::int64_t invoice_id = 0;
    QString paid_on; // YYYY-MM-DD
    std::int64_t amount = 0;
    std::int64_t fee = 0;
    QString method = PAYMENT_METHOD_TRANSFER;
    QString memo;
    QString created_at;

    std::int64_t settled() const { return amount + fee; }
};

// The sums of one invoice's payments.
struct PaymentSums
{
    std::int64_t amount = 0;
    std::int64_t fee = 0;
    int count = 0;
    QString last_paid_on;

    std::int64_t settled() const { return amount + fee; }
};

// What a payment is checked against: the invoice's amount still open without this payment (an
// edited payment's own amount counts as open) and the invoice's date.
struct PaymentContext
{
    std::int64_t left = 0;
    QDate invoice_date; // invalid: not checked
};

// The outcome of checking a payment before it is stored: an error refuses it; questions are asked
// (yes keeps it). overpayment is what it pays beyond the amount left.
struct PaymentCheck
{
    QString error;
    QStringList questions;
    std::int64_t overpayment = 0;

    bool ok() const { return error.isEmpty(); }
};
PaymentCheck check_payment(const Payment &payment, const PaymentContext &context, const QDate &today);

// A payment as the messages name it: "2026-01-05 30,000円（振込）".
QString payment_display_text(const Payment &payment);

// Stores a new payment and returns its id; the invoice must exist and be an invoice. Refuses
// (ValueError) what check_payment refuses; the questions are the caller's to ask before.
std::int64_t record_payment(SQLite::Database &db, const Payment &payment, const QDate &today);
std::int64_t record_payment(const Payment &payment, const QDate &today = QDate::currentDate());

// Changes date, amount, fee, method and memo of a stored payment; false when it is gone.
bool update_payment(SQLite::Database &db, const Payment &payment, const QDate &today);
bool update_payment(const Payment &payment, const QDate &today = QDate::currentDate());

// Deletes a payment; refused (ValueError naming the receipt) when a receipt was issued for it.
// False when it is gone.
bool delete_payment(SQLite::Database &db, std::int64_t payment_id);
bool delete_payment(std::int64_t payment_id);

std::optional<Payment> get_payment(SQLite::Database &db, std::int64_t payment_id);
// The invoice's payments, oldest first.
std::vector<Payment> list_payments(SQLite::Database &db, std::int64_t invoice_id);
std::vector<Payment> list_payments(std::int64_t invoice_id);

// A payment with the invoice it belongs to, as the accounting export names it.
struct PaymentWithInvoice
{
    Payment payment;
    QString customer_name;
    QString project_name;
    QString invoice_number; // the invoice's document number; empty when its date cannot be read
};
// The payments whose date lies within the bounds (YYYY-MM-DD, either empty: open), by date then id.
std::vector<PaymentWithInvoice> list_payments_between(SQLite::Database &db, const QString &date_from,
                                                      const QString &date_to);
std::vector<PaymentWithInvoice> list_payments_between(const QString &date_from, const QString &date_to);

// invoice id → the sums of its payments, for every invoice that has one (one query).
QHash<std::int64_t, PaymentSums> read_payment_sums(SQLite::Database &db);
// The same for the given invoices only.
QHash<std::int64_t, PaymentSums> read_payment_sums(SQLite::Database &db,
                                                   const QList<std::int64_t> &invoice_ids);

// Notes that a reminder was prepared for each invoice now; returns the time written.
QString record_reminders(SQLite::Database &db, const QList<std::int64_t> &invoice_ids);
// invoice id → the time of the last reminder prepared for it.
QHash<std::int64_t, QString> read_last_reminders(SQLite::Database &db);

// Marks the invoices paid in full on one date: a transfer of each one's amount left. Invoices
// already settled, missing or not invoices are skipped. Returns the payments made.
std::vector<Payment> mark_invoices_paid(const QList<std::int64_t> &invoice_ids, const QDate &paid_on,
                                        const QDate &today = QDate::currentDate());

// A life-cycle change refused because the invoice has payments; the message names them.
QString payments_block_message(const QString &document_name, const std::vector<Payment> &payments,
                               const QString &change);

} // namespace orvane
