// One invoice for a period of deliveries (合算請求): the delivery notes of a customer in a period —
// its invoices, from which the delivery notes are printed — are gathered into one new invoice whose
// tax is computed once per rate over all of it. Each included note is marked 「請求済（番号）」 and
// refused by a second combined invoice; deleting the combined invoice or turning it back into a
// quote frees them (the link rows go with it, see the schema).
#pragma once

#include "billing/closing_rule.h"
#include "db/records.h"

#include <QHash>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

// A delivery note in the period: an invoice of the customer, with the figures it prints.
struct DeliveryNote
{
    std::int64_t quote_id = 0;
    QString number; // as its delivery note prints it
    QDate date;     // the issue date
    QString project_name;
    double subtotal = 0;
    double total = 0;
    std::optional<std::int64_t> billed_invoice_id;
    QString billed_invoice_number;
    std::vector<LineItem> items;
    std::optional<QString> tax_rounding;
};

// 「請求済（20261130-88）」
QString billed_mark(const QString &invoice_number);

// The invoices of the customer (by id, or by name for a customer not in the master) issued in the
// period, oldest first, with their lines; invoices that are themselves combined invoices are left
// out. Billed ones are listed too, with the invoice that holds them.
std::vector<DeliveryNote> list_delivery_notes(SQLite::Database &db, std::optional<std::int64_t> customer_id,
                                              const QString &customer_name, const BillingPeriod &period);

enum class CombinedLayout {
    Grouped,    // every note's lines under a heading with its number and date
    OnePerNote, // one line per note (and rate): 「納品書 番号（日付）」 with its amount without tax
};

// The lines of the combined invoice from the chosen notes, in the given order.
std::vector<LineItem> combined_invoice_lines(const std::vector<DeliveryNote> &notes, CombinedLayout layout);

struct CombinedInvoiceRequest
{
    std::optional<std::int64_t> customer_id;
    QString customer_name;
    QString honorific = QStringLiteral("御中");
    BillingPeriod period;
    std::vector<std::int64_t> note_ids;
    CombinedLayout layout = CombinedLayout::Grouped;
    QDate issue_date; // invalid: today
    QDate due_date;   // invalid: the document default
};

// Creates the invoice and marks its notes, in one transaction. Throws ValueError with a Japanese
// message when no note is chosen, a note does not exist or is not an invoice of this customer, or a
// note is billed already (the message names that invoice). Returns the new invoice's id.
std::int64_t create_combined_invoice(SQLite::Database &db, const CombinedInvoiceRequest &request);

// The combined invoice that holds a note, as (id, number); nothing when it is not billed.
std::optional<std::pair<std::int64_t, QString>> billed_by(SQLite::Database &db, std::int64_t note_id);

// Every billed note → the number of its combined invoice (for the lists' marks).
QHash<std::int64_t, QString> billed_numbers(SQLite::Database &db);

// The notes a combined invoice holds, in their order.
std::vector<std::int64_t> notes_of_invoice(SQLite::Database &db, std::int64_t invoice_id);

// Frees the notes of a combined invoice (also done by the schema when it is deleted or turned back).
void release_notes(SQLite::Database &db, std::int64_t invoice_id);

} // namespace orvane
