// The amount each invoice asks for and what its payments settle, kept beside it (table
// invoice_amounts), so that the start page's overdue line and 「入金管理」 read only the invoices
// with something left instead of every invoice's lines.
//
// A kept row is only as good as what it was computed from: the schema's triggers drop it when its
// invoice's lines, rounding or type change and carry every payment into settled, whoever writes,
// and a row counts only for the tax rates it was computed with (the rates in force today, as
// invoice_amount_due takes them). A reader therefore never trusts the table alone: invoices
// without a row for today's rates are computed from their lines in the same snapshot.
#pragma once

#include "tax/tax_rates.h"

#include <QHash>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <functional>

namespace orvane {

struct InvoiceAmount
{
    std::int64_t amount_due = 0; // invoice_amount_due of its lines
    std::int64_t settled = 0;    // its payments plus deducted fees
};

// How many invoices have no row kept for the rates (two counts; nothing is scanned row by row).
std::int64_t count_invoices_without_amount(SQLite::Database &db, const RatesInForce &rates);

// Computes and keeps the row of every invoice that has none for the rates; returns how many.
// Runs in the caller's transaction, which must hold the write lock, so that the lines read and the
// rows written belong to one snapshot.
int fill_invoice_amounts(SQLite::Database &db, const RatesInForce &rates);

// invoice id → amount and settled, for the invoices with something left: the kept rows through the
// index of open invoices and, unless the caller has just counted none missing in this snapshot,
// the invoices without a kept row computed from their lines and payments.
QHash<std::int64_t, InvoiceAmount> read_open_invoice_amounts(SQLite::Database &db, const RatesInForce &rates,
                                                             bool none_missing = false);

// Runs read(db) in one snapshot of a new connection, with the rows of every invoice kept when the
// database allows: rows missing (a first start, lines changed, other rates today) are filled in
// the same transaction when the database is free at once. A reader never waits for another writer
// (the purchase sync at start-up) only to keep rows; then nothing is filled and read is told that
// rows are missing. read gets whether none is missing, for read_open_invoice_amounts.
void read_with_kept_invoice_amounts(const RatesInForce &rates,
                                    const std::function<void(SQLite::Database &, bool none_missing)> &read);

} // namespace orvane
