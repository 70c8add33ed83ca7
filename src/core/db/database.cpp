#include "db/database.h"
#include "db/wal_index_vfs.h"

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
const QString DEFAULT_REMINDER_SUBJECT_TEMPLATE = QStringLiteral("【ご入金のお願い】{invoice_numbers}");
const QString DEFAULT_REMINDER_BODY_TEMPLATE = QStringLiteral(
    "{customer_name} 様\n"
    "\n"
    "いつもお世話になっております。\n"
    "下記のご請求につきまして、お支払期限を過ぎておりますが、ご入金の確認がとれておりません。\n"
    "\n"
    "{invoice_lines}\n"
    "\n"
    "ご請求残額合計: {amount_left}\n"
    "\n"
    "お振込先: {bank_account}\n"
    "\n"
    "お手数ですが、ご確認のうえお手続きくださいますようお願い申し上げます。\n"
    "行き違いでお支払いいただいている場合は、ご容赦ください。");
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
    // Money received against an invoice. An invoice with payments cannot be deleted (RESTRICT): the
    // documents' life rules refuse it with a message first, the key is the last line of defence.
    {"payments", "CREATE TABLE IF NOT EXISTS payments ("
                 "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "invoice_id INTEGER NOT NULL REFERENCES quotes(id) ON DELETE RESTRICT, "
                 "paid_on TEXT NOT NULL, "
                 "amount INTEGER NOT NULL, "
                 "fee INTEGER NOT NULL DEFAULT 0, "
                 "method TEXT NOT NULL DEFAULT '振込', "
                 "memo TEXT NOT NULL DEFAULT '', "
                 "created_at TEXT NOT NULL)"},
    // What each invoice asks for (its tax-inclusive total, whole yen) and what its payments settle,
    // kept so that the overdue line of the start page and 「入金管理」 need not read every line.
    // Triggers below drop a row when its invoice's lines, rounding or type change and carry every
    // payment into settled; a row counts only for the tax rates it names.
    {"invoice_amounts", "CREATE TABLE IF NOT EXISTS invoice_amounts ("
                        "invoice_id INTEGER PRIMARY KEY REFERENCES quotes(id) ON DELETE CASCADE, "
                        "amount_due INTEGER NOT NULL, "
                        "settled INTEGER NOT NULL, "
                        "standard_rate INTEGER NOT NULL, "
                        "reduced_rate INTEGER NOT NULL)"},
    {"payment_reminders", "CREATE TABLE IF NOT EXISTS payment_reminders ("
                          "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "invoice_id INTEGER NOT NULL REFERENCES quotes(id) ON DELETE CASCADE, "
                          "prepared_at TEXT NOT NULL)"},
    // A receipt keeps what it said when first issued, so that a second issue prints the same text.
    {"receipts", "CREATE TABLE IF NOT EXISTS receipts ("
                 "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "receipt_number TEXT NOT NULL UNIQUE, "
                 "invoice_id INTEGER NOT NULL REFERENCES quotes(id) ON DELETE RESTRICT, "
                 "payment_id INTEGER REFERENCES payments(id) ON DELETE RESTRICT, "
                 "amount INTEGER NOT NULL, "
                 "addressee TEXT NOT NULL DEFAULT '', "
                 "honorific TEXT NOT NULL DEFAULT '様', "
                 "proviso TEXT NOT NULL DEFAULT '', "
                 "method TEXT NOT NULL DEFAULT '', "
                 "received_on TEXT NOT NULL, "
                 "tax_stated INTEGER NOT NULL DEFAULT 1, "
                 "breakdown TEXT NOT NULL DEFAULT '', "
                 "issue_count INTEGER NOT NULL DEFAULT 1, "
                 "issued_at TEXT NOT NULL, "
                 "last_issued_at TEXT NOT NULL)"},
    // Consumption-tax rates by class (0 standard, 1 reduced) and the date they start, so that a
    // change of a rate is a new row.
    {"tax_rates", "CREATE TABLE IF NOT EXISTS tax_rates ("
                  "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                  "tax_class INTEGER NOT NULL, "
                  "rate_percent INTEGER NOT NULL, "
                  "valid_from TEXT NOT NULL, "
                  "UNIQUE (tax_class, valid_from))"},
    // A customer's monthly closing rule: closing day and payment term (31 stands for the month's end).
    {"customer_billing_rules", "CREATE TABLE IF NOT EXISTS customer_billing_rules ("
                               "customer_id INTEGER PRIMARY KEY REFERENCES customers(id) ON DELETE CASCADE, "
                               "closing_day INTEGER NOT NULL DEFAULT 31, "
                               "payment_month_offset INTEGER NOT NULL DEFAULT 1, "
                               "payment_day INTEGER NOT NULL DEFAULT 31, "
                               "updated_at TEXT NOT NULL)"},
    // Which combined invoice bills a delivery note (an invoice of a delivery): one at most per note;
    // deleting either side removes the link, so a deleted combined invoice frees its notes.
    {"combined_invoice_notes", "CREATE TABLE IF NOT EXISTS combined_invoice_notes ("
                               "note_id INTEGER PRIMARY KEY REFERENCES quotes(id) ON DELETE CASCADE, "
                               "invoice_id INTEGER NOT NULL REFERENCES quotes(id) ON DELETE CASCADE, "
                               "position INTEGER NOT NULL DEFAULT 0, "
                               "created_at TEXT NOT NULL)"},
    // The names the accounting files use per service (accounts, tax categories, ...); a name not
    // stored has its default.
    {"accounting_settings", "CREATE TABLE IF NOT EXISTS accounting_settings ("
                            "service TEXT NOT NULL, "
                            "name TEXT NOT NULL, "
                            "value TEXT NOT NULL, "
                            "PRIMARY KEY (service, name))"},
    // The electronic-transaction archive: one row per kept file, one per event in its history. No
    // foreign keys: a deleted document keeps its files and history.
    {"archive_files", "CREATE TABLE IF NOT EXISTS archive_files ("
                      "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                      "source TEXT NOT NULL, "
                      "document_id INTEGER, "
                      "document_type TEXT NOT NULL, "
                      "document_number TEXT NOT NULL DEFAULT '', "
                      "issue_date TEXT NOT NULL, "
                      "total INTEGER NOT NULL, "
                      "net_10 INTEGER NOT NULL DEFAULT 0, "
                      "tax_10 INTEGER NOT NULL DEFAULT 0, "
                      "net_8 INTEGER NOT NULL DEFAULT 0, "
                      "tax_8 INTEGER NOT NULL DEFAULT 0, "
                      "counterparty TEXT NOT NULL DEFAULT '', "
                      "counterparty_key TEXT NOT NULL DEFAULT '', "
                      "version INTEGER NOT NULL DEFAULT 1, "
                      "late INTEGER NOT NULL DEFAULT 0, "
                      "file_name TEXT NOT NULL UNIQUE, "
                      "size INTEGER NOT NULL, "
                      "sha256 TEXT NOT NULL, "
                      "content_key TEXT NOT NULL DEFAULT '', "
                      "created_at TEXT NOT NULL)"},
    {"archive_events", "CREATE TABLE IF NOT EXISTS archive_events ("
                       "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "file_id INTEGER NOT NULL, "
                       "event TEXT NOT NULL, "
                       "occurred_at TEXT NOT NULL, "
                       "recipient TEXT NOT NULL DEFAULT '', "
                       "prev_hash TEXT NOT NULL, "
                       "hash TEXT NOT NULL)"},
};

