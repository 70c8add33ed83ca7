// The database schema: a new database, the upgrade of old ones, the match repairs and init_db.
#include "db/database.h"
#include "db/record_rows.h"
#include "small_filesystem.h"
#include "testutil.h"

#include <QRegularExpression>
#include <QtTest/QTest>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace orvane;

namespace {

QString s(const SQLite::Column &c)
{
    return c.isNull() ? QStringLiteral("NULL") : QString::fromUtf8(c.getText());
}

// Every column of a table as "name|type|notnull|default|pk", in table order.
QStringList columns_of(SQLite::Database &db, const QString &table)
{
    SQLite::Statement st(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
    st.bind(1, table.toStdString());
    QStringList out;
    while (st.executeStep())
        out << QStringList{s(st.getColumn(0)), s(st.getColumn(1)), s(st.getColumn(2)), s(st.getColumn(3)),
                           s(st.getColumn(4))}
                   .join(QLatin1Char('|'));
    return out;
}

QStringList foreign_keys_of(SQLite::Database &db, const QString &table)
{
    SQLite::Statement st(db, "SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?) "
                             "ORDER BY \"from\"");
    st.bind(1, table.toStdString());
    QStringList out;
    while (st.executeStep())
        out << QStringList{s(st.getColumn(0)), s(st.getColumn(1)), s(st.getColumn(2)), s(st.getColumn(3))}
                   .join(QLatin1Char('|'));
    return out;
}

QStringList user_tables(SQLite::Database &db)
{
    SQLite::Statement st(db,
                         "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                         "ORDER BY name");
    QStringList out;
    while (st.executeStep())
        out << s(st.getColumn(0));
    return out;
}

std::int64_t scalar(SQLite::Database &db, const char *query)
{
    return db.execAndGet(query).getInt64();
}

const QString EMAIL_BODY_DEFAULT = QStringLiteral("'{customer_name} 様\n\nお世話になっております。\n"
                                                  "{document_type}をお送りいたします。\n"
                                                  "ご確認のほど、よろしくお願いいたします。'");
const QString FAX_MESSAGE_DEFAULT =
    QStringLiteral("'下記のとおりFAXいたします。\nご査収のほど、よろしくお願い申し上げます。'");

// The layout a database created by this version has, written out column by column.
QMap<QString, QStringList> expected_schema()
{
    QMap<QString, QStringList> t;
    t[QStringLiteral("quotes")] = {"id|INTEGER|0|NULL|1",
                                   "customer_id|INTEGER|0|NULL|0",
                                   "customer_name|TEXT|1|''|0",
                                   "project_name|TEXT|1|''|0",
                                   "status|TEXT|1|'作成中'|0",
                                   "created_at|TEXT|1|NULL|0",
                                   "document_type|TEXT|1|'見積書'|0",
                                   "issued_at|TEXT|0|NULL|0",
                                   "notes|TEXT|1|''|0",
                                   "sent|INTEGER|1|0|0",
                                   "validity_date|TEXT|0|NULL|0",
                                   "due_date|TEXT|0|NULL|0",
                                   "tax_rounding|TEXT|0|NULL|0",
                                   "honorific|TEXT|1|'御中'|0"};
    t[QStringLiteral("quote_items")] = {"id|INTEGER|0|NULL|1",
                                        "quote_id|INTEGER|1|NULL|0",
                                        "product_name|TEXT|1|''|0",
                                        "product_detail|TEXT|1|''|0",
                                        "source_url|TEXT|1|''|0",
                                        "unit_price|REAL|1|0|0",
                                        "quantity|INTEGER|1|1|0",
                                        "unit|TEXT|1|'個'|0",
                                        "margin_rate|REAL|1|0|0",
                                        "round_unit|INTEGER|1|1|0",
                                        "round_mode|TEXT|1|'up'|0",
                                        "sale_price|REAL|1|0|0",
                                        "fetched_at|TEXT|1|NULL|0",
                                        "tax_included|INTEGER|1|0|0",
                                        "shop_name|TEXT|1|''|0",
                                        "invoice_number|TEXT|1|''|0",
                                        "inventory_mirror_id|INTEGER|0|NULL|0",
                                        "tax_class|INTEGER|1|0|0"};
    t[QStringLiteral("customers")] = {"id|INTEGER|0|NULL|1",      "name|TEXT|1|''|0",
                                      "furigana|TEXT|1|''|0",     "postal_code|TEXT|1|''|0",
                                      "address|TEXT|1|''|0",      "phone|TEXT|1|''|0",
                                      "fax|TEXT|1|''|0",          "email|TEXT|1|''|0",
                                      "notes|TEXT|1|''|0",        "default_honorific|TEXT|1|'御中'|0",
                                      "contact_name|TEXT|1|''|0", "created_at|TEXT|1|NULL|0"};
    QStringList settings = {"id|INTEGER|0|NULL|1"};
    for (const char *f : {"company_name", "representative_name", "company_address", "company_phone",
                          "company_email", "invoice_registration_number", "bank_name", "bank_branch",
                          "account_type", "account_number", "account_holder", "seal_image_path"})
        settings << QString::fromLatin1(f) + QStringLiteral("|TEXT|1|''|0");
    settings << "setup_wizard_completed|INTEGER|1|0|0"
             << "item_columns|TEXT|1|''|0"
             << "backup_dir|TEXT|1|''|0"
             << "theme|TEXT|1|'dark'|0"
             << "font_scale|TEXT|1|'100'|0"
             << "default_margin_rate|TEXT|1|'20'|0"
             << QStringLiteral("email_subject_template|TEXT|1|'{document_type}のご送付（{project_name}）'|0")
             << QStringLiteral("email_body_template|TEXT|1|") + EMAIL_BODY_DEFAULT + QStringLiteral("|0")
             << QStringLiteral(
                    "fax_cover_subject_template|TEXT|1|'{document_type}のご送付（{project_name}）'|0")
             << QStringLiteral("fax_cover_message_template|TEXT|1|") + FAX_MESSAGE_DEFAULT +
                    QStringLiteral("|0")
             << QStringLiteral("reminder_subject_template|TEXT|1|'") + DEFAULT_REMINDER_SUBJECT_TEMPLATE +
                    QStringLiteral("'|0")
             << QStringLiteral("reminder_body_template|TEXT|1|'") + DEFAULT_REMINDER_BODY_TEMPLATE +
                    QStringLiteral("'|0");
    t[QStringLiteral("app_settings")] = settings;
    t[QStringLiteral("shortcuts")] = {"slot|INTEGER|0|NULL|1", "label|TEXT|1|''|0", "url|TEXT|1|''|0"};
    t[QStringLiteral("accounting_settings")] = {"service|TEXT|1|NULL|1", "name|TEXT|1|NULL|2",
                                                "value|TEXT|1|NULL|0"};
    t[QStringLiteral("products")] = {
        "id|INTEGER|0|NULL|1", "name|TEXT|1|''|0",         "price|REAL|1|0|0",   "cost|REAL|1|0|0",
        "notes|TEXT|1|''|0",   "created_at|TEXT|1|NULL|0", "unit|TEXT|1|'式'|0", "tax_class|INTEGER|1|0|0"};
    t[QStringLiteral("customer_billing_rules")] = {
        "customer_id|INTEGER|0|NULL|1", "closing_day|INTEGER|1|31|0", "payment_month_offset|INTEGER|1|1|0",
        "payment_day|INTEGER|1|31|0", "updated_at|TEXT|1|NULL|0"};
    t[QStringLiteral("combined_invoice_notes")] = {"note_id|INTEGER|0|NULL|1", "invoice_id|INTEGER|1|NULL|0",
                                                   "position|INTEGER|1|0|0", "created_at|TEXT|1|NULL|0"};
    t[QStringLiteral("tax_rates")] = {"id|INTEGER|0|NULL|1", "tax_class|INTEGER|1|NULL|0",
                                      "rate_percent|INTEGER|1|NULL|0", "valid_from|TEXT|1|NULL|0"};
    t[QStringLiteral("purchase_mirror")] = {"id|INTEGER|0|NULL|1",
                                            "source_purchase_id|INTEGER|1|NULL|0",
                                            "item_name|TEXT|1|''|0",
                                            "quantity|REAL|1|0|0",
                                            "unit_price|REAL|1|0|0",
                                            "total_price|REAL|1|0|0",
                                            "purchase_date|TEXT|1|''|0",
                                            "supplier_name|TEXT|1|''|0",
                                            "supplier_address|TEXT|1|''|0",
                                            "matched_item_id|INTEGER|0|NULL|0",
                                            "matched_quote_id|INTEGER|0|NULL|0",
                                            "matched_product_name|TEXT|0|NULL|0",
                                            "matched_customer_name|TEXT|0|NULL|0",
                                            "matched_sales_amount|REAL|0|NULL|0",
                                            "matched_invoice_date|TEXT|0|NULL|0",
                                            "inventory_dismissed|INTEGER|1|0|0",
                                            "synced_at|TEXT|1|NULL|0",
                                            "source_removed_at|TEXT|0|NULL|0",
                                            "source|TEXT|1|'haverlit'|0",
                                            "entered_as_exclusive|INTEGER|1|0|0",
                                            "tax_rate|REAL|1|0.10|0"};
    t[QStringLiteral("inventory_allocations")] = {
        "id|INTEGER|0|NULL|1",    "mirror_id|INTEGER|1|NULL|0", "quote_item_id|INTEGER|1|NULL|0",
        "quantity|REAL|1|NULL|0", "status|TEXT|1|'reserved'|0", "created_at|TEXT|1|NULL|0"};
    t[QStringLiteral("purchase_match_candidates")] = {
        "id|INTEGER|0|NULL|1",       "mirror_id|INTEGER|1|NULL|0", "item_id|INTEGER|1|NULL|0",
        "quote_id|INTEGER|1|NULL|0", "product_name|TEXT|1|''|0",   "customer_name|TEXT|1|''|0",
        "sales_amount|REAL|1|0|0",   "invoice_date|TEXT|1|''|0",   "created_at|TEXT|1|NULL|0"};
    t[QStringLiteral("supplier_invoice_numbers")] = {
        "supplier_name|TEXT|0|NULL|1", "registration_number|TEXT|1|NULL|0", "updated_at|TEXT|1|NULL|0"};
    t[QStringLiteral("supplier_invoice_imports")] = {"supplier_name|TEXT|0|NULL|1",
                                                     "imported_number|TEXT|1|NULL|0"};
    t[QStringLiteral("purchase_invoice_numbers")] = {
        "mirror_id|INTEGER|0|NULL|1", "registration_number|TEXT|1|NULL|0", "updated_at|TEXT|1|NULL|0"};
    t[QStringLiteral("item_invoice_numbers")] = {
        "quote_item_id|INTEGER|0|NULL|1", "registration_number|TEXT|1|NULL|0", "updated_at|TEXT|1|NULL|0"};
    t[QStringLiteral("payments")] = {"id|INTEGER|0|NULL|1",   "invoice_id|INTEGER|1|NULL|0",
                                     "paid_on|TEXT|1|NULL|0", "amount|INTEGER|1|NULL|0",
                                     "fee|INTEGER|1|0|0",     "method|TEXT|1|'振込'|0",
                                     "memo|TEXT|1|''|0",      "created_at|TEXT|1|NULL|0"};
    t[QStringLiteral("invoice_amounts")] = {"invoice_id|INTEGER|0|NULL|1", "amount_due|INTEGER|1|NULL|0",
                                            "settled|INTEGER|1|NULL|0", "standard_rate|INTEGER|1|NULL|0",
                                            "reduced_rate|INTEGER|1|NULL|0"};
    t[QStringLiteral("payment_reminders")] = {"id|INTEGER|0|NULL|1", "invoice_id|INTEGER|1|NULL|0",
                                              "prepared_at|TEXT|1|NULL|0"};
    t[QStringLiteral("receipts")] = {
        "id|INTEGER|0|NULL|1",         "receipt_number|TEXT|1|NULL|0", "invoice_id|INTEGER|1|NULL|0",
        "payment_id|INTEGER|0|NULL|0", "amount|INTEGER|1|NULL|0",      "addressee|TEXT|1|''|0",
        "honorific|TEXT|1|'様'|0",     "proviso|TEXT|1|''|0",          "method|TEXT|1|''|0",
        "received_on|TEXT|1|NULL|0",   "tax_stated|INTEGER|1|1|0",     "breakdown|TEXT|1|''|0",
        "issue_count|INTEGER|1|1|0",   "issued_at|TEXT|1|NULL|0",      "last_issued_at|TEXT|1|NULL|0"};
    t[QStringLiteral("archive_files")] = {
        "id|INTEGER|0|NULL|1",          "source|TEXT|1|NULL|0",        "document_id|INTEGER|0|NULL|0",
        "document_type|TEXT|1|NULL|0",  "document_number|TEXT|1|''|0", "issue_date|TEXT|1|NULL|0",
        "total|INTEGER|1|NULL|0",       "net_10|INTEGER|1|0|0",        "tax_10|INTEGER|1|0|0",
        "net_8|INTEGER|1|0|0",          "tax_8|INTEGER|1|0|0",         "counterparty|TEXT|1|''|0",
        "counterparty_key|TEXT|1|''|0", "version|INTEGER|1|1|0",       "late|INTEGER|1|0|0",
        "file_name|TEXT|1|NULL|0",      "size|INTEGER|1|NULL|0",       "sha256|TEXT|1|NULL|0",
        "content_key|TEXT|1|''|0",      "created_at|TEXT|1|NULL|0"};
    t[QStringLiteral("archive_events")] = {"id|INTEGER|0|NULL|1",   "file_id|INTEGER|1|NULL|0",
                                           "event|TEXT|1|NULL|0",   "occurred_at|TEXT|1|NULL|0",
                                           "recipient|TEXT|1|''|0", "prev_hash|TEXT|1|NULL|0",
                                           "hash|TEXT|1|NULL|0"};
    return t;
}

QMap<QString, QStringList> expected_foreign_keys()
{
    return {
        {QStringLiteral("quotes"), {"customer_id|customers|id|SET NULL"}},
        {QStringLiteral("quote_items"), {"quote_id|quotes|id|CASCADE"}},
        {QStringLiteral("inventory_allocations"),
         {"mirror_id|purchase_mirror|id|CASCADE", "quote_item_id|quote_items|id|CASCADE"}},
        {QStringLiteral("purchase_match_candidates"),
         {"item_id|quote_items|id|CASCADE", "mirror_id|purchase_mirror|id|CASCADE"}},
        {QStringLiteral("purchase_invoice_numbers"), {"mirror_id|purchase_mirror|id|CASCADE"}},
        {QStringLiteral("item_invoice_numbers"), {"quote_item_id|quote_items|id|CASCADE"}},
        {QStringLiteral("payments"), {"invoice_id|quotes|id|RESTRICT"}},
        {QStringLiteral("invoice_amounts"), {"invoice_id|quotes|id|CASCADE"}},
        {QStringLiteral("payment_reminders"), {"invoice_id|quotes|id|CASCADE"}},
        {QStringLiteral("receipts"), {"invoice_id|quotes|id|RESTRICT", "payment_id|payments|id|RESTRICT"}},
        {QStringLiteral("customer_billing_rules"), {"customer_id|customers|id|CASCADE"}},
        {QStringLiteral("combined_invoice_notes"),
         {"invoice_id|quotes|id|CASCADE", "note_id|quotes|id|CASCADE"}},
    };
}

// Creation statements of an old version: no column that an upgrade step adds, no setup-wizard flag,
// several tables missing altogether.
void create_old_database(const QString &path)
{
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(
        "CREATE TABLE quotes (id INTEGER PRIMARY KEY AUTOINCREMENT, customer_name TEXT NOT NULL DEFAULT '', "
        "project_name TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT '作成中', created_at TEXT NOT "
        "NULL)");
    db.exec("CREATE TABLE quote_items (id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "quote_id INTEGER NOT NULL REFERENCES quotes(id) ON DELETE CASCADE, "
            "product_name TEXT NOT NULL DEFAULT '', source_url TEXT NOT NULL DEFAULT '', "
            "unit_price REAL NOT NULL DEFAULT 0, quantity INTEGER NOT NULL DEFAULT 1, "
            "margin_rate REAL NOT NULL DEFAULT 0, round_unit INTEGER NOT NULL DEFAULT 1, "
            "round_mode TEXT NOT NULL DEFAULT 'up', sale_price REAL NOT NULL DEFAULT 0, fetched_at TEXT NOT "
            "NULL)");
    db.exec(
        "CREATE TABLE customers (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL DEFAULT '', "
        "address TEXT NOT NULL DEFAULT '', phone TEXT NOT NULL DEFAULT '', email TEXT NOT NULL DEFAULT '', "
        "notes TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL)");
    db.exec("CREATE TABLE app_settings (id INTEGER PRIMARY KEY CHECK (id = 1), "
            "company_name TEXT NOT NULL DEFAULT '', company_address TEXT NOT NULL DEFAULT '', "
            "company_phone TEXT NOT NULL DEFAULT '', company_email TEXT NOT NULL DEFAULT '', "
            "invoice_registration_number TEXT NOT NULL DEFAULT '', bank_name TEXT NOT NULL DEFAULT '', "
            "bank_branch TEXT NOT NULL DEFAULT '', account_type TEXT NOT NULL DEFAULT '', "
            "account_number TEXT NOT NULL DEFAULT '', account_holder TEXT NOT NULL DEFAULT '', "
            "seal_image_path TEXT NOT NULL DEFAULT '')");
    db.exec("CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL DEFAULT '', "
            "price REAL NOT NULL DEFAULT 0, notes TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL)");
    db.exec("CREATE TABLE purchase_mirror (id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "source_purchase_id INTEGER NOT NULL UNIQUE, item_name TEXT NOT NULL DEFAULT '', "
            "quantity REAL NOT NULL DEFAULT 0, unit_price REAL NOT NULL DEFAULT 0, total_price REAL NOT NULL "
            "DEFAULT 0, "
            "purchase_date TEXT NOT NULL DEFAULT '', supplier_name TEXT NOT NULL DEFAULT '', "
            "supplier_address TEXT NOT NULL DEFAULT '', matched_item_id INTEGER, matched_quote_id INTEGER, "
            "matched_product_name TEXT, matched_customer_name TEXT, matched_sales_amount REAL, "
            "matched_invoice_date TEXT, synced_at TEXT NOT NULL)");
    db.exec("CREATE TABLE inventory_allocations (id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "mirror_id INTEGER NOT NULL REFERENCES purchase_mirror(id) ON DELETE CASCADE, "
            "quote_item_id INTEGER NOT NULL REFERENCES quote_items(id) ON DELETE CASCADE, quantity REAL NOT "
            "NULL, "
            "status TEXT NOT NULL DEFAULT 'reserved', created_at TEXT NOT NULL)");
}

// Same content as columns_of, as a set (an upgraded table keeps its old column order).
QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

} // namespace

class TestDbSchema : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The WAL index (the -shm file) is memory-mapped; on an almost full ext4 with 1 KiB blocks a
    // write into a page of it that has no blocks behind it ends the process with SIGBUS. Every
    // fill level from full to 120 KB free: opening and writing either works or throws, and the
    // process lives.
    void almost_full_disk_never_kills_the_process()
    {
        test::SmallFilesystem fs;
        ORVANE_REQUIRE_SMALL_FS(fs);
        const QString db_path = fs.path(QStringLiteral("velorande.db"));
        {
            SQLite::Database db = get_connection(db_path);
            db.exec("CREATE TABLE IF NOT EXISTS probe (x TEXT)");
        }
        QStringList deaths;
        int failures = 0;
        for (qint64 leave = 0; leave <= 120 * 1024; leave += 2048) {
            // The index is made anew from the log by the next connection, as after a crash, so
            // that it is created on the nearly full disk (the log itself stays: it holds data).
            QFile::remove(db_path + QStringLiteral("-shm"));
            fs.fill_leaving(leave);
            const int end = test::in_child_process([&] {
                try {
                    SQLite::Database db = get_connection(db_path);
                    for (int i = 0; i < 200; ++i) {
                        SQLite::Statement st(db, "INSERT INTO probe VALUES (?)");
                        st.bind(1, std::string(2000, 'x'));
                        st.exec();
                    }
                    return 0;
                } catch (const std::exception &) {
                    return 2; // refused cleanly
                }
            });
            if (end < 0)
                deaths << QStringLiteral("%1 KB free: signal %2").arg(leave / 1024).arg(-end);
            failures += end == 2;
        }
        fs.release_filler();
        QVERIFY2(deaths.isEmpty(), qPrintable(deaths.join(QStringLiteral("; "))));
        QVERIFY(failures > 0); // the disk did run full on the way
        // Room again: it works as before.
        try {
            SQLite::Database db = get_connection(db_path);
            db.exec("INSERT INTO probe VALUES ('again')");
            QCOMPARE(QString::fromStdString(db.execAndGet("PRAGMA integrity_check").getString()),
                     QStringLiteral("ok"));
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
    }

    void new_database_has_exact_schema();
    void upgrade_of_old_database();
    void wizard_flag_of_old_database_data();
    void wizard_flag_of_old_database();
    void matches_without_allocation_are_repaired();
    void repairs_are_kept_between_connections();
    void repairs_see_committed_state_data();
    void repairs_see_committed_state();
    void up_to_date_check_needs_no_write_lock();
    void missing_table_heals_on_next_connection();
    void init_db_replaces_old_products();
    void record_readers_read_every_column_data();
    void record_readers_read_every_column();
};

void TestDbSchema::record_readers_read_every_column_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("list");
    QTest::newRow("quotes") << "quotes" << QString::fromStdString(quote_rows().list());
    QTest::newRow("quote_items") << "quote_items" << QString::fromStdString(line_item_rows().list());
    QTest::newRow("purchase_mirror") << "purchase_mirror" << QString::fromStdString(purchase_rows().list());
    QTest::newRow("inventory_allocations")
        << "inventory_allocations" << QString::fromStdString(allocation_rows().list());
    QTest::newRow("purchase_match_candidates")
        << "purchase_match_candidates" << QString::fromStdString(match_candidate_rows().list());
    QTest::newRow("customers") << "customers" << QString::fromStdString(customer_rows().list());
    QTest::newRow("products") << "products" << QString::fromStdString(product_rows().list());
}

// A column added to one of these tables is read into its record by every read of the kind only
// when its reader lists it: the full list of each kind holds exactly the table's columns.
void TestDbSchema::record_readers_read_every_column()
{
    QFETCH(QString, table);
    QFETCH(QString, list);
    test::Sandbox sandbox;
    init_db();
    SQLite::Database db = get_connection();
    SQLite::Statement st(db, "SELECT name FROM pragma_table_info(?)");
    st.bind(1, table.toStdString());
    QStringList stored;
    while (st.executeStep())
        stored << QString::fromUtf8(st.getColumn(0).getText());
    QStringList read;
    for (const QString &column : list.split(QStringLiteral(", ")))
        read << column.section(QLatin1Char('.'), -1);
    QCOMPARE(sorted(read), sorted(stored));
}

void TestDbSchema::new_database_has_exact_schema()
{
    test::Sandbox sandbox;
    init_db();
    SQLite::Database db = get_connection();
    const QMap<QString, QStringList> expected = expected_schema();
    QCOMPARE(user_tables(db), QStringList(expected.keys()));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(columns_of(db, it.key()), it.value());
    const QMap<QString, QStringList> fks = expected_foreign_keys();
    for (const QString &table : expected.keys())
        QCOMPARE(foreign_keys_of(db, table), fks.value(table));
    QCOMPARE(scalar(db, "PRAGMA foreign_keys"), 1);
    QCOMPARE(QString::fromUtf8(db.execAndGet("PRAGMA journal_mode").getText()), QStringLiteral("wal"));
    QCOMPARE(db.execAndGet("PRAGMA busy_timeout").getInt(), 10000);
    // The settings row appears only when something saves a setting.
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM app_settings"), 0);
    QVERIFY(!is_setup_wizard_completed());
}

void TestDbSchema::upgrade_of_old_database()
{
    test::Sandbox sandbox;
    create_old_database(config::db_path());
    {
        SQLite::Database old(config::db_path().toStdString(), SQLite::OPEN_READWRITE);
        old.exec("INSERT INTO customers (name, created_at) VALUES ('山田商店', '2020-01-01T00:00:00')");
        old.exec("INSERT INTO quotes (customer_name, created_at) VALUES ('山田商店', '2020-01-02T00:00:00')");
        old.exec("INSERT INTO quote_items (quote_id, product_name, fetched_at) VALUES (1, 'ケーブル', 'x')");
        // 1: matched to a line that no longer exists; 2: matched to line 1 without allocation;
        // 3: matched to line 1 without allocation but with quantity 0.
        old.exec(
            "INSERT INTO purchase_mirror (source_purchase_id, quantity, matched_item_id, matched_quote_id, "
            "matched_product_name, matched_customer_name, matched_sales_amount, matched_invoice_date, "
            "synced_at) "
            "VALUES (10, 1, 99, 7, 'p', 'c', 100, '2020-01-03', 'x'), "
            "(11, 2, 1, 1, 'ケーブル', '山田商店', 200, '2020-01-03', 'x'), "
            "(12, 0, 1, 1, 'ケーブル', '山田商店', 200, '2020-01-03', 'x')");
    }

    SQLite::Database db = get_connection();
    const QMap<QString, QStringList> expected = expected_schema();
    QCOMPARE(user_tables(db), QStringList(expected.keys()));
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(sorted(columns_of(db, it.key())), sorted(it.value()));
    // Columns that only upgrade steps add come after the old ones, in step order.
    QCOMPARE(
        columns_of(db, QStringLiteral("customers")).mid(7).replaceInStrings(QRegularExpression("\\|.*"), ""),
        QStringList({"default_honorific", "contact_name", "postal_code", "furigana", "fax"}));

    QCOMPARE(scalar(db, "SELECT setup_wizard_completed FROM app_settings WHERE id = 1"), 1);
    // The list's date index arrives with the upgrade, so a changed row finds its place without a scan.
    QCOMPARE(
        scalar(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = 'idx_quotes_created'"),
        1);
    QCOMPARE(
        scalar(
            db,
            "SELECT COUNT(*) FROM purchase_mirror WHERE source_purchase_id = 10 AND matched_item_id IS NULL "
            "AND matched_quote_id IS NULL AND matched_product_name IS NULL "
            "AND matched_customer_name IS NULL AND matched_sales_amount IS NULL "
            "AND matched_invoice_date IS NULL"),
        1);
    QCOMPARE(
        scalar(db,
               "SELECT COUNT(*) FROM inventory_allocations a JOIN purchase_mirror p ON p.id = a.mirror_id "
               "WHERE p.source_purchase_id = 11 AND a.quote_item_id = 1 AND a.quantity = 2 "
               "AND a.status = 'confirmed'"),
        1);
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM inventory_allocations"), 1);
    // Old rows take the defaults of the added columns.
    QCOMPARE(get_quote(1)->document_type, QStringLiteral("見積書"));
    QCOMPARE(get_quote(1)->honorific, QStringLiteral("御中"));
    QCOMPARE(get_customer(1)->default_honorific, QStringLiteral("御中"));
    // Lines of before the reduced rate are standard-rated, and the rates start seeded.
    QCOMPARE(scalar(db, "SELECT tax_class FROM quote_items WHERE id = 1"), 0);
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM tax_rates"), 2);
    const TaxRates rates = read_tax_rates(db);
    QCOMPARE(rates.percent(TaxClass::Standard, QDate(2026, 1, 1)), 10);
    QCOMPARE(rates.percent(TaxClass::Reduced, QDate(2026, 1, 1)), 8);
}

void TestDbSchema::wizard_flag_of_old_database_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("flag");
    QTest::newRow("one customer") << "INSERT INTO customers (name, created_at) VALUES ('a', 'x')" << 1;
    QTest::newRow("one quote") << "INSERT INTO quotes (created_at) VALUES ('x')" << 1;
    QTest::newRow("company name")
        << "INSERT INTO app_settings (id, company_name) VALUES (1, '株式会社オルヴァン')" << 1;
    QTest::newRow("empty company row") << "INSERT INTO app_settings (id) VALUES (1)" << 0;
    QTest::newRow("nothing") << "" << 0;
}

void TestDbSchema::wizard_flag_of_old_database()
{
    QFETCH(QString, setup);
    QFETCH(int, flag);
    test::Sandbox sandbox;
    create_old_database(config::db_path());
    if (!setup.isEmpty()) {
        SQLite::Database old(config::db_path().toStdString(), SQLite::OPEN_READWRITE);
        old.exec(setup.toStdString());
    }
    QCOMPARE(is_setup_wizard_completed(), flag == 1);
    // The flag step runs once: a later connection does not set it either.
    QCOMPARE(is_setup_wizard_completed(), flag == 1);
}

void TestDbSchema::matches_without_allocation_are_repaired()
{
    test::Sandbox sandbox;
    {
        SQLite::Database db = get_connection();
        db.exec("INSERT INTO quotes (created_at, document_type) VALUES ('x', '請求書')");
        db.exec("INSERT INTO quote_items (quote_id, fetched_at) VALUES (1, 'x')");
        db.exec("INSERT INTO purchase_mirror (source_purchase_id, quantity, synced_at) VALUES (1, 3, 'x'), "
                "(2, 0, 'x')");
        // A writer that sets matches directly, without allocations.
        db.exec("UPDATE purchase_mirror SET matched_item_id = 1, matched_quote_id = 1");
    }
    for (int round = 0; round < 3; ++round) {
        SQLite::Database db = get_connection();
        QCOMPARE(scalar(db, "SELECT COUNT(*) FROM inventory_allocations"), 1);
        QCOMPARE(
            scalar(db, "SELECT COUNT(*) FROM inventory_allocations WHERE mirror_id = 1 AND quote_item_id = 1 "
                       "AND quantity = 3 AND status = 'confirmed'"),
            1);
    }
    // A line deleted by any writer leaves no purchase matched to it.
    {
        SQLite::Database db = get_connection();
        db.exec("DELETE FROM quote_items WHERE id = 1");
    }
    SQLite::Database db = get_connection();
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM purchase_mirror WHERE matched_item_id IS NOT NULL "
                        "OR matched_quote_id IS NOT NULL"),
             0);
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM inventory_allocations"), 0);
}

