#include "db/database.h"

#include "config/config.h"
#include "db/sql_util.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <SQLiteCpp/Statement.h>

namespace orvane {

const QString DEFAULT_EMAIL_SUBJECT_TEMPLATE = QStringLiteral("{document_type}のご送付（{project_name}）");
const QString DEFAULT_EMAIL_BODY_TEMPLATE = QStringLiteral("{customer_name} 様\n"
                                                           "\n"
                                                           "お世話になっております。\n"
                                                           "{document_type}をお送りいたします。\n"
                                                           "ご確認のほど、よろしくお願いいたします。");
const QString DEFAULT_FAX_COVER_SUBJECT_TEMPLATE =
    QStringLiteral("{document_type}のご送付（{project_name}）");
const QString DEFAULT_FAX_COVER_MESSAGE_TEMPLATE =
    QStringLiteral("下記のとおりFAXいたします。\n"
                   "ご査収のほど、よろしくお願い申し上げます。");

namespace {

struct TableDef
{
    const char *name;
    const char *create_sql;
};

// The creation statements as every version has written them; columns that later versions added
// come from the column steps below, so old and new databases end with the same column order.
const TableDef TABLES[] = {
    {"quotes", "CREATE TABLE IF NOT EXISTS quotes ("
               "id INTEGER PRIMARY KEY AUTOINCREMENT, "
               "customer_id INTEGER REFERENCES customers(id) ON DELETE SET NULL, "
               "customer_name TEXT NOT NULL DEFAULT '', "
               "project_name TEXT NOT NULL DEFAULT '', "
               "status TEXT NOT NULL DEFAULT '作成中', "
               "created_at TEXT NOT NULL)"},
    {"quote_items", "CREATE TABLE IF NOT EXISTS quote_items ("
                    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                    "quote_id INTEGER NOT NULL REFERENCES quotes(id) ON DELETE CASCADE, "
                    "product_name TEXT NOT NULL DEFAULT '', "
                    "product_detail TEXT NOT NULL DEFAULT '', "
                    "source_url TEXT NOT NULL DEFAULT '', "
                    "unit_price REAL NOT NULL DEFAULT 0, "
                    "quantity INTEGER NOT NULL DEFAULT 1, "
                    "unit TEXT NOT NULL DEFAULT '個', "
                    "margin_rate REAL NOT NULL DEFAULT 0, "
                    "round_unit INTEGER NOT NULL DEFAULT 1, "
                    "round_mode TEXT NOT NULL DEFAULT 'up', "
                    "sale_price REAL NOT NULL DEFAULT 0, "
                    "fetched_at TEXT NOT NULL)"},
    {"customers", "CREATE TABLE IF NOT EXISTS customers ("
                  "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                  "name TEXT NOT NULL DEFAULT '', "
                  "furigana TEXT NOT NULL DEFAULT '', "
                  "postal_code TEXT NOT NULL DEFAULT '', "
                  "address TEXT NOT NULL DEFAULT '', "
                  "phone TEXT NOT NULL DEFAULT '', "
                  "fax TEXT NOT NULL DEFAULT '', "
                  "email TEXT NOT NULL DEFAULT '', "
                  "notes TEXT NOT NULL DEFAULT '', "
                  "default_honorific TEXT NOT NULL DEFAULT '御中', "
                  "contact_name TEXT NOT NULL DEFAULT '', "
                  "created_at TEXT NOT NULL)"},
    {"app_settings", "CREATE TABLE IF NOT EXISTS app_settings ("
                     "id INTEGER PRIMARY KEY CHECK (id = 1), "
                     "company_name TEXT NOT NULL DEFAULT '', "
                     "representative_name TEXT NOT NULL DEFAULT '', "
                     "company_address TEXT NOT NULL DEFAULT '', "
                     "company_phone TEXT NOT NULL DEFAULT '', "
                     "company_email TEXT NOT NULL DEFAULT '', "
                     "invoice_registration_number TEXT NOT NULL DEFAULT '', "
                     "bank_name TEXT NOT NULL DEFAULT '', "
                     "bank_branch TEXT NOT NULL DEFAULT '', "
                     "account_type TEXT NOT NULL DEFAULT '', "
                     "account_number TEXT NOT NULL DEFAULT '', "
                     "account_holder TEXT NOT NULL DEFAULT '', "
                     "seal_image_path TEXT NOT NULL DEFAULT '', "
                     "setup_wizard_completed INTEGER NOT NULL DEFAULT 0)"},
    {"shortcuts", "CREATE TABLE IF NOT EXISTS shortcuts ("
                  "slot INTEGER PRIMARY KEY, "
                  "label TEXT NOT NULL DEFAULT '', "
                  "url TEXT NOT NULL DEFAULT '')"},
    {"products", "CREATE TABLE IF NOT EXISTS products ("
                 "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "name TEXT NOT NULL DEFAULT '', "
                 "price REAL NOT NULL DEFAULT 0, "
                 "cost REAL NOT NULL DEFAULT 0, "
                 "notes TEXT NOT NULL DEFAULT '', "
                 "created_at TEXT NOT NULL)"},
    {"purchase_mirror", "CREATE TABLE IF NOT EXISTS purchase_mirror ("
                        "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                        "source_purchase_id INTEGER NOT NULL UNIQUE, "
                        "item_name TEXT NOT NULL DEFAULT '', "
                        "quantity REAL NOT NULL DEFAULT 0, "
                        "unit_price REAL NOT NULL DEFAULT 0, "
                        "total_price REAL NOT NULL DEFAULT 0, "
                        "purchase_date TEXT NOT NULL DEFAULT '', "
                        "supplier_name TEXT NOT NULL DEFAULT '', "
                        "supplier_address TEXT NOT NULL DEFAULT '', "
                        "matched_item_id INTEGER, "
                        "matched_quote_id INTEGER, "
                        "matched_product_name TEXT, "
                        "matched_customer_name TEXT, "
                        "matched_sales_amount REAL, "
                        "matched_invoice_date TEXT, "
                        "inventory_dismissed INTEGER NOT NULL DEFAULT 0, "
                        "synced_at TEXT NOT NULL)"},
    {"inventory_allocations", "CREATE TABLE IF NOT EXISTS inventory_allocations ("
                              "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "mirror_id INTEGER NOT NULL REFERENCES purchase_mirror(id) ON DELETE CASCADE, "
                              "quote_item_id INTEGER NOT NULL REFERENCES quote_items(id) ON DELETE CASCADE, "
                              "quantity REAL NOT NULL, "
                              "status TEXT NOT NULL DEFAULT 'reserved', "
                              "created_at TEXT NOT NULL)"},
    {"purchase_match_candidates",
     "CREATE TABLE IF NOT EXISTS purchase_match_candidates ("
     "id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "mirror_id INTEGER NOT NULL REFERENCES purchase_mirror(id) ON DELETE CASCADE, "
     "item_id INTEGER NOT NULL REFERENCES quote_items(id) ON DELETE CASCADE, "
     "quote_id INTEGER NOT NULL, "
     "product_name TEXT NOT NULL DEFAULT '', "
     "customer_name TEXT NOT NULL DEFAULT '', "
     "sales_amount REAL NOT NULL DEFAULT 0, "
     "invoice_date TEXT NOT NULL DEFAULT '', "
     "created_at TEXT NOT NULL)"},
    {"supplier_invoice_numbers", "CREATE TABLE IF NOT EXISTS supplier_invoice_numbers ("
                                 "supplier_name TEXT PRIMARY KEY, "
                                 "registration_number TEXT NOT NULL, "
                                 "updated_at TEXT NOT NULL)"},
    {"supplier_invoice_imports", "CREATE TABLE IF NOT EXISTS supplier_invoice_imports ("
                                 "supplier_name TEXT PRIMARY KEY, "
                                 "imported_number TEXT NOT NULL)"},
    {"purchase_invoice_numbers",
     "CREATE TABLE IF NOT EXISTS purchase_invoice_numbers ("
     "mirror_id INTEGER PRIMARY KEY REFERENCES purchase_mirror(id) ON DELETE CASCADE, "
     "registration_number TEXT NOT NULL, "
     "updated_at TEXT NOT NULL)"},
    {"item_invoice_numbers",
     "CREATE TABLE IF NOT EXISTS item_invoice_numbers ("
     "quote_item_id INTEGER PRIMARY KEY REFERENCES quote_items(id) ON DELETE CASCADE, "
     "registration_number TEXT NOT NULL, "
     "updated_at TEXT NOT NULL)"},
};

struct ColumnStep
{
    const char *table;
    const char *column;
    const char *definition; // type, constraints and default as ALTER TABLE ADD COLUMN takes them
};

// Column steps in their fixed order; SETUP_WIZARD_STEP marks where the wizard flag step runs.
const ColumnStep COLUMN_STEPS_BEFORE_WIZARD[] = {
    {"quotes", "customer_id", "INTEGER REFERENCES customers(id) ON DELETE SET NULL"},
    {"app_settings", "representative_name", "TEXT NOT NULL DEFAULT ''"},
    {"quote_items", "unit", "TEXT NOT NULL DEFAULT '個'"},
    {"quotes", "document_type", "TEXT NOT NULL DEFAULT '見積書'"},
    {"quotes", "issued_at", "TEXT"},
    {"quotes", "notes", "TEXT NOT NULL DEFAULT ''"},
    {"quote_items", "tax_included", "INTEGER NOT NULL DEFAULT 0"},
    {"products", "cost", "REAL NOT NULL DEFAULT 0"},
    {"products", "unit", "TEXT NOT NULL DEFAULT '式'"},
    {"quote_items", "product_detail", "TEXT NOT NULL DEFAULT ''"},
    {"quote_items", "shop_name", "TEXT NOT NULL DEFAULT ''"},
    {"quote_items", "invoice_number", "TEXT NOT NULL DEFAULT ''"},
    {"app_settings", "item_columns", "TEXT NOT NULL DEFAULT ''"},
    {"quotes", "sent", "INTEGER NOT NULL DEFAULT 0"},
    {"quotes", "validity_date", "TEXT"},
    {"quotes", "due_date", "TEXT"},
    {"quotes", "tax_rounding", "TEXT"},
    {"app_settings", "backup_dir", "TEXT NOT NULL DEFAULT ''"},
    {"quotes", "honorific", "TEXT NOT NULL DEFAULT '御中'"},
    {"purchase_mirror", "source_removed_at", "TEXT"},
    {"purchase_mirror", "source", "TEXT NOT NULL DEFAULT 'haverlit'"},
    {"purchase_mirror", "entered_as_exclusive", "INTEGER NOT NULL DEFAULT 0"},
    {"purchase_mirror", "tax_rate", "REAL NOT NULL DEFAULT 0.10"},
    {"quote_items", "inventory_mirror_id", "INTEGER"},
    {"customers", "default_honorific", "TEXT NOT NULL DEFAULT '御中'"},
    {"customers", "contact_name", "TEXT NOT NULL DEFAULT ''"},
    {"customers", "postal_code", "TEXT NOT NULL DEFAULT ''"},
    {"customers", "furigana", "TEXT NOT NULL DEFAULT ''"},
};

const ColumnStep WIZARD_COLUMN = {"app_settings", "setup_wizard_completed", "INTEGER NOT NULL DEFAULT 0"};

// SQL string literals may hold line feeds, so the multi-line defaults are written out as they are stored.
const ColumnStep COLUMN_STEPS_AFTER_WIZARD[] = {
    {"app_settings", "theme", "TEXT NOT NULL DEFAULT 'dark'"},
    {"app_settings", "font_scale", "TEXT NOT NULL DEFAULT '100'"},
    {"app_settings", "default_margin_rate", "TEXT NOT NULL DEFAULT '20'"},
    {"app_settings", "email_subject_template",
     "TEXT NOT NULL DEFAULT '{document_type}のご送付（{project_name}）'"},
    {"app_settings", "email_body_template",
     "TEXT NOT NULL DEFAULT '{customer_name} 様\n"
     "\n"
     "お世話になっております。\n"
     "{document_type}をお送りいたします。\n"
     "ご確認のほど、よろしくお願いいたします。'"},
    {"app_settings", "fax_cover_subject_template",
     "TEXT NOT NULL DEFAULT '{document_type}のご送付（{project_name}）'"},
    {"app_settings", "fax_cover_message_template",
     "TEXT NOT NULL DEFAULT '下記のとおりFAXいたします。\n"
     "ご査収のほど、よろしくお願い申し上げます。'"},
    {"purchase_mirror", "matched_item_id", "INTEGER"},
    {"purchase_mirror", "inventory_dismissed", "INTEGER NOT NULL DEFAULT 0"},
    {"customers", "fax", "TEXT NOT NULL DEFAULT ''"},
};

struct NamedSql
{
    const char *name;
    const char *sql;
};

// Indexes for the lookups that every screen and cascade makes (lines of a quote, allocations of a
// purchase or line, matched purchases of a line) and for the orders the lists are read in.
const NamedSql INDEXES[] = {
    {"idx_quotes_type_created",
     "CREATE INDEX IF NOT EXISTS idx_quotes_type_created ON quotes(document_type, created_at)"},
    {"idx_quotes_type_issued",
     "CREATE INDEX IF NOT EXISTS idx_quotes_type_issued ON quotes(document_type, issued_at)"},
    {"idx_quotes_customer", "CREATE INDEX IF NOT EXISTS idx_quotes_customer ON quotes(customer_id)"},
    {"idx_quote_items_quote", "CREATE INDEX IF NOT EXISTS idx_quote_items_quote ON quote_items(quote_id)"},
    {"idx_allocations_mirror",
     "CREATE INDEX IF NOT EXISTS idx_allocations_mirror ON inventory_allocations(mirror_id)"},
    {"idx_allocations_item",
     "CREATE INDEX IF NOT EXISTS idx_allocations_item ON inventory_allocations(quote_item_id)"},
    {"idx_candidates_mirror",
     "CREATE INDEX IF NOT EXISTS idx_candidates_mirror ON purchase_match_candidates(mirror_id)"},
    {"idx_candidates_item",
     "CREATE INDEX IF NOT EXISTS idx_candidates_item ON purchase_match_candidates(item_id)"},
    {"idx_purchase_mirror_matched_item",
     "CREATE INDEX IF NOT EXISTS idx_purchase_mirror_matched_item "
     "ON purchase_mirror(matched_item_id) WHERE matched_item_id IS NOT NULL"},
    {"idx_purchase_mirror_matched_quote",
     "CREATE INDEX IF NOT EXISTS idx_purchase_mirror_matched_quote "
     "ON purchase_mirror(matched_quote_id) WHERE matched_quote_id IS NOT NULL"},
};

#define ORVANE_NOW_SQL "strftime('%Y-%m-%dT%H:%M:%S', 'now', 'localtime')"
#define ORVANE_CLEAR_MATCH_SQL                                                                               \
    "matched_item_id = NULL, matched_quote_id = NULL, matched_product_name = NULL, "                         \
    "matched_customer_name = NULL, matched_sales_amount = NULL, matched_invoice_date = NULL"

// The two match repairs (a match needs an allocation; a match needs its line) hold as invariants:
// these triggers keep them on every write, whoever writes, so the schema check only has to run the
// full repair statements when it finds the triggers missing (a new, old or restored database) and
// costs one query otherwise. Each trigger does at the moment of the write exactly what the repair
// would do on the next connection.
const NamedSql TRIGGERS[] = {
    {"trg_quote_items_clear_matches",
     "CREATE TRIGGER IF NOT EXISTS trg_quote_items_clear_matches AFTER DELETE ON quote_items BEGIN "
     "UPDATE purchase_mirror SET " ORVANE_CLEAR_MATCH_SQL " WHERE matched_item_id = OLD.id; "
     "END"},
    {"trg_purchase_mirror_match_insert",
     "CREATE TRIGGER IF NOT EXISTS trg_purchase_mirror_match_insert AFTER INSERT ON purchase_mirror "
     "WHEN NEW.matched_item_id IS NOT NULL BEGIN "
     "INSERT INTO inventory_allocations (mirror_id, quote_item_id, quantity, status, created_at) "
     "SELECT NEW.id, NEW.matched_item_id, NEW.quantity, 'confirmed', " ORVANE_NOW_SQL " "
     "WHERE NEW.quantity > 0 AND EXISTS (SELECT 1 FROM quote_items WHERE id = NEW.matched_item_id) "
     "AND NOT EXISTS (SELECT 1 FROM inventory_allocations WHERE mirror_id = NEW.id); "
     "UPDATE purchase_mirror SET " ORVANE_CLEAR_MATCH_SQL " WHERE id = NEW.id "
     "AND NOT EXISTS (SELECT 1 FROM quote_items WHERE id = NEW.matched_item_id); "
     "END"},
    // Only a changed match or quantity can break the invariants; a sync rewriting a purchase as it
    // was costs nothing here.
    {"trg_purchase_mirror_match_update",
     "CREATE TRIGGER IF NOT EXISTS trg_purchase_mirror_match_update "
     "AFTER UPDATE OF matched_item_id, quantity ON purchase_mirror "
     "WHEN NEW.matched_item_id IS NOT NULL AND (NEW.matched_item_id IS NOT OLD.matched_item_id "
     "OR NEW.quantity IS NOT OLD.quantity) BEGIN "
     "INSERT INTO inventory_allocations (mirror_id, quote_item_id, quantity, status, created_at) "
     "SELECT NEW.id, NEW.matched_item_id, NEW.quantity, 'confirmed', " ORVANE_NOW_SQL " "
     "WHERE NEW.quantity > 0 AND EXISTS (SELECT 1 FROM quote_items WHERE id = NEW.matched_item_id) "
     "AND NOT EXISTS (SELECT 1 FROM inventory_allocations WHERE mirror_id = NEW.id); "
     "UPDATE purchase_mirror SET " ORVANE_CLEAR_MATCH_SQL " WHERE id = NEW.id "
     "AND NOT EXISTS (SELECT 1 FROM quote_items WHERE id = NEW.matched_item_id); "
     "END"},
    // A matched purchase that loses its last allocation (say, stock it had reserved for another
    // quote that is deleted) gets its match allocation back.
    {"trg_inventory_allocations_rematch",
     "CREATE TRIGGER IF NOT EXISTS trg_inventory_allocations_rematch AFTER DELETE ON inventory_allocations "
     "BEGIN "
     "INSERT INTO inventory_allocations (mirror_id, quote_item_id, quantity, status, created_at) "
     "SELECT pm.id, pm.matched_item_id, pm.quantity, 'confirmed', " ORVANE_NOW_SQL " "
     "FROM purchase_mirror pm WHERE pm.id = OLD.mirror_id AND pm.matched_item_id IS NOT NULL "
     "AND pm.quantity > 0 AND EXISTS (SELECT 1 FROM quote_items q WHERE q.id = pm.matched_item_id) "
     "AND NOT EXISTS (SELECT 1 FROM inventory_allocations a WHERE a.mirror_id = pm.id); "
     "END"},
};

const char MATCHES_WITHOUT_ALLOCATION_SQL[] =
    "INSERT INTO inventory_allocations (mirror_id, quote_item_id, quantity, status, created_at) "
    "SELECT pm.id, pm.matched_item_id, pm.quantity, 'confirmed', ? FROM purchase_mirror pm "
    "WHERE pm.matched_item_id IS NOT NULL AND pm.quantity > 0 "
    "AND NOT EXISTS (SELECT 1 FROM inventory_allocations a WHERE a.mirror_id = pm.id) "
    "AND EXISTS (SELECT 1 FROM quote_items q WHERE q.id = pm.matched_item_id)";

const char DANGLING_MATCHES_SQL[] =
    "UPDATE purchase_mirror SET " ORVANE_CLEAR_MATCH_SQL " "
    "WHERE matched_item_id IS NOT NULL "
    "AND NOT EXISTS (SELECT 1 FROM quote_items q WHERE q.id = matched_item_id)";

#undef ORVANE_NOW_SQL
#undef ORVANE_CLEAR_MATCH_SQL

// What the database holds: columns per table, and the names of its indexes and triggers.
struct SchemaState
{
    QHash<QString, QSet<QString>> columns;
    QSet<QString> indexes;
    QSet<QString> triggers;

