// Invoice registration numbers of suppliers, purchases and lines, and the shop context of a sales
// line by which the number is looked up.
#include "db/purchases.h"

#include "db/database.h"
#include "db/sql_util.h"
#include "errors.h"

namespace orvane {

namespace {

const QString EMPTY_SUPPLIER_MESSAGE = QStringLiteral("仕入先名が空のため登録番号を保存できません");

} // namespace

std::optional<SalesItemShopContext> get_sales_item_shop_context(SQLite::Database &db, std::int64_t item_id)
{
    SQLite::Statement line(db, "SELECT product_name, source_url, shop_name FROM quote_items WHERE id = ?");
    sql::bind_all(line, item_id);
    if (!line.executeStep())
        return std::nullopt;
    SalesItemShopContext ctx;
    ctx.product_name = sql::text(line.getColumn(0));
    ctx.source_url = sql::text(line.getColumn(1));
    ctx.shop_name = sql::text(line.getColumn(2));
    SQLite::Statement match(db, "SELECT id, supplier_name FROM purchase_mirror WHERE matched_item_id = ? "
                                "ORDER BY id LIMIT 1");
    sql::bind_all(match, item_id);
    if (match.executeStep()) {
        ctx.mirror_id = sql::integer(match.getColumn(0));
        ctx.supplier_name = sql::text(match.getColumn(1));
    }
    return ctx;
}

std::optional<SalesItemShopContext> get_sales_item_shop_context(std::int64_t item_id)
{
    return sql::read([&](SQLite::Database &db) { return get_sales_item_shop_context(db, item_id); });
}

// --- Registration numbers ----------------------------------------------------------------------------

QMap<QString, QString> get_supplier_invoice_numbers(SQLite::Database &db)
{
    QMap<QString, QString> out;
    SQLite::Statement st(db, "SELECT supplier_name, registration_number FROM supplier_invoice_numbers");
    while (st.executeStep())
        out.insert(sql::text(st.getColumn(0)), sql::text(st.getColumn(1)));
    return out;
}

QMap<QString, QString> get_supplier_invoice_numbers()
{
    return sql::read([](SQLite::Database &db) { return get_supplier_invoice_numbers(db); });
}

void set_supplier_invoice_number(SQLite::Database &db, const QString &supplier_name,
                                 const QString &registration_number)
{
    const QString name = supplier_name.trimmed();
    if (name.isEmpty())
        throw ValueError(EMPTY_SUPPLIER_MESSAGE);
    if (registration_number.trimmed().isEmpty())
        sql::exec(db, "DELETE FROM supplier_invoice_numbers WHERE supplier_name = ?", name);
    else
        sql::exec(db,
                  "INSERT OR REPLACE INTO supplier_invoice_numbers (supplier_name, registration_number, "
                  "updated_at) "
                  "VALUES (?, ?, ?)",
                  name, registration_number, current_timestamp());
}

void set_supplier_invoice_number(const QString &supplier_name, const QString &registration_number)
{
    if (supplier_name.trimmed().isEmpty())
        throw ValueError(EMPTY_SUPPLIER_MESSAGE);
    sql::write(
        [&](SQLite::Database &db) { set_supplier_invoice_number(db, supplier_name, registration_number); });
}

bool import_supplier_invoice_number(SQLite::Database &db, const QString &supplier_name,
                                    const QString &registration_number)
{
    const QString name = supplier_name.trimmed();
    // Blanks around the number are no part of it, and a number of blanks is none.
    const QString number = registration_number.trimmed();
    if (name.isEmpty() || number.isEmpty())
        return false;
    if (sql::query_int(db, "SELECT 1 FROM supplier_invoice_numbers WHERE supplier_name = ?", name))
        return false;
    // A number the user deleted after it was imported is not brought back unless it changed.
    if (sql::query_int(
            db, "SELECT 1 FROM supplier_invoice_imports WHERE supplier_name = ? AND imported_number = ?",
            name, number))
        return false;
    sql::exec(db,
              "INSERT INTO supplier_invoice_numbers (supplier_name, registration_number, updated_at) VALUES "
              "(?, ?, ?)",
              name, number, current_timestamp());
    sql::exec(
        db, "INSERT OR REPLACE INTO supplier_invoice_imports (supplier_name, imported_number) VALUES (?, ?)",
        name, number);
    return true;
}

bool import_supplier_invoice_number(const QString &supplier_name, const QString &registration_number)
{
    return sql::write([&](SQLite::Database &db) {
        return import_supplier_invoice_number(db, supplier_name, registration_number);
    });
}

QMap<std::int64_t, QString> get_purchase_invoice_numbers(SQLite::Database &db)
{
    QMap<std::int64_t, QString> out;
    SQLite::Statement st(db, "SELECT mirror_id, registration_number FROM purchase_invoice_numbers");
    while (st.executeStep())
        out.insert(sql::integer(st.getColumn(0)), sql::text(st.getColumn(1)));
    return out;
}

QMap<std::int64_t, QString> get_purchase_invoice_numbers()
{
    return sql::read([](SQLite::Database &db) { return get_purchase_invoice_numbers(db); });
}

void set_purchase_invoice_number(SQLite::Database &db, std::int64_t mirror_id,
                                 const QString &registration_number)
{
    if (registration_number.trimmed().isEmpty())
        sql::exec(db, "DELETE FROM purchase_invoice_numbers WHERE mirror_id = ?", mirror_id);
    else
        sql::exec(
            db,
            "INSERT OR REPLACE INTO purchase_invoice_numbers (mirror_id, registration_number, updated_at) "
            "VALUES (?, ?, ?)",
            mirror_id, registration_number, current_timestamp());
}

void set_purchase_invoice_number(std::int64_t mirror_id, const QString &registration_number)
{
    sql::write(
        [&](SQLite::Database &db) { set_purchase_invoice_number(db, mirror_id, registration_number); });
}

QMap<std::int64_t, QString> get_item_invoice_numbers(SQLite::Database &db)
{
    QMap<std::int64_t, QString> out;
    {
        SQLite::Statement st(db, "SELECT quote_item_id, registration_number FROM item_invoice_numbers");
        while (st.executeStep())
            out.insert(sql::integer(st.getColumn(0)), sql::text(st.getColumn(1)));
    }
    // A line's own number wins over the older per-line table.
    SQLite::Statement st(db, "SELECT id, invoice_number FROM quote_items WHERE invoice_number <> ''");
    while (st.executeStep())
        out.insert(sql::integer(st.getColumn(0)), sql::text(st.getColumn(1)));
    return out;
}

QMap<std::int64_t, QString> get_item_invoice_numbers()
{
    return sql::read([](SQLite::Database &db) { return get_item_invoice_numbers(db); });
}

void set_item_invoice_number(SQLite::Database &db, std::int64_t item_id, const QString &registration_number)
{
    sql::exec(db, "UPDATE quote_items SET invoice_number = ? WHERE id = ?", registration_number, item_id);
    sql::exec(db, "DELETE FROM item_invoice_numbers WHERE quote_item_id = ?", item_id);
}

void set_item_invoice_number(std::int64_t item_id, const QString &registration_number)
{
    sql::write([&](SQLite::Database &db) { set_item_invoice_number(db, item_id, registration_number); });
}

} // namespace orvane