// Rows a table starts with, written once when the table is created (a user's later change stays).
const TableDef TABLE_SEEDS[] = {
    {"tax_rates", "INSERT OR IGNORE INTO tax_rates (tax_class, rate_percent, valid_from) "
                  "VALUES (0, 10, '2019-10-01'), (1, 8, '2019-10-01')"},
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
    {"app_settings", "reminder_subject_template",
     "TEXT NOT NULL DEFAULT '【ご入金のお願い】{invoice_numbers}'"},
    {"app_settings", "reminder_body_template",
     "TEXT NOT NULL DEFAULT '{customer_name} 様\n"
     "\n"
     "いつもお世話になっております。\n"
     "下記のご請求につきまして、お支払期限を過ぎておりますが、ご入金の確認がとれておりません。\n"
     "\n"
     "{invoice_lines}\n"
     "\n"
     "ご請求残額合計: {amount_left}\n"
     "\n"
     "お振込先: {bank_account}\n"
     "\n"
     "お手数ですが、ご確認のうえお手続きくださいますようお願い申し上げます。\n"
     "行き違いでお支払いいただいている場合は、ご容赦ください。'"},
    // Lines and products without a class (all of them before the reduced rate) are standard-rated.
    {"quote_items", "tax_class", "INTEGER NOT NULL DEFAULT 0"},
    {"products", "tax_class", "INTEGER NOT NULL DEFAULT 0"},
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
    // The quote list's order over both kinds: where a changed row goes in an open list.
    {"idx_quotes_created", "CREATE INDEX IF NOT EXISTS idx_quotes_created ON quotes(created_at)"},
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
    {"idx_combined_invoice_notes_invoice",
     "CREATE INDEX IF NOT EXISTS idx_combined_invoice_notes_invoice ON combined_invoice_notes(invoice_id)"},
    {"idx_purchase_mirror_matched_quote",
     "CREATE INDEX IF NOT EXISTS idx_purchase_mirror_matched_quote "
     "ON purchase_mirror(matched_quote_id) WHERE matched_quote_id IS NOT NULL"},
    {"idx_payments_invoice", "CREATE INDEX IF NOT EXISTS idx_payments_invoice ON payments(invoice_id)"},
    {"idx_payments_paid_on", "CREATE INDEX IF NOT EXISTS idx_payments_paid_on ON payments(paid_on)"},
    // Only the invoices with something left: what the start page and 「入金管理」 read.
    {"idx_invoice_amounts_open",
     "CREATE INDEX IF NOT EXISTS idx_invoice_amounts_open ON invoice_amounts(invoice_id) "
     "WHERE amount_due > settled"},
    {"idx_payment_reminders_invoice",
     "CREATE INDEX IF NOT EXISTS idx_payment_reminders_invoice ON payment_reminders(invoice_id)"},
    {"idx_receipts_invoice", "CREATE INDEX IF NOT EXISTS idx_receipts_invoice ON receipts(invoice_id)"},
    {"idx_receipts_payment", "CREATE INDEX IF NOT EXISTS idx_receipts_payment ON receipts(payment_id)"},
    {"idx_archive_files_date",
     "CREATE INDEX IF NOT EXISTS idx_archive_files_date ON archive_files(issue_date)"},
    {"idx_archive_files_document", "CREATE INDEX IF NOT EXISTS idx_archive_files_document ON "
                                   "archive_files(source, document_id, document_type)"},
    {"idx_archive_events_file",
     "CREATE INDEX IF NOT EXISTS idx_archive_events_file ON archive_events(file_id)"},
};

