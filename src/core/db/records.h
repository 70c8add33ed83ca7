// The records of the data store as typed values: one struct per table row (nullable columns are
// std::optional), plus the read shapes that the screens and exports use.
#pragma once

#include "tax/tax_rates.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

// One line of a quote or invoice (table quote_items). Unsaved lines of the editors use the same
// struct with id 0 / quote_id 0.
struct LineItem
{
    std::int64_t id = 0;
    std::int64_t quote_id = 0;
    QString product_name;
    QString product_detail;
    QString source_url;
    double unit_price = 0; // cost per unit
    std::int64_t quantity = 1;
    QString unit = QStringLiteral("個");
    double margin_rate = 0;
    std::int64_t round_unit = 1;
    QString round_mode = QStringLiteral("up"); // "up", "down", "none"
    double sale_price = 0;                     // per unit; tax-inclusive when tax_included
    QString fetched_at;
    bool tax_included = false;
    QString shop_name;
    QString invoice_number;
    std::optional<std::int64_t> inventory_mirror_id;
    TaxClass tax_class = TaxClass::Standard;
};

// A heading line (the delivery note a group of lines of a combined invoice came from): no quantity,
// no price, no cost and no unit, which the editors never write. Documents print it without figures.
inline bool is_heading_line(const LineItem &item)
{
    return item.quantity == 0 && item.sale_price == 0 && item.unit_price == 0 && item.unit.isEmpty();
}

// A quote, invoice or delivery-note source (table quotes), with its lines when read with them.
struct Quote
{
    std::int64_t id = 0;
    std::optional<std::int64_t> customer_id;
    QString customer_name;
    QString project_name;
    QString status = QStringLiteral("作成中");
    QString created_at;
    QString document_type = QStringLiteral("見積書");
    std::optional<QString> issued_at;
    QString notes;
    bool sent = false;
    std::optional<QString> validity_date;
    std::optional<QString> due_date;
    std::optional<QString> tax_rounding; // null, "round", "floor", "ceil"
    QString honorific = QStringLiteral("御中");
    std::vector<LineItem> items; // filled only by the reads that say so
};

// What a list of documents shows of one document: its header and, per line, only the amounts
// and two flags (no texts), enough for the exact totals and the row's menus.
struct QuoteSummary
{
    std::int64_t id = 0;
    QString customer_name;
    QString project_name;
    QString created_at;
    QString document_type;
    std::optional<QString> issued_at;
    bool sent = false;
    std::optional<QString> tax_rounding;
    std::optional<QString> due_date; // invoices: お支払期限 "YYYY-MM-DD"
    std::optional<std::int64_t> customer_id;
    std::vector<LineItem> amounts; // unit_price, quantity, sale_price and tax_included only
    bool has_source_url = false;
    bool has_tax_included = false;
};

struct Customer
{
    std::int64_t id = 0;
    QString name;
    QString furigana;
    QString postal_code;
    QString address;
    QString phone;
    QString fax;
    QString email;
    QString notes;
    QString default_honorific = QStringLiteral("御中");
    QString contact_name;
    QString created_at;
};

struct Product
{
    std::int64_t id = 0;
    QString name;
    double price = 0;
    double cost = 0;
    QString notes;
    QString created_at;
    QString unit = QStringLiteral("式");
    TaxClass tax_class = TaxClass::Standard;
};

struct Shortcut
{
    int slot = 0;
    QString label;
    QString url;
};

// A purchase of the mirror (table purchase_mirror). seller_name is computed by the mirror reads;
// remaining_quantity only by the stock reads.
struct Purchase
{
    std::int64_t id = 0;
    std::int64_t source_purchase_id = 0;
    QString item_name;
    double quantity = 0;
    double unit_price = 0; // tax-inclusive
    double total_price = 0;
    QString purchase_date;
    QString supplier_name;
    QString supplier_address;
    std::optional<std::int64_t> matched_item_id;
    std::optional<std::int64_t> matched_quote_id;
    std::optional<QString> matched_product_name;
    std::optional<QString> matched_customer_name;
    std::optional<double> matched_sales_amount;
    std::optional<QString> matched_invoice_date;
    bool inventory_dismissed = false;
    QString synced_at;
    std::optional<QString> source_removed_at;
    QString source = QStringLiteral("haverlit");
    bool entered_as_exclusive = false;
    double tax_rate = 0.10;
    QString seller_name;                      // computed by the mirror select
    std::optional<double> remaining_quantity; // stock reads only
};

// Input of upsert_purchase_mirror: the fields the sync copies from the companion ledger.
struct PurchaseInput
{
    std::int64_t source_purchase_id = 0;
    QString item_name;
    double quantity = 0;
    double unit_price = 0;
    double total_price = 0;
    QString purchase_date;
    QString supplier_name;
    QString supplier_address;
};

struct Allocation
{
    std::int64_t id = 0;
    std::int64_t mirror_id = 0;
    std::int64_t quote_item_id = 0;
    double quantity = 0;
    QString status = QStringLiteral("reserved"); // "reserved" or "confirmed"
    QString created_at;
};

struct MatchCandidate
{
    std::int64_t id = 0;
    std::int64_t mirror_id = 0;
    std::int64_t item_id = 0;
    std::int64_t quote_id = 0;
    QString product_name;
    QString customer_name;
    double sales_amount = 0;
    QString invoice_date;
    QString created_at;
};

// One invoiced line as the sales ledger reads it, with the per-invoice allotments.
struct SalesLine
{
    std::int64_t item_id = 0;
    std::int64_t quote_id = 0;
    QString customer_name;
    QString project_name;
    std::optional<QString> issued_at;
    QString quote_created_at;
    QString product_name;
    std::int64_t quantity = 1;
    QString unit;
    double unit_price = 0;
    double sale_price = 0;
    bool tax_included = false;
    QString source_url;
    QString fetched_at;
    QString shop_name;
    QString invoice_number;
    std::optional<QString> tax_rounding;
    TaxClass tax_class = TaxClass::Standard;
    int rate_percent = 10; // the rate of tax_class on the document's date
    // A standard-rate discount divided over both rates: the part of line_ex and line_tax that
    // belongs to the reduced rate (0 otherwise).
    double reduced_part_ex = 0;
    double reduced_part_tax = 0;
    double line_ex = 0;     // amount without tax
    double line_tax = 0;    // whole yen of the document tax allotted to the line
    double line_profit = 0; // share of the tax-inclusive total minus the line's cost
};

// The shop context of one sales line (for the registration-number lookup).
struct SalesItemShopContext
{
    QString product_name;
    QString source_url;
    QString shop_name;
    QString supplier_name;
    std::optional<std::int64_t> mirror_id;
};

// The settings row as a key → text map over SETTINGS_FIELDS (and, when read from a stored row,
// every other column of app_settings as text too). An empty value means "the default applies".
using Settings = QMap<QString, QString>;

} // namespace orvane
