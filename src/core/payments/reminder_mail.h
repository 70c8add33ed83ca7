// The reminder mail (督促) for overdue invoices of one customer: subject and body from the
// templates of the settings, with placeholders for the customer, the invoice numbers, the amounts
// left, the due dates and the bank account.
#pragma once

#include "db/records.h"
#include "documents/quote_email.h"
#include "payments/payment_status.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace orvane {

// The placeholders a reminder template may use.
inline const QStringList REMINDER_PLACEHOLDERS = {
    QStringLiteral("customer_name"), QStringLiteral("invoice_numbers"), QStringLiteral("invoice_lines"),
    QStringLiteral("amount_left"),   QStringLiteral("due_dates"),       QStringLiteral("bank_account"),
    QStringLiteral("company_name"),
};

struct ReminderMail
{
    QString to;
    QString subject;
    QString body;
    QList<std::int64_t> invoice_ids;
    bool template_error = false; // a template could not be filled; both are shown as typed
};

// The values of the placeholders for these invoices (all of one customer).
TemplateValues reminder_values(const std::vector<InvoiceBalance> &invoices, const Settings &settings);

// ValueError when there is no invoice, an invoice owes nothing, or they are of several customers.
ReminderMail build_reminder_mail(const std::vector<InvoiceBalance> &invoices, const Settings &settings,
                                 const std::optional<Customer> &customer);

// Reads the invoices, the settings and the customer, builds the mail and notes the reminder on each
// invoice, in one transaction.
ReminderMail prepare_reminder(const QList<std::int64_t> &invoice_ids,
                              const QDate &today = QDate::currentDate());

} // namespace orvane