#define ORVANE_CLEAR_MATCH_SQL                                                                               \
    "matched_item_id = NULL, matched_quote_id = NULL, matched_product_name = NULL, "                         \
    "matched_customer_name = NULL, matched_sales_amount = NULL, matched_invoice_date = NULL"

// The two match repairs (a match needs an allocation; a match needs its line) cost a scan of every
// matched purchase, far more than opening the file, so they run only when something may have broken
// them. Triggers note such a write — whoever makes it, in whatever order — by leaving a marker row in
// sqlite_sequence (which SQLite reads only by table name, so the row changes nothing else), and the
// next connection repairs what the committed writes left and removes the marker. The triggers repair
// nothing themselves: a write in the middle of a transaction (stock lines deleted and stored again on
// a save, rows copied in by another tool) would otherwise be "repaired" before the rest of it lands.
#define ORVANE_FIXUP_MARKER "'orvane_match_repairs_pending'"
#define ORVANE_MARK_SQL                                                                                      \
    "INSERT INTO sqlite_sequence (name, seq) SELECT " ORVANE_FIXUP_MARKER ", 0 "                             \
    "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = " ORVANE_FIXUP_MARKER "); "

#define ORVANE_PURCHASE_BROKEN_SQL                                                                           \
    "(NOT EXISTS (SELECT 1 FROM inventory_allocations WHERE mirror_id = NEW.id) "                            \
    "OR NOT EXISTS (SELECT 1 FROM quote_items WHERE id = NEW.matched_item_id))"

