// Record operations on the master tables: customers, products, the settings row and the start-page
// shortcuts. Forms without a connection argument open their own and commit once; the forms taking
// a connection run inside the caller's transaction.
#pragma once

#include "db/records.h"

#include <QMap>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

// Customers. create/update store the ten fields of the record (not id, not created_at).
std::int64_t create_customer(const Customer &customer);
std::int64_t create_customer(SQLite::Database &db, const Customer &customer);
// Creates every customer in order in one transaction (a failure creates none); their new ids.
std::vector<std::int64_t> create_customers(const std::vector<Customer> &customers);
std::vector<std::int64_t> create_customers(SQLite::Database &db, const std::vector<Customer> &customers);
void update_customer(std::int64_t customer_id, const Customer &customer);
void update_customer(SQLite::Database &db, std::int64_t customer_id, const Customer &customer);
void delete_customer(std::int64_t customer_id);
void delete_customer(SQLite::Database &db, std::int64_t customer_id);
// Ordered by name in code-point order.
std::vector<Customer> list_customers();
std::vector<Customer> list_customers(SQLite::Database &db);
std::optional<Customer> get_customer(std::int64_t customer_id);
std::optional<Customer> get_customer(SQLite::Database &db, std::int64_t customer_id);

// Products (fixed-price items). An empty unit is stored as "式".
std::int64_t create_product(const QString &name, double price = 0, double cost = 0, const QString &notes = {},
                            const QString &unit = QStringLiteral("式"),
                            TaxClass tax_class = TaxClass::Standard);
std::int64_t create_product(SQLite::Database &db, const QString &name, double price = 0, double cost = 0,
                            const QString &notes = {}, const QString &unit = QStringLiteral("式"),
                            TaxClass tax_class = TaxClass::Standard);
void update_product(std::int64_t product_id, const QString &name, double price = 0, double cost = 0,
                    const QString &notes = {}, const QString &unit = QStringLiteral("式"),
                    TaxClass tax_class = TaxClass::Standard);
void update_product(SQLite::Database &db, std::int64_t product_id, const QString &name, double price = 0,
                    double cost = 0, const QString &notes = {}, const QString &unit = QStringLiteral("式"),
                    TaxClass tax_class = TaxClass::Standard);
void delete_product(std::int64_t product_id);
void delete_product(SQLite::Database &db, std::int64_t product_id);
// Ordered by name in code-point order.
std::vector<Product> list_products();
std::vector<Product> list_products(SQLite::Database &db);
std::optional<Product> get_product(std::int64_t product_id);
std::optional<Product> get_product(SQLite::Database &db, std::int64_t product_id);

// The settings row with every column as text; without a row, every key of SETTINGS_FIELDS empty.
Settings get_settings();
Settings get_settings(SQLite::Database &db);
// Writes every key of SETTINGS_FIELDS (missing keys as empty text); other columns stay.
void save_settings(const Settings &values);
void save_settings(SQLite::Database &db, const Settings &values);
bool is_setup_wizard_completed();
bool is_setup_wizard_completed(SQLite::Database &db);
void mark_setup_wizard_completed();
void mark_setup_wizard_completed(SQLite::Database &db);

// Shortcuts: the occupied slots in slot order. Saving a slot outside 0..SHORTCUT_SLOT_COUNT-1 throws
// ValueError.
QMap<int, Shortcut> list_shortcuts();
QMap<int, Shortcut> list_shortcuts(SQLite::Database &db);
void save_shortcut(int slot, const QString &label, const QString &url);
void save_shortcut(SQLite::Database &db, int slot, const QString &label, const QString &url);
void delete_shortcut(int slot);
void delete_shortcut(SQLite::Database &db, int slot);

} // namespace orvane