void TestDbSchema::repairs_are_kept_between_connections()
{
    // A matched purchase whose only allocation was stock reserved for another quote gets its match
    // allocation once that quote is deleted; deleting the purchase itself takes everything with it.
    test::Sandbox sandbox;
    const std::int64_t invoice = create_quote(QStringLiteral("A"), QStringLiteral("請求"), std::nullopt, {},
                                              std::nullopt, DOCUMENT_TYPE_INVOICE);
    const std::int64_t matched_line = add_quote_item(invoice, LineItem{});
    const std::int64_t other = create_quote(QStringLiteral("B"), QStringLiteral("見積"));
    const std::int64_t reserved_line = add_quote_item(other, LineItem{});
    const std::int64_t mirror =
        add_manual_purchase_mirror(QStringLiteral("SSD"), 2, 5000, QStringLiteral("2026-01-05"));
    create_inventory_allocation(mirror, reserved_line, 2);
    set_purchase_mirror_match(mirror, matched_line, invoice, {}, QStringLiteral("A"), 12000,
                              QStringLiteral("2026-01-10"));
    QCOMPARE(list_inventory_allocations().size(), std::size_t(1)); // fully reserved: no match allocation

    delete_quote(other);
    const std::vector<Allocation> after = list_inventory_allocations();
    QCOMPARE(after.size(), std::size_t(1));
    QCOMPARE(after[0].quote_item_id, matched_line);
    QCOMPARE(after[0].quantity, 2.0);
    QCOMPARE(after[0].status, ALLOCATION_CONFIRMED);

    QVERIFY(delete_manual_purchase_mirror(mirror));
    QVERIFY(list_inventory_allocations().empty());
}