// Stored as written (SQLite keeps the text), so a trigger with our name but another body is found.
const NamedSql TRIGGERS[] = {
    // A combined invoice turned back into a quote no longer bills its delivery notes, whoever turns it.
    {"orvane_release_combined_notes",
     "CREATE TRIGGER orvane_release_combined_notes AFTER UPDATE OF document_type ON quotes "
     "WHEN NEW.document_type <> '請求書' BEGIN "
     "DELETE FROM combined_invoice_notes WHERE invoice_id = NEW.id; END"},
    // A line with a purchase matched to it goes (deleted, or by cascade with its quote) or is renumbered.
    {"orvane_repairs_line_delete",
     "CREATE TRIGGER orvane_repairs_line_delete AFTER DELETE ON quote_items "
     "WHEN EXISTS (SELECT 1 FROM purchase_mirror WHERE matched_item_id = OLD.id) BEGIN " ORVANE_MARK_SQL
     "END"},
    {"orvane_repairs_line_renumber",
     "CREATE TRIGGER orvane_repairs_line_renumber AFTER UPDATE OF id ON quote_items "
     "WHEN NEW.id IS NOT OLD.id AND EXISTS (SELECT 1 FROM purchase_mirror WHERE matched_item_id = OLD.id) "
     "BEGIN " ORVANE_MARK_SQL "END"},
    // A purchase is matched, or the quantity of a matched one changes, and it now lacks an allocation
    // or its line; a sync rewriting a purchase as it was marks nothing.
    {"orvane_repairs_purchase_insert",
     "CREATE TRIGGER orvane_repairs_purchase_insert AFTER INSERT ON purchase_mirror "
     "WHEN NEW.matched_item_id IS NOT NULL AND " ORVANE_PURCHASE_BROKEN_SQL " BEGIN " ORVANE_MARK_SQL "END"},
    {"orvane_repairs_purchase_update",
     "CREATE TRIGGER orvane_repairs_purchase_update AFTER UPDATE OF matched_item_id, quantity ON "
     "purchase_mirror WHEN NEW.matched_item_id IS NOT NULL AND (NEW.matched_item_id IS NOT "
     "OLD.matched_item_id OR NEW.quantity IS NOT OLD.quantity) AND " ORVANE_PURCHASE_BROKEN_SQL
     " BEGIN " ORVANE_MARK_SQL "END"},
    // A matched purchase loses its last allocation.
    {"orvane_repairs_allocation_delete",
     "CREATE TRIGGER orvane_repairs_allocation_delete AFTER DELETE ON inventory_allocations "
     "WHEN EXISTS (SELECT 1 FROM purchase_mirror WHERE id = OLD.mirror_id AND matched_item_id IS NOT NULL) "
     "AND NOT EXISTS (SELECT 1 FROM inventory_allocations WHERE mirror_id = OLD.mirror_id) "
     "BEGIN " ORVANE_MARK_SQL "END"},
    {"orvane_repairs_allocation_move",
     "CREATE TRIGGER orvane_repairs_allocation_move AFTER UPDATE OF mirror_id ON inventory_allocations "
     "WHEN NEW.mirror_id IS NOT OLD.mirror_id "
     "AND EXISTS (SELECT 1 FROM purchase_mirror WHERE id = OLD.mirror_id AND matched_item_id IS NOT NULL) "
     "AND NOT EXISTS (SELECT 1 FROM inventory_allocations WHERE mirror_id = OLD.mirror_id) "
     "BEGIN " ORVANE_MARK_SQL "END"},
    // A kept invoice amount goes whenever what it was computed from changes, whoever changes it; the
    // next read computes it again from the lines.
    {"orvane_invoice_amount_line_insert",
     "CREATE TRIGGER orvane_invoice_amount_line_insert AFTER INSERT ON quote_items BEGIN "
     "DELETE FROM invoice_amounts WHERE invoice_id = NEW.quote_id; END"},
    {"orvane_invoice_amount_line_update",
     "CREATE TRIGGER orvane_invoice_amount_line_update AFTER UPDATE ON quote_items BEGIN "
     "DELETE FROM invoice_amounts WHERE invoice_id IN (OLD.quote_id, NEW.quote_id); END"},
    {"orvane_invoice_amount_line_delete",
     "CREATE TRIGGER orvane_invoice_amount_line_delete AFTER DELETE ON quote_items BEGIN "
     "DELETE FROM invoice_amounts WHERE invoice_id = OLD.quote_id; END"},
    {"orvane_invoice_amount_quote_update",
     "CREATE TRIGGER orvane_invoice_amount_quote_update AFTER UPDATE OF id, document_type, tax_rounding "
     "ON quotes BEGIN DELETE FROM invoice_amounts WHERE invoice_id IN (OLD.id, NEW.id); END"},
    {"orvane_invoice_settled_insert",
     "CREATE TRIGGER orvane_invoice_settled_insert AFTER INSERT ON payments BEGIN "
     "UPDATE invoice_amounts SET settled = settled + NEW.amount + NEW.fee WHERE invoice_id = NEW.invoice_id; "
     "END"},
    {"orvane_invoice_settled_update",
     "CREATE TRIGGER orvane_invoice_settled_update AFTER UPDATE ON payments BEGIN "
     "UPDATE invoice_amounts SET settled = settled - OLD.amount - OLD.fee WHERE invoice_id = OLD.invoice_id; "
     "UPDATE invoice_amounts SET settled = settled + NEW.amount + NEW.fee WHERE invoice_id = NEW.invoice_id; "
     "END"},
    {"orvane_invoice_settled_delete",
     "CREATE TRIGGER orvane_invoice_settled_delete AFTER DELETE ON payments BEGIN "
     "UPDATE invoice_amounts SET settled = settled - OLD.amount - OLD.fee WHERE invoice_id = OLD.invoice_id; "
     "END"},
    // The archive's index and history are append-only: the application refuses to correct or delete
    // them; the archive check finds what was changed around it.
    {"orvane_archive_files_no_update",
     "CREATE TRIGGER orvane_archive_files_no_update BEFORE UPDATE ON archive_files "
     "BEGIN SELECT RAISE(ABORT, '保存済みの電子取引は訂正できません'); END"},
    {"orvane_archive_files_no_delete",
     "CREATE TRIGGER orvane_archive_files_no_delete BEFORE DELETE ON archive_files "
     "BEGIN SELECT RAISE(ABORT, '保存済みの電子取引は削除できません'); END"},
    {"orvane_archive_events_no_update",
     "CREATE TRIGGER orvane_archive_events_no_update BEFORE UPDATE ON archive_events "
     "BEGIN SELECT RAISE(ABORT, '電子取引の履歴は訂正できません'); END"},
    {"orvane_archive_events_no_delete",
     "CREATE TRIGGER orvane_archive_events_no_delete BEFORE DELETE ON archive_events "
     "BEGIN SELECT RAISE(ABORT, '電子取引の履歴は削除できません'); END"},
};

