#include "db/record_rows.h"

#include "tax/tax_rates.h"

#include <type_traits>

namespace orvane {

namespace sql {
// A stored tax class; rows written before lines had one read as the standard rate.
inline TaxClass tax_class(const SQLite::Column &c)
{
    return c.isNull() ? TaxClass::Standard : tax_class_from_int(c.getInt64());
}
} // namespace sql

namespace {

// Each list names a field once, with what the SELECT says for it and how its value is read.

#define Q(field, expr, conv) ORVANE_COLUMN(Quote, field, expr, conv)
constexpr sql::Column<Quote> QUOTE_TABLE[] = {
    Q(id, "q.id", integer),
    Q(customer_id, "q.customer_id", opt_integer),
    Q(customer_name, "q.customer_name", text),
    Q(project_name, "q.project_name", text),
    Q(status, "q.status", text),
    Q(created_at, "q.created_at", text),
    Q(document_type, "q.document_type", text),
    Q(issued_at, "q.issued_at", opt_text),
    Q(notes, "q.notes", text),
    Q(sent, "q.sent", flag),
    Q(validity_date, "q.validity_date", opt_text),
    Q(due_date, "q.due_date", opt_text),
    Q(tax_rounding, "q.tax_rounding", opt_text),
    Q(honorific, "q.honorific", text),
};
#undef Q

#define L(field, expr, conv) ORVANE_COLUMN(LineItem, field, expr, conv)
constexpr sql::Column<LineItem> LINE_ITEM_TABLE[] = {
    L(id, "i.id", integer),
    L(quote_id, "i.quote_id", integer),
    L(product_name, "i.product_name", text),
    L(product_detail, "i.product_detail", text),
    L(source_url, "i.source_url", text),
    L(unit_price, "i.unit_price", real),
    L(quantity, "i.quantity", integer),
    L(unit, "i.unit", text),
    L(margin_rate, "i.margin_rate", real),
    L(round_unit, "i.round_unit", integer),
    L(round_mode, "i.round_mode", text),
    L(sale_price, "i.sale_price", real),
    L(fetched_at, "i.fetched_at", text),
    L(tax_included, "i.tax_included", flag),
    L(shop_name, "i.shop_name", text),
    L(invoice_number, "i.invoice_number", text),
    L(inventory_mirror_id, "i.inventory_mirror_id", opt_integer),
    L(tax_class, "i.tax_class", tax_class),
};
#undef L

// An invoiced line with its invoice's header fields (quote_items i JOIN quotes q).
#define S(field, expr, conv) ORVANE_COLUMN(SalesLine, field, expr, conv)
constexpr sql::Column<SalesLine> SALES_LINE_TABLE[] = {
    S(item_id, "i.id", integer),
    S(quote_id, "q.id", integer),
    S(customer_name, "q.customer_name", text),
    S(project_name, "q.project_name", text),
    S(issued_at, "q.issued_at", opt_text),
    S(quote_created_at, "q.created_at", text),
    S(product_name, "i.product_name", text),
    S(quantity, "i.quantity", integer),
    S(unit, "i.unit", text),
    S(unit_price, "i.unit_price", real),
    S(sale_price, "i.sale_price", real),
    S(tax_included, "i.tax_included", flag),
    S(source_url, "i.source_url", text),
    S(fetched_at, "i.fetched_at", text),
    S(shop_name, "i.shop_name", text),
    S(invoice_number, "i.invoice_number", text),
    S(tax_rounding, "q.tax_rounding", opt_text),
    S(tax_class, "i.tax_class", tax_class),
};
#undef S

#define P(field, expr, conv) ORVANE_COLUMN(Purchase, field, expr, conv)
constexpr sql::Column<Purchase> PURCHASE_TABLE[] = {
    P(id, "pm.id", integer),
    P(source_purchase_id, "pm.source_purchase_id", integer),
    P(item_name, "pm.item_name", text),
    P(quantity, "pm.quantity", real),
    P(unit_price, "pm.unit_price", real),
    P(total_price, "pm.total_price", real),
    P(purchase_date, "pm.purchase_date", text),
    P(supplier_name, "pm.supplier_name", text),
    P(supplier_address, "pm.supplier_address", text),
    P(matched_item_id, "pm.matched_item_id", opt_integer),
    P(matched_quote_id, "pm.matched_quote_id", opt_integer),
    P(matched_product_name, "pm.matched_product_name", opt_text),
    P(matched_customer_name, "pm.matched_customer_name", opt_text),
    P(matched_sales_amount, "pm.matched_sales_amount", opt_real),
    P(matched_invoice_date, "pm.matched_invoice_date", opt_text),
    P(inventory_dismissed, "pm.inventory_dismissed", flag),
    P(synced_at, "pm.synced_at", text),
    P(source_removed_at, "pm.source_removed_at", opt_text),
    P(source, "pm.source", text),
    P(entered_as_exclusive, "pm.entered_as_exclusive", flag),
    P(tax_rate, "pm.tax_rate", real),
    // The seller shown for a purchase: the shop written on its matched line, else on the first
    // confirmed allocation's line that has one.
    ORVANE_DERIVED_COLUMN(
        Purchase, seller_name,
        "COALESCE((SELECT NULLIF(qi.shop_name, '') FROM quote_items qi WHERE qi.id = pm.matched_item_id), "
        "(SELECT qi.shop_name FROM inventory_allocations a JOIN quote_items qi ON qi.id = a.quote_item_id "
        "WHERE a.mirror_id = pm.id AND a.status = 'confirmed' AND qi.shop_name <> '' ORDER BY a.id LIMIT 1), "
        "'')",
        text),
    ORVANE_DERIVED_COLUMN(Purchase, remaining_quantity, ORVANE_PURCHASE_REMAINING, real),
};
#undef P

// The fields the sync copies from the companion ledger, as the mirror holds them.
#define I(field, conv) ORVANE_COLUMN(PurchaseInput, field, #field, conv)
constexpr sql::Column<PurchaseInput> PURCHASE_INPUT_TABLE[] = {
    I(source_purchase_id, integer), I(item_name, text),     I(quantity, real),      I(unit_price, real),
    I(total_price, real),           I(purchase_date, text), I(supplier_name, text), I(supplier_address, text),
};
#undef I

#define A(field, conv) ORVANE_COLUMN(Allocation, field, #field, conv)
constexpr sql::Column<Allocation> ALLOCATION_TABLE[] = {
    A(id, integer),    A(mirror_id, integer), A(quote_item_id, integer),
    A(quantity, real), A(status, text),       A(created_at, text),
};
#undef A

#define M(field, conv) ORVANE_COLUMN(MatchCandidate, field, #field, conv)
constexpr sql::Column<MatchCandidate> MATCH_CANDIDATE_TABLE[] = {
    M(id, integer),        M(mirror_id, integer), M(item_id, integer),
    M(quote_id, integer),  M(product_name, text), M(customer_name, text),
    M(sales_amount, real), M(invoice_date, text), M(created_at, text),
};
#undef M

#define C(field, conv) ORVANE_COLUMN(Customer, field, #field, conv)
constexpr sql::Column<Customer> CUSTOMER_TABLE[] = {
    C(id, integer),        C(name, text),
    C(furigana, text),     C(postal_code, text),
    C(address, text),      C(phone, text),
    C(fax, text),          C(email, text),
    C(notes, text),        C(default_honorific, text),
    C(contact_name, text), C(created_at, text),
};
#undef C

#define R(field, conv) ORVANE_COLUMN(Product, field, #field, conv)
constexpr sql::Column<Product> PRODUCT_TABLE[] = {
    R(id, integer), R(name, text),       R(price, real), R(cost, real),
    R(notes, text), R(created_at, text), R(unit, text),  R(tax_class, tax_class),
};
#undef R

// The full reader of a table, made once.
template <const auto &Table> const auto &every_column()
{
    static const auto rows =
        sql::RowReader<typename std::remove_cvref_t<decltype(Table[0])>::Record>::every(Table);
    return rows;
}

} // namespace

const sql::RowReader<Quote> &quote_rows()
{
    return every_column<QUOTE_TABLE>();
}

const sql::RowReader<LineItem> &line_item_rows()
{
    return every_column<LINE_ITEM_TABLE>();
}

const sql::RowReader<SalesLine> &sales_line_rows()
{
    return every_column<SALES_LINE_TABLE>();
}

const sql::RowReader<Purchase> &purchase_rows()
{
    return every_column<PURCHASE_TABLE>();
}

const sql::RowReader<PurchaseInput> &purchase_input_rows()
{
    return every_column<PURCHASE_INPUT_TABLE>();
}

const sql::RowReader<Allocation> &allocation_rows()
{
    return every_column<ALLOCATION_TABLE>();
}

const sql::RowReader<MatchCandidate> &match_candidate_rows()
{
    return every_column<MATCH_CANDIDATE_TABLE>();
}

const sql::RowReader<Customer> &customer_rows()
{
    return every_column<CUSTOMER_TABLE>();
}

const sql::RowReader<Product> &product_rows()
{
    return every_column<PRODUCT_TABLE>();
}

const sql::RowReader<Purchase> &purchase_rows_with_seller()
{
    static const auto rows = sql::RowReader<Purchase>::every(PURCHASE_TABLE, {"seller_name"});
    return rows;
}

const sql::RowReader<Purchase> &purchase_rows_with_remaining()
{
    static const auto rows =
        sql::RowReader<Purchase>::every(PURCHASE_TABLE, {"seller_name", "remaining_quantity"});
    return rows;
}

sql::RowReader<Quote> quote_rows_only(std::initializer_list<const char *> names)
{
    return sql::RowReader<Quote>::only(QUOTE_TABLE, names);
}
sql::RowReader<LineItem> line_item_rows_only(std::initializer_list<const char *> names)
{
    return sql::RowReader<LineItem>::only(LINE_ITEM_TABLE, names);
}
sql::RowReader<SalesLine> sales_line_rows_only(std::initializer_list<const char *> names)
{
    return sql::RowReader<SalesLine>::only(SALES_LINE_TABLE, names);
}
sql::RowReader<Purchase> purchase_rows_only(std::initializer_list<const char *> names)
{
    return sql::RowReader<Purchase>::only(PURCHASE_TABLE, names);
}

} // namespace orvane