// The repairs act on what a writer committed, whatever order it wrote in: the same as checking every
// connection. Fixture: invoice 1 with lines 1 and 2, purchase 1 of quantity 1; each row sets up a
// state (repaired by a connection), then another writer runs its statements in one transaction.
void TestDbSchema::repairs_see_committed_state_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("writes");
    QTest::addColumn<QString>("allocations"); // mirror>line:quantity, by allocation id
    QTest::addColumn<QString>("matches");     // mirror>line

    const QString match =
        QStringLiteral("UPDATE purchase_mirror SET matched_item_id = 1, matched_quote_id = 1;");
    const QString reserve =
        QStringLiteral("INSERT INTO inventory_allocations (mirror_id, quote_item_id, "
                       "quantity, status, created_at) VALUES (1, 2, 1, 'reserved', 'x');");
    QTest::newRow("stock line stored again under a match without allocation")
        << reserve + match
        << QStringLiteral("DELETE FROM quote_items WHERE id = 2;"
                          "INSERT INTO quote_items (id, quote_id, fetched_at) VALUES (3, 1, 'x');"
                          "INSERT INTO inventory_allocations (mirror_id, quote_item_id, quantity, status, "
                          "created_at) VALUES (1, 3, 1, 'reserved', 'x');")
        << QStringLiteral("1>3:1") << QStringLiteral("1>1");
    QTest::newRow("stock released under a match without allocation")
        << reserve + match << QStringLiteral("DELETE FROM quote_items WHERE id = 2;")
        << QStringLiteral("1>1:1") << QStringLiteral("1>1");
    QTest::newRow("matched purchase copied in before its allocation")
        << QString()
        << QStringLiteral("INSERT INTO purchase_mirror (id, source_purchase_id, quantity, matched_item_id, "
                          "matched_quote_id, synced_at) VALUES (2, 2, 2, 1, 1, 'x');"
                          "INSERT INTO inventory_allocations (mirror_id, quote_item_id, quantity, status, "
                          "created_at) VALUES (2, 1, 2, 'confirmed', 'x');")
        << QStringLiteral("2>1:2") << QStringLiteral("2>1");
    QTest::newRow("matched purchase copied in before its line")
        << QString()
        << QStringLiteral("INSERT INTO purchase_mirror (id, source_purchase_id, quantity, matched_item_id, "
                          "matched_quote_id, synced_at) VALUES (2, 2, 2, 5, 1, 'x');"
                          "INSERT INTO quote_items (id, quote_id, fetched_at) VALUES (5, 1, 'x');")
        << QStringLiteral("2>5:2") << QStringLiteral("2>5");
    QTest::newRow("matched line deleted")
        << match << QStringLiteral("DELETE FROM quote_items WHERE id = 1;") << QString() << QString();
    const QString no_stock = QStringLiteral("UPDATE purchase_mirror SET quantity = 0;") + match;
    QTest::newRow("matched, quantity 0") << no_stock << QString() << QString() << QStringLiteral("1>1");
    QTest::newRow("matched line renumbered")
        << no_stock << QStringLiteral("UPDATE quote_items SET id = 9 WHERE id = 1;") << QString()
        << QString();
}