    bool has_table(const char *table) const { return columns.contains(QLatin1String(table)); }
    bool has_column(const char *table, const char *column) const
    {
        const auto it = columns.constFind(QLatin1String(table));
        return it != columns.constEnd() && it->contains(QLatin1String(column));
    }
};

// One query for every table's columns and every index and trigger name.
SchemaState read_schema(SQLite::Database &db)
{
    SchemaState state;
    SQLite::Statement st(db,
                         "SELECT m.type, m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p "
                         "WHERE m.type = 'table' "
                         "UNION ALL SELECT type, name, NULL FROM sqlite_master "
                         "WHERE type IN ('index', 'trigger')");
    while (st.executeStep()) {
        const char *type = st.getColumn(0).getText();
        const QString name = QString::fromUtf8(st.getColumn(1).getText());
        if (qstrcmp(type, "table") == 0)
            state.columns[name].insert(QString::fromUtf8(st.getColumn(2).getText()));
        else if (qstrcmp(type, "index") == 0)
            state.indexes.insert(name);
        else
            state.triggers.insert(name);
    }
    return state;
}

bool is_up_to_date(const SchemaState &s)
{
    for (const TableDef &t : TABLES) {
        if (!s.has_table(t.name))
            return false;
    }
    for (const ColumnStep &c : COLUMN_STEPS_BEFORE_WIZARD) {
        if (!s.has_column(c.table, c.column))
            return false;
    }
    if (!s.has_column(WIZARD_COLUMN.table, WIZARD_COLUMN.column))
        return false;
    for (const ColumnStep &c : COLUMN_STEPS_AFTER_WIZARD) {
        if (!s.has_column(c.table, c.column))
            return false;
    }
    for (const NamedSql &i : INDEXES) {
        if (!s.indexes.contains(QLatin1String(i.name)))
            return false;
    }
    for (const NamedSql &t : TRIGGERS) {
        if (!s.triggers.contains(QLatin1String(t.name)))
            return false;
    }
    return true;
}

void add_column_if_missing(SQLite::Database &db, SchemaState &s, const ColumnStep &step)
{
    if (s.has_column(step.table, step.column))
        return;
    // Table and column names come only from the fixed step list above.
    db.exec(std::string("ALTER TABLE ") + step.table + " ADD COLUMN " + step.column + " " + step.definition);
    s.columns[QLatin1String(step.table)].insert(QLatin1String(step.column));
}

// A user who worked with a version before the wizard existed is never shown the wizard.
void setup_wizard_step(SQLite::Database &db, SchemaState &s)
{
    const bool had_flag = s.has_column(WIZARD_COLUMN.table, WIZARD_COLUMN.column);
    add_column_if_missing(db, s, WIZARD_COLUMN);
    if (had_flag)
        return;
    const bool worked_before =
        sql::query_int(db, "SELECT EXISTS (SELECT 1 FROM app_settings WHERE company_name <> '') "
                           "OR EXISTS (SELECT 1 FROM quotes) "
                           "OR EXISTS (SELECT 1 FROM customers)")
            .value_or(0) != 0;
    if (worked_before)
        db.exec("INSERT INTO app_settings (id, setup_wizard_completed) VALUES (1, 1) "
                "ON CONFLICT (id) DO UPDATE SET setup_wizard_completed = 1");
}

void upgrade(SQLite::Database &db)
{
    SchemaState s = read_schema(db);
    bool created = false;
    for (const TableDef &t : TABLES) {
        if (!s.has_table(t.name)) {
            db.exec(t.create_sql);
            created = true;
        }
    }
    if (created)
        s = read_schema(db);
    for (const ColumnStep &c : COLUMN_STEPS_BEFORE_WIZARD)
        add_column_if_missing(db, s, c);
    setup_wizard_step(db, s);
    for (const ColumnStep &c : COLUMN_STEPS_AFTER_WIZARD)
        add_column_if_missing(db, s, c);
    for (const NamedSql &i : INDEXES) {
        if (!s.indexes.contains(QLatin1String(i.name)))
            db.exec(i.sql);
    }
    sql::exec(db, MATCHES_WITHOUT_ALLOCATION_SQL, current_timestamp());
    db.exec(DANGLING_MATCHES_SQL);
    for (const NamedSql &t : TRIGGERS) {
        if (!s.triggers.contains(QLatin1String(t.name)))
            db.exec(t.sql);
    }
}

void configure(SQLite::Database &db)
{
    db.exec("PRAGMA foreign_keys = ON");
    db.exec("PRAGMA journal_mode = WAL");
}

} // namespace

QString current_timestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
}

SQLite::Database open_database(const QString &db_path)
{
    // A connection never leaves the thread that opened it, so SQLite's own locking per call is not needed.
    SQLite::Database db(db_path.toStdString(),
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, 10000);
    configure(db);
    return db;
}

void ensure_schema(SQLite::Database &db)
{
    if (is_up_to_date(read_schema(db)))
        return;
    // Taken before reading again, so two connections never upgrade at once.
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    upgrade(db);
    tx.commit();
}

SQLite::Database get_connection(const QString &db_path)
{
    SQLite::Database db = open_database(db_path);
    ensure_schema(db);
    return db;
}

SQLite::Database get_connection()
{
    return get_connection(config::db_path());
}

void init_db()
{
    SQLite::Database db = get_connection();
    // An old layout of products without a price column is replaced by an empty current one.
    try {
        const bool old_products =
            sql::query_int(
                db, "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'products') "
                    "AND NOT EXISTS (SELECT 1 FROM pragma_table_info('products') WHERE name = 'price')")
                .value_or(0) != 0;
        if (old_products) {
            db.exec("DROP TABLE products");
            ensure_schema(db);
        }
    } catch (const SQLite::Exception &) {
        // The repair is best effort: the application works without it.
    }
}

} // namespace orvane
