// Test data of the purchase side: invoiced lines, synced and hand-entered purchases, written
// through the record operations.
#pragma once

#include "db/database.h"
#include "db/purchases.h"
#include "db/quotes.h"

#include <QString>
#include <SQLiteCpp/SQLiteCpp.h>
#include <optional>

namespace orvane::test {

struct LineFields
{
    QString customer = QStringLiteral("客");
    QString project = QStringLiteral("案件");
    std::optional<QString> issued_at = QStringLiteral("2026-01-10T09:00:00");
    QString product = QStringLiteral("SSD 1TB");
    double unit_price = 10000; // the estimated cost
    double sale_price = 12000;
    std::int64_t quantity = 1;
    QString unit;
    QString source_url;
    QString shop_name;
};

// One invoice with one line; the line's id.
inline std::int64_t invoice_line(const LineFields &fields = {})
{
    const std::int64_t q = create_quote(fields.customer, fields.project, std::nullopt, {}, std::nullopt,
                                        DOCUMENT_TYPE_INVOICE, fields.issued_at);
    LineItem li;
    li.product_name = fields.product;
    li.unit_price = fields.unit_price;
    li.sale_price = fields.sale_price;
    li.quantity = fields.quantity;
    li.unit = fields.unit;
    li.source_url = fields.source_url;
    li.shop_name = fields.shop_name;
    li.margin_rate = 20;
    li.round_unit = 1;
    li.round_mode = QStringLiteral("none");
    return add_quote_item(q, li);
}

inline std::int64_t quote_of(std::int64_t item_id)
{
    SQLite::Database db = get_connection();
    SQLite::Statement st(db, "SELECT quote_id FROM quote_items WHERE id = ?");
    st.bind(1, static_cast<int64_t>(item_id));
    st.executeStep();
    return st.getColumn(0).getInt64();
}

// A purchase as the sync would store it; the mirror id.
inline std::int64_t synced_purchase(std::int64_t source_id, const QString &item, double total,
                                    const QString &supplier = QStringLiteral("Amazon.co.jp"),
                                    const QString &date = QStringLiteral("2026-01-08"))
{
    PurchaseInput p;
    p.source_purchase_id = source_id;
    p.item_name = item;
    p.quantity = 1;
    p.unit_price = total;
    p.total_price = total;
    p.purchase_date = date;
    p.supplier_name = supplier;
    p.supplier_address = QStringLiteral("order@shop.example");
    upsert_purchase_mirror(p);
    SQLite::Database db = get_connection();
    SQLite::Statement st(db, "SELECT id FROM purchase_mirror WHERE source_purchase_id = ?");
    st.bind(1, static_cast<int64_t>(source_id));
    st.executeStep();
    return st.getColumn(0).getInt64();
}

inline void match(std::int64_t mirror, std::int64_t item)
{
    set_purchase_mirror_match(mirror, item, quote_of(item), QStringLiteral("SSD"), QStringLiteral("客"),
                              12000, QStringLiteral("2026-01-10"));
}

} // namespace orvane::test