// Triggers of earlier builds that repaired at the moment of the write; dropped wherever found.
const char *const RETIRED_TRIGGERS[] = {
    "trg_quote_items_clear_matches",
    "trg_purchase_mirror_match_insert",
    "trg_purchase_mirror_match_update",
    "trg_inventory_allocations_rematch",
};

const char MARKER_SQL[] =
    "SELECT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = " ORVANE_FIXUP_MARKER ")";
const char CLEAR_MARKER_SQL[] = "DELETE FROM sqlite_sequence WHERE name = " ORVANE_FIXUP_MARKER;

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

#undef ORVANE_CLEAR_MATCH_SQL
#undef ORVANE_MARK_SQL
#undef ORVANE_PURCHASE_BROKEN_SQL
#undef ORVANE_FIXUP_MARKER

// What the database holds: columns per table, index names, and the text of every trigger.
struct SchemaState
{
    QHash<QString, QSet<QString>> columns;
    QSet<QString> indexes;
    QHash<QString, QString> triggers;

    bool has_table(const char *table) const { return columns.contains(QLatin1String(table)); }
    bool has_column(const char *table, const char *column) const
    {
        const auto it = columns.constFind(QLatin1String(table));
        return it != columns.constEnd() && it->contains(QLatin1String(column));
    }
    // The repair markers live in sqlite_sequence, which SQLite creates with the first AUTOINCREMENT table.
    bool can_mark() const { return has_table("sqlite_sequence"); }
    bool has_current_trigger(const NamedSql &t) const
    {
        const auto it = triggers.constFind(QLatin1String(t.name));
        return it != triggers.constEnd() && *it == QString::fromUtf8(t.sql);
    }
};