void TestDbSchema::repairs_see_committed_state()
{
    QFETCH(QString, setup);
    QFETCH(QString, writes);
    QFETCH(QString, allocations);
    QFETCH(QString, matches);
    test::Sandbox sandbox;
    {
        SQLite::Database db = get_connection();
        db.exec("INSERT INTO quotes (id, created_at, document_type) VALUES (1, 'x', '請求書');"
                "INSERT INTO quote_items (id, quote_id, fetched_at) VALUES (1, 1, 'x'), (2, 1, 'x');"
                "INSERT INTO purchase_mirror (id, source_purchase_id, quantity, synced_at) VALUES (1, 1, 1, "
                "'x');");
        if (!setup.isEmpty())
            db.exec(setup.toStdString());
    }
    get_connection();
    if (!writes.isEmpty()) {
        SQLite::Database other = open_database(config::db_path());
        other.exec("BEGIN IMMEDIATE;" + writes.toStdString() + "COMMIT;");
    }
    for (int round = 0; round < 2; ++round) {
        SQLite::Database db = get_connection();
        QStringList alloc;
        SQLite::Statement a(
            db, "SELECT mirror_id, quote_item_id, quantity FROM inventory_allocations ORDER BY id");
        while (a.executeStep())
            alloc << QStringLiteral("%1>%2:%3")
                         .arg(a.getColumn(0).getInt64())
                         .arg(a.getColumn(1).getInt64())
                         .arg(a.getColumn(2).getDouble());
        QStringList matched;
        SQLite::Statement m(db, "SELECT id, matched_item_id FROM purchase_mirror "
                                "WHERE matched_item_id IS NOT NULL ORDER BY id");
        while (m.executeStep())
            matched << QStringLiteral("%1>%2").arg(m.getColumn(0).getInt64()).arg(m.getColumn(1).getInt64());
        QCOMPARE(alloc.join(QLatin1Char(',')), allocations);
        QCOMPARE(matched.join(QLatin1Char(',')), matches);
    }
}

