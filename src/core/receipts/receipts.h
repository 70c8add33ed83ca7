// Receipts (領収書) for money received: issued from one payment or for a paid invoice as a whole,
// numbered in their own series, stored with what they state so that a second issue (「再発行」)
// prints the same receipt.
#pragma once

#include "db/records.h"
#include "money/money.h"

#include <QDate>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

inline const QString DEFAULT_RECEIPT_PROVISO = QStringLiteral("お品代として");

// The amounts of one tax rate on a receipt.
struct ReceiptRateAmounts
{
    QString rate_label; // "10%"
    std::int64_t net = 0;
    std::int64_t tax = 0;

    std::int64_t gross() const { return net + tax; }
    bool operator==(const ReceiptRateAmounts &) const = default;
};

// The per-rate breakdown of an amount received against an invoice issued on date: the whole
// invoice's own amounts per rate when the amount is its total, else the amount split in the
// proportion of the invoice's rates and tax. Standard rate first, then reduced.
std::vector<ReceiptRateAmounts> receipt_breakdown(const std::vector<LineItem> &items,
                                                  const TaxRounding &tax_rounding, std::int64_t amount,
                                                  const QDate &date = {});

struct Receipt
{
    std::int64_t id = 0;
    QString number; // R-2026-00001
    std::int64_t invoice_id = 0;
    std::optional<std::int64_t> payment_id; // null: for the invoice as a whole
    std::int64_t amount = 0;                // received, tax included
    QString addressee;
    QString honorific = QStringLiteral("様");
    QString proviso = DEFAULT_RECEIPT_PROVISO;
    QString method;      // 振込, 現金, カード, その他, or several joined by "・"
    QString received_on; // YYYY-MM-DD
    bool tax_stated = true;
    std::vector<ReceiptRateAmounts> breakdown;
    int issue_count = 1;
    QString issued_at;
    QString last_issued_at;

    std::int64_t tax() const;
    bool reissue() const { return issue_count > 1; }
};

// What the user fills in before a receipt is issued; default_receipt_request proposes it.
struct ReceiptRequest
{
    std::int64_t invoice_id = 0;
    std::optional<std::int64_t> payment_id;
    QString addressee;
    QString honorific;
    QString proviso = DEFAULT_RECEIPT_PROVISO;
    std::int64_t amount = 0;
    bool tax_stated = true;
};

// The proposal for a payment (or, without one, for the invoice as a whole): the invoice's customer
// and honorific, the default 但し書き and the whole amount received. ValueError when the invoice or
// payment is missing, or the invoice as a whole is not paid.
ReceiptRequest default_receipt_request(std::int64_t invoice_id, std::optional<std::int64_t> payment_id);

// Issues a receipt with the next number of the year. Refused (ValueError) for more than was
// received (counting the receipts already issued for the invoice), for zero, for a payment that
// already has its receipt, and without an addressee.
Receipt issue_receipt(const ReceiptRequest &request, const QDate &today = QDate::currentDate());

// The same receipt issued once more: its count goes up, so it prints 「再発行」.
Receipt reissue_receipt(std::int64_t receipt_id);

std::optional<Receipt> get_receipt(SQLite::Database &db, std::int64_t receipt_id);
std::optional<Receipt> get_receipt(std::int64_t receipt_id);
// The receipt of a payment (or of the invoice as a whole when payment_id is null), if issued.
std::optional<Receipt> find_receipt(std::int64_t invoice_id, std::optional<std::int64_t> payment_id);
std::vector<Receipt> list_receipts(SQLite::Database &db, std::int64_t invoice_id);

// The number after the year's last one: "R-2026-00001" for the first of 2026.
QString next_receipt_number(SQLite::Database &db, int year);

} // namespace orvane