// One query for every table's columns, every index name and every trigger's text.
SchemaState read_schema(SQLite::Database &db)
{
    SchemaState state;
    SQLite::Statement st(db,
                         "SELECT m.type, m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p "
                         "WHERE m.type = 'table' "
                         "UNION ALL SELECT type, name, sql FROM sqlite_master "
                         "WHERE type IN ('index', 'trigger')");
    while (st.executeStep()) {
        const char *type = st.getColumn(0).getText();
        const QString name = QString::fromUtf8(st.getColumn(1).getText());
        if (qstrcmp(type, "table") == 0)
            state.columns[name].insert(QString::fromUtf8(st.getColumn(2).getText()));
        else if (qstrcmp(type, "index") == 0)
            state.indexes.insert(name);
        else
            state.triggers.insert(name, QString::fromUtf8(st.getColumn(2).getText()));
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
    // Without every trigger as written here a write may have gone unnoticed: repair on every connection.
    if (!s.can_mark())
        return false;
    for (const NamedSql &t : TRIGGERS) {
        if (!s.has_current_trigger(t))
            return false;
    }
    for (const char *name : RETIRED_TRIGGERS) {
        if (s.triggers.contains(QLatin1String(name)))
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
            for (const TableDef &seed : TABLE_SEEDS) {
                if (qstrcmp(seed.name, t.name) == 0)
                    db.exec(seed.create_sql);
            }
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
    // Trigger names come only from the fixed lists above.
    for (const char *name : RETIRED_TRIGGERS) {
        if (s.triggers.contains(QLatin1String(name)))
            db.exec(std::string("DROP TRIGGER ") + name);
    }
    if (!s.can_mark())
        return;
    for (const NamedSql &t : TRIGGERS) {
        if (s.has_current_trigger(t))
            continue;
        db.exec(std::string("DROP TRIGGER IF EXISTS ") + t.name);
        db.exec(t.sql);
    }
    db.exec(CLEAR_MARKER_SQL);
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
    // Before the first connection: the index of the write-ahead log gets its blocks allocated, so a
    // nearly full disk makes an operation fail instead of killing the process.
    install_wal_index_vfs();
    // A connection never leaves the thread that opened it, so SQLite's own locking per call is not needed.
    SQLite::Database db(db_path.toStdString(),
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, BUSY_TIMEOUT_MS);
    configure(db);
    return db;
}

void ensure_schema(SQLite::Database &db)
{
    if (is_up_to_date(read_schema(db)) && sql::query_int(db, MARKER_SQL).value_or(1) == 0)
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
    set_active_tax_rates(read_tax_rates(db));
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
