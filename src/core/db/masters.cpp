#include "db/masters.h"

#include "db/database.h"
#include "db/record_rows.h"
#include "db/sql_util.h"
#include "errors.h"
#include "text/name_order.h"

namespace orvane {

namespace {

QString product_unit(const QString &unit)
{
    return unit.isEmpty() ? QStringLiteral("式") : unit;
}

void check_slot(int slot)
{
    if (slot < 0 || slot >= SHORTCUT_SLOT_COUNT)
        throw ValueError(QStringLiteral("ショートカットの番号が範囲外です: %1（0〜%2）")
                             .arg(slot)
                             .arg(SHORTCUT_SLOT_COUNT - 1));
}

// INSERT ... ON CONFLICT over the settings columns; the column names come from SETTINGS_FIELDS only.
const std::string &save_settings_sql()
{
    static const std::string sql = [] {
        QString columns = QStringLiteral("id");
        QString values = QStringLiteral("1");
        QString updates;
        for (const QString &field : SETTINGS_FIELDS) {
            columns += QStringLiteral(", ") + field;
            values += QStringLiteral(", ?");
            if (!updates.isEmpty())
                updates += QStringLiteral(", ");
            updates += field + QStringLiteral(" = excluded.") + field;
        }
        return QStringLiteral("INSERT INTO app_settings (%1) VALUES (%2) ON CONFLICT (id) DO UPDATE SET %3")
            .arg(columns, values, updates)
            .toStdString();
    }();
    return sql;
}

} // namespace

// --- Customers ---------------------------------------------------------------------------------------

std::int64_t create_customer(SQLite::Database &db, const Customer &c)
{
    sql::exec(db,
              "INSERT INTO customers (name, furigana, postal_code, address, phone, fax, email, notes, "
              "default_honorific, contact_name, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              c.name, c.furigana, c.postal_code, c.address, c.phone, c.fax, c.email, c.notes,
              c.default_honorific, c.contact_name, current_timestamp());
    return db.getLastInsertRowid();
}

std::int64_t create_customer(const Customer &customer)
{
    return sql::write([&](SQLite::Database &db) { return create_customer(db, customer); });
}

std::vector<std::int64_t> create_customers(SQLite::Database &db, const std::vector<Customer> &customers)
{
    // One prepared statement for the whole batch: an import of thousands stays one quick write.
    SQLite::Statement st(db,
                         "INSERT INTO customers (name, furigana, postal_code, address, phone, fax, email, "
                         "notes, default_honorific, contact_name, created_at) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QString now = current_timestamp();
    std::vector<std::int64_t> ids;
    ids.reserve(customers.size());
    for (const Customer &c : customers) {
        st.reset();
        st.clearBindings();
        sql::bind_all(st, c.name, c.furigana, c.postal_code, c.address, c.phone, c.fax, c.email, c.notes,
                      c.default_honorific, c.contact_name, now);
        st.exec();
        ids.push_back(db.getLastInsertRowid());
    }
    return ids;
}

std::vector<std::int64_t> create_customers(const std::vector<Customer> &customers)
{
    return sql::write([&](SQLite::Database &db) { return create_customers(db, customers); });
}

void update_customer(SQLite::Database &db, std::int64_t customer_id, const Customer &c)
{
    sql::exec(
        db,
        "UPDATE customers SET name = ?, furigana = ?, postal_code = ?, address = ?, phone = ?, fax = ?, "
        "email = ?, notes = ?, default_honorific = ?, contact_name = ? WHERE id = ?",
        c.name, c.furigana, c.postal_code, c.address, c.phone, c.fax, c.email, c.notes, c.default_honorific,
        c.contact_name, customer_id);
}

void update_customer(std::int64_t customer_id, const Customer &customer)
{
    sql::write([&](SQLite::Database &db) { update_customer(db, customer_id, customer); });
}

void delete_customer(SQLite::Database &db, std::int64_t customer_id)
{
    sql::exec(db, "DELETE FROM customers WHERE id = ?", customer_id);
}

void delete_customer(std::int64_t customer_id)
{
    sql::write([&](SQLite::Database &db) { delete_customer(db, customer_id); });
}

std::vector<Customer> list_customers(SQLite::Database &db)
{
    SQLite::Statement st(db, customer_rows().select("FROM customers ORDER BY name COLLATE BINARY, id"));
    std::vector<Customer> out = customer_rows().read_all(st);
    // By reading: the furigana where there is one (a name in kanji says nothing of its order),
    // else the name; equal readings by name, then in the order they were made.
    sort_by_name(out, [](const Customer &c) { return c.name; });
    sort_by_name(out, [](const Customer &c) { return c.furigana.trimmed().isEmpty() ? c.name : c.furigana; });
    return out;
}

std::vector<Customer> list_customers()
{
    return sql::read([](SQLite::Database &db) { return list_customers(db); });
}

std::optional<Customer> get_customer(SQLite::Database &db, std::int64_t customer_id)
{
    SQLite::Statement st(db, customer_rows().select("FROM customers WHERE id = ?"));
    sql::bind_all(st, customer_id);
    if (!st.executeStep())
        return std::nullopt;
    return customer_rows().read(st);
}

std::optional<Customer> get_customer(std::int64_t customer_id)
{
    return sql::read([&](SQLite::Database &db) { return get_customer(db, customer_id); });
}

// --- Products ----------------------------------------------------------------------------------------

std::int64_t create_product(SQLite::Database &db, const QString &name, double price, double cost,
                            const QString &notes, const QString &unit, TaxClass tax_class)
{
    sql::exec(db,
              "INSERT INTO products (name, price, cost, notes, created_at, unit, tax_class) "
              "VALUES (?, ?, ?, ?, ?, ?, ?)",
              name, price, cost, notes, current_timestamp(), product_unit(unit), tax_class_to_int(tax_class));
    return db.getLastInsertRowid();
}

std::int64_t create_product(const QString &name, double price, double cost, const QString &notes,
                            const QString &unit, TaxClass tax_class)
{
    return sql::write(
        [&](SQLite::Database &db) { return create_product(db, name, price, cost, notes, unit, tax_class); });
}

void update_product(SQLite::Database &db, std::int64_t product_id, const QString &name, double price,
                    double cost, const QString &notes, const QString &unit, TaxClass tax_class)
{
    sql::exec(
        db,
        "UPDATE products SET name = ?, price = ?, cost = ?, notes = ?, unit = ?, tax_class = ? WHERE id = ?",
        name, price, cost, notes, product_unit(unit), tax_class_to_int(tax_class), product_id);
}

void update_product(std::int64_t product_id, const QString &name, double price, double cost,
                    const QString &notes, const QString &unit, TaxClass tax_class)
{
    sql::write([&](SQLite::Database &db) {
        update_product(db, product_id, name, price, cost, notes, unit, tax_class);
    });
}

void delete_product(SQLite::Database &db, std::int64_t product_id)
{
    sql::exec(db, "DELETE FROM products WHERE id = ?", product_id);
}

void delete_product(std::int64_t product_id)
{
    sql::write([&](SQLite::Database &db) { delete_product(db, product_id); });
}

std::vector<Product> list_products(SQLite::Database &db)
{
    SQLite::Statement st(db, product_rows().select("FROM products ORDER BY name COLLATE BINARY, id"));
    std::vector<Product> out = product_rows().read_all(st);
    sort_by_name(out, [](const Product &p) { return p.name; });
    return out;
}

std::vector<Product> list_products()
{
    return sql::read([](SQLite::Database &db) { return list_products(db); });
}

std::optional<Product> get_product(SQLite::Database &db, std::int64_t product_id)
{
    SQLite::Statement st(db, product_rows().select("FROM products WHERE id = ?"));
    sql::bind_all(st, product_id);
    if (!st.executeStep())
        return std::nullopt;
    return product_rows().read(st);
}

std::optional<Product> get_product(std::int64_t product_id)
{
    return sql::read([&](SQLite::Database &db) { return get_product(db, product_id); });
}

// --- Settings ----------------------------------------------------------------------------------------

Settings get_settings(SQLite::Database &db)
{
    Settings settings;
    SQLite::Statement st(db, "SELECT * FROM app_settings WHERE id = 1");
    if (st.executeStep()) {
        for (int i = 0; i < st.getColumnCount(); ++i)
            settings.insert(QString::fromUtf8(st.getColumnName(i)), sql::text(st.getColumn(i)));
    } else {
        for (const QString &field : SETTINGS_FIELDS)
            settings.insert(field, QString());
    }
    return settings;
}

Settings get_settings()
{
    return sql::read([](SQLite::Database &db) { return get_settings(db); });
}

void save_settings(SQLite::Database &db, const Settings &values)
{
    SQLite::Statement st(db, save_settings_sql());
    int index = 1;
    for (const QString &field : SETTINGS_FIELDS)
        sql::bind(st, index++, values.value(field));
    st.exec();
}

void save_settings(const Settings &values)
{
    sql::write([&](SQLite::Database &db) { save_settings(db, values); });
}

bool is_setup_wizard_completed(SQLite::Database &db)
{
    return sql::query_int(db, "SELECT setup_wizard_completed FROM app_settings WHERE id = 1").value_or(0) ==
           1;
}

bool is_setup_wizard_completed()
{
    return sql::read([](SQLite::Database &db) { return is_setup_wizard_completed(db); });
}

void mark_setup_wizard_completed(SQLite::Database &db)
{
    db.exec("INSERT INTO app_settings (id, setup_wizard_completed) VALUES (1, 1) "
            "ON CONFLICT (id) DO UPDATE SET setup_wizard_completed = 1");
}

void mark_setup_wizard_completed()
{
    sql::write([](SQLite::Database &db) { mark_setup_wizard_completed(db); });
}

// --- Shortcuts ---------------------------------------------------------------------------------------

QMap<int, Shortcut> list_shortcuts(SQLite::Database &db)
{
    QMap<int, Shortcut> out;
    SQLite::Statement st(db, "SELECT slot, label, url FROM shortcuts ORDER BY slot");
    while (st.executeStep()) {
        Shortcut s;
        s.slot = st.getColumn(0).getInt();
        s.label = sql::text(st.getColumn(1));
        s.url = sql::text(st.getColumn(2));
        out.insert(s.slot, s);
    }
    return out;
}

QMap<int, Shortcut> list_shortcuts()
{
    return sql::read([](SQLite::Database &db) { return list_shortcuts(db); });
}

void save_shortcut(SQLite::Database &db, int slot, const QString &label, const QString &url)
{
    check_slot(slot);
    sql::exec(db, "INSERT OR REPLACE INTO shortcuts (slot, label, url) VALUES (?, ?, ?)", slot, label, url);
}

void save_shortcut(int slot, const QString &label, const QString &url)
{
    check_slot(slot);
    sql::write([&](SQLite::Database &db) { save_shortcut(db, slot, label, url); });
}

void delete_shortcut(SQLite::Database &db, int slot)
{
    sql::exec(db, "DELETE FROM shortcuts WHERE slot = ?", slot);
}

void delete_shortcut(int slot)
{
    sql::write([&](SQLite::Database &db) { delete_shortcut(db, slot); });
}

} // namespace orvane