void TestDbSchema::up_to_date_check_needs_no_write_lock()
{
    test::Sandbox sandbox;
    init_db();
    SQLite::Database writer = get_connection();
    writer.exec("BEGIN IMMEDIATE");
    writer.exec("INSERT INTO customers (name, created_at) VALUES ('a', 'x')");
    // Would wait the whole busy timeout and fail if the check on an up-to-date database wrote.
    SQLite::Database reader = get_connection();
    QCOMPARE(scalar(reader, "SELECT COUNT(*) FROM customers"), 0);
    writer.exec("COMMIT");
}

void TestDbSchema::missing_table_heals_on_next_connection()
{
    test::Sandbox sandbox;
    init_db();
    {
        SQLite::Database db = get_connection();
        db.exec("DROP TABLE shortcuts");
        db.exec("DROP TRIGGER orvane_repairs_line_delete");
        // A trigger of ours with another body, and one an earlier build made that repaired at once.
        db.exec("DROP TRIGGER orvane_repairs_allocation_delete");
        db.exec("CREATE TRIGGER orvane_repairs_allocation_delete AFTER DELETE ON inventory_allocations "
                "BEGIN SELECT 1; END");
        db.exec("CREATE TRIGGER trg_quote_items_clear_matches AFTER DELETE ON quote_items BEGIN "
                "UPDATE purchase_mirror SET matched_item_id = NULL WHERE matched_item_id = OLD.id; END");
    }
    save_shortcut(3, QStringLiteral("検索"), QStringLiteral("https://www.google.com/"));
    QCOMPARE(list_shortcuts().value(3).label, QStringLiteral("検索"));
    SQLite::Database db = get_connection();
    QCOMPARE(columns_of(db, QStringLiteral("shortcuts")),
             expected_schema().value(QStringLiteral("shortcuts")));
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'orvane_repairs_line_delete'"), 1);
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'trg_quote_items_clear_matches'"),
             0);
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'orvane_repairs_allocation_delete' "
                        "AND sql LIKE '%sqlite_sequence%'"),
             1);
}

void TestDbSchema::init_db_replaces_old_products()
{
    test::Sandbox sandbox;
    {
        SQLite::Database old(config::db_path().toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        old.exec(
            "CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL DEFAULT '', "
            "created_at TEXT NOT NULL)");
        old.exec("INSERT INTO products (name, created_at) VALUES ('古い品目', 'x')");
    }
    init_db();
    SQLite::Database db = get_connection();
    QCOMPARE(columns_of(db, QStringLiteral("products")), expected_schema().value(QStringLiteral("products")));
    QCOMPARE(scalar(db, "SELECT COUNT(*) FROM products"), 0);
    // A current products table is left alone.
    create_product(QStringLiteral("出張費"), 5000);
    init_db();
    QCOMPARE(list_products().size(), std::size_t(1));
}

QTEST_GUILESS_MAIN(TestDbSchema)
#include "tst_db_schema.moc"
