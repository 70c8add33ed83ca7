// The purchase sync from the companion ledger, against companion databases built with SQL here.
#include "db/database.h"
#include "purchases/haverlit_sync.h"
#include "testutil.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

using namespace orvane;

namespace {

const char NEW_WHITELIST[] =
    "CREATE TABLE whitelist (id INTEGER PRIMARY KEY, display_name TEXT, address TEXT, "
    "invoice_number TEXT, created_at TEXT)";
const char OLD_WHITELIST[] =
    "CREATE TABLE whitelist (id INTEGER PRIMARY KEY, display_name TEXT, address TEXT, created_at TEXT)";
const char PURCHASES[] =
    "CREATE TABLE purchases (id INTEGER PRIMARY KEY, whitelist_id INTEGER, item_name TEXT, "
    "quantity REAL, unit_price REAL, total_price REAL, purchase_date TEXT, "
    "is_cancelled INTEGER NOT NULL DEFAULT 0, mail_id TEXT)";

// A companion database at path, written by a plain read-write connection of the test.
class Companion
{
public:
    explicit Companion(const QString &path, bool with_number = true)
        : m_path(path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(with_number ? NEW_WHITELIST : OLD_WHITELIST);
        db.exec(PURCHASES);
    }
    SQLite::Database open() const { return SQLite::Database(m_path.toStdString(), SQLite::OPEN_READWRITE); }
    void supplier(int id, const QString &name, const QString &address, const QString &number = {})
    {
        SQLite::Database db = open();
        const bool with_number = [&] {
            SQLite::Statement st(
                db, "SELECT 1 FROM pragma_table_info('whitelist') WHERE name = 'invoice_number'");
            return st.executeStep();
        }();
        SQLite::Statement st(db, with_number
                                     ? "INSERT INTO whitelist (id, display_name, address, invoice_number) "
                                       "VALUES (?, ?, ?, NULLIF(?, ''))"
                                     : "INSERT INTO whitelist (id, display_name, address) VALUES (?, ?, ?)");
        st.bind(1, id);
        st.bind(2, name.toStdString());
        st.bind(3, address.toStdString());
        if (with_number)
            st.bind(4, number.toStdString());
        st.exec();
    }
    void purchase(int id, int supplier, const QString &item, double quantity, double unit_price,
                  const QString &date = QStringLiteral("2026-01-05 09:30:00"), bool cancelled = false)
    {
        SQLite::Database db = open();
        SQLite::Statement st(db, "INSERT INTO purchases (id, whitelist_id, item_name, quantity, unit_price, "
                                 "total_price, purchase_date, is_cancelled) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        st.bind(1, id);
        st.bind(2, supplier);
        st.bind(3, item.toStdString());
        st.bind(4, quantity);
        st.bind(5, unit_price);
        st.bind(6, quantity * unit_price);
        st.bind(7, date.toStdString());
        st.bind(8, cancelled ? 1 : 0);
        st.exec();
    }
    void exec(const char *sql) const
    {
        SQLite::Database db = open();
        db.exec(sql);
    }
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

QString companion_path(const test::Sandbox &box)
{
    return box.path(QStringLiteral("roaming/Haverlit/haverlite.db"));
}

// A standard companion: two shops, three active purchases, one cancelled, one without a shop row.
Companion standard_companion(const test::Sandbox &box, bool with_number = true)
{
    Companion c(companion_path(box), with_number);
    c.supplier(1, QStringLiteral("ヨドバシ.com"), QStringLiteral("order@yodobashi.com"),
               QStringLiteral("T1234567890123"));
    c.supplier(2, QStringLiteral("Amazon.co.jp"), QStringLiteral("auto-confirm@amazon.co.jp"));
    c.purchase(1, 1, QStringLiteral("SSD 1TB"), 1, 12800);
    c.purchase(2, 2, QStringLiteral("USB-C ケーブル"), 2, 990, QStringLiteral("2026-01-06"));
    c.purchase(3, 1, QStringLiteral("無線LANルーター"), 1, 8980, QStringLiteral("2026-01-07T10:00:00"));
    c.purchase(4, 1, QStringLiteral("キャンセル品"), 1, 500, QStringLiteral("2026-01-07"), true);
    c.purchase(5, 99, QStringLiteral("店のない購入"), 1, 700);
    return c;
}

// Every column of every mirror row, in id order: what "unchanged" is compared on.
QStringList mirror_snapshot()
{
    SQLite::Database db = get_connection();
    SQLite::Statement st(db, "SELECT * FROM purchase_mirror ORDER BY id");
    QStringList rows;
    while (st.executeStep()) {
        QStringList cells;
        for (int i = 0; i < st.getColumnCount(); ++i)
            cells << (st.getColumn(i).isNull() ? QStringLiteral("<null>")
                                               : QString::fromStdString(st.getColumn(i).getString()));
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// The snapshot row (of now, or of a given snapshot) of one companion purchase; empty when absent.
QString mirror_row_of(std::int64_t source_id, const QStringList &snapshot = mirror_snapshot())
{
    SQLite::Database db = get_connection();
    SQLite::Statement st(db, "SELECT id FROM purchase_mirror WHERE source_purchase_id = ?");
    st.bind(1, static_cast<int64_t>(source_id));
    if (!st.executeStep())
        return {};
    const QString prefix = QString::number(st.getColumn(0).getInt64()) + QLatin1Char('|');
    for (const QString &row : snapshot)
        if (row.startsWith(prefix))
            return row;
    return {};
}

std::int64_t mirror_id_of(std::int64_t source_id)
{
    SQLite::Database db = get_connection();
    SQLite::Statement st(db, "SELECT id FROM purchase_mirror WHERE source_purchase_id = ?");
    st.bind(1, static_cast<int64_t>(source_id));
    return st.executeStep() ? st.getColumn(0).getInt64() : 0;
}

QString removed_at(std::int64_t source_id)
{
    SQLite::Database db = get_connection();
    SQLite::Statement st(
        db, "SELECT COALESCE(source_removed_at, '') FROM purchase_mirror WHERE source_purchase_id = ?");
    st.bind(1, static_cast<int64_t>(source_id));
    return st.executeStep() ? QString::fromStdString(st.getColumn(0).getString()) : QStringLiteral("<gone>");
}

QByteArray file_hash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

std::int64_t invoice_line()
{
    const std::int64_t q =
        create_quote(QStringLiteral("客"), QStringLiteral("案件"), std::nullopt, {}, std::nullopt,
                     DOCUMENT_TYPE_INVOICE, QStringLiteral("2026-01-10T00:00:00"));
    LineItem li;
    li.product_name = QStringLiteral("SSD");
    return add_quote_item(q, li);
}

} // namespace

class TestHaverlitSync : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void not_found();
    void first_sync_data();
    void first_sync();
    void unchanged_sync_writes_nothing();
    void changed_purchase_is_rewritten_and_keeps_its_match();
    void cancelled_purchase_data();
    void cancelled_purchase();
    void restored_purchase();
    void empty_companion_prunes_everything_but_allocated_and_manual();
    void registration_numbers();
    void registration_number_not_brought_back_after_deletion();
    void import_failure_keeps_the_sync();
    void write_failure_leaves_the_mirror_as_it_was();
    void bad_companion_data();
    void bad_companion();
    void unreadable_rows_are_skipped_data();
    void unreadable_rows_are_skipped();
    void connection_refuses_writes();
    void uri_characters_in_the_path();
    void log_lines();
};

void TestHaverlitSync::not_found()
{
    test::Sandbox box;
    init_db();
    add_manual_purchase_mirror(QStringLiteral("手入力"), 1, 100, QStringLiteral("2026-01-01"));
    const QStringList before = mirror_snapshot();

    QVERIFY(!find_haverlit_db_path());
    QVERIFY(!find_haverlit_db_path(QString()));
    // A folder where the file should be is not a database.
    QDir().mkpath(companion_path(box));
    QVERIFY(!find_haverlit_db_path());

    const SyncResult r = sync_purchases();
    QVERIFY(r.skipped);
    QVERIFY(!r.error);
    QCOMPARE(mirror_snapshot(), before);
}

void TestHaverlitSync::first_sync_data()
{
    QTest::addColumn<bool>("with_number");
    QTest::newRow("current companion") << true;
    QTest::newRow("companion without whitelist.invoice_number") << false;
}

void TestHaverlitSync::first_sync()
{
    QFETCH(bool, with_number);
    test::Sandbox box;
    init_db();
    Companion c = standard_companion(box, with_number);
    QCOMPARE(find_haverlit_db_path(), std::optional<QString>(companion_path(box)));

    const SyncResult r = sync_purchases();
    QVERIFY(!r.skipped);
    QVERIFY(!r.error);
    QCOMPARE(r.synced, 3);
    QCOMPARE(r.removed, 0);
    QCOMPARE(r.invoice_imported, with_number ? 1 : 0);

    const std::optional<Purchase> p = get_purchase_mirror(mirror_id_of(2));
    QVERIFY(p);
    QCOMPARE(p->item_name, QStringLiteral("USB-C ケーブル"));
    QCOMPARE(p->quantity, 2.0);
    QCOMPARE(p->unit_price, 990.0);
    QCOMPARE(p->total_price, 1980.0);
    QCOMPARE(p->purchase_date, QStringLiteral("2026-01-06"));
    QCOMPARE(p->supplier_name, QStringLiteral("Amazon.co.jp"));
    QCOMPARE(p->supplier_address, QStringLiteral("auto-confirm@amazon.co.jp"));
    QCOMPARE(p->source, QStringLiteral("haverlit"));
    QVERIFY(!p->synced_at.isEmpty());
    QVERIFY(!p->source_removed_at);
    // The cancelled purchase and the one without a shop row are not read.
    QCOMPARE(mirror_id_of(4), 0);
    QCOMPARE(mirror_id_of(5), 0);
    QCOMPARE(get_supplier_invoice_numbers().value(QStringLiteral("ヨドバシ.com")),
             with_number ? QStringLiteral("T1234567890123") : QString());
}

void TestHaverlitSync::unchanged_sync_writes_nothing()
{
    test::Sandbox box;
    init_db();
    Companion c = standard_companion(box);
    QCOMPARE(sync_purchases().synced, 3);
    const QStringList before = mirror_snapshot();

    // data_version moves when another connection commits a change to the file.
    SQLite::Database watcher = get_connection();
    auto version = [&] {
        SQLite::Statement st(watcher, "PRAGMA data_version");
        st.executeStep();
        return st.getColumn(0).getInt64();
    };
    const std::int64_t v0 = version();
    const SyncResult r = sync_purchases();
    QCOMPARE(r.synced, 3);
    QCOMPARE(r.removed, 0);
    QCOMPARE(r.invoice_imported, 0);
    QCOMPARE(version(), v0);
    QCOMPARE(mirror_snapshot(), before);

    // A change in the companion is a write again.
    c.exec("UPDATE purchases SET total_price = 12000 WHERE id = 1");
    QCOMPARE(sync_purchases().synced, 3);
    QVERIFY(version() != v0);
    QCOMPARE(get_purchase_mirror(mirror_id_of(1))->total_price, 12000.0);
}

void TestHaverlitSync::changed_purchase_is_rewritten_and_keeps_its_match()
{
    test::Sandbox box;
    init_db();
    Companion c = standard_companion(box);
    sync_purchases();
    const std::int64_t mirror = mirror_id_of(1);
    const std::int64_t line = invoice_line();
    set_purchase_mirror_match(mirror, line, get_quote(1)->id, QStringLiteral("SSD"), QStringLiteral("客"),
                              15000, QStringLiteral("2026-01-10"));
    set_purchase_mirror_dismissed(mirror, true);

    c.exec("UPDATE purchases SET item_name = 'SSD 1TB 改', quantity = 2, total_price = 25600 WHERE id = 1");
    sync_purchases();
    const std::optional<Purchase> p = get_purchase_mirror(mirror);
    QCOMPARE(p->item_name, QStringLiteral("SSD 1TB 改"));
    QCOMPARE(p->quantity, 2.0);
    QCOMPARE(p->matched_item_id, std::optional<std::int64_t>(line));
    QVERIFY(p->inventory_dismissed);
    QCOMPARE(list_inventory_allocations().size(), std::size_t(1));
}

void TestHaverlitSync::cancelled_purchase_data()
{
    QTest::addColumn<bool>("allocated");
    QTest::newRow("not allocated: deleted") << false;
    QTest::newRow("picked into a quote: kept and stamped once") << true;
}

void TestHaverlitSync::cancelled_purchase()
{
    QFETCH(bool, allocated);
    test::Sandbox box;
    init_db();
    Companion c = standard_companion(box);
    sync_purchases();
    const std::int64_t mirror = mirror_id_of(3);
    const std::int64_t line = invoice_line();
    if (allocated)
        create_inventory_allocation(mirror, line, 1);
    add_purchase_match_candidate(mirror_id_of(3), line, 1, QStringLiteral("SSD"), QStringLiteral("客"), 9000,
                                 QStringLiteral("2026-01-10"));
    set_purchase_invoice_number(mirror, QStringLiteral("T9999999999999"));
    add_manual_purchase_mirror(QStringLiteral("手入力"), 1, 100, QStringLiteral("2026-01-01"));

    c.exec("UPDATE purchases SET is_cancelled = 1 WHERE id = 3");
    SyncResult r = sync_purchases();
    QCOMPARE(r.synced, 2);
    QCOMPARE(r.removed, allocated ? 0 : 1);
    QCOMPARE(list_all_purchase_mirror().size(), std::size_t(allocated ? 4 : 3)); // manual row stays
    if (!allocated) {
        QCOMPARE(mirror_id_of(3), 0);
        QVERIFY(list_all_purchase_match_candidates_grouped().isEmpty());
        QVERIFY(get_purchase_invoice_numbers().isEmpty());
        return;
    }
    const QString stamp = removed_at(3);
    QVERIFY(!stamp.isEmpty());
    QCOMPARE(list_quote_ids_with_removed_source_allocations(), QSet<std::int64_t>{1});
    for (const Purchase &p : list_available_purchase_mirror_for_picker())
        QVERIFY(p.id != mirror);

    // A later sync that still misses it keeps the first stamp (made recognisable here).
    {
        SQLite::Database db = get_connection();
        db.exec("UPDATE purchase_mirror SET source_removed_at = '2000-01-01T00:00:00' WHERE "
                "source_purchase_id = 3");
    }
    r = sync_purchases();
    QCOMPARE(r.removed, 0);
    QCOMPARE(removed_at(3), QStringLiteral("2000-01-01T00:00:00"));
}

void TestHaverlitSync::restored_purchase()
{
    test::Sandbox box;
    init_db();
    Companion c = standard_companion(box);
    sync_purchases();
    const std::int64_t kept = mirror_id_of(3);
    const std::int64_t old_free = mirror_id_of(2);
    create_inventory_allocation(kept, invoice_line(), 1);

    c.exec("UPDATE purchases SET is_cancelled = 1 WHERE id IN (2, 3)");
    QCOMPARE(sync_purchases().removed, 1);
    c.exec("UPDATE purchases SET is_cancelled = 0 WHERE id IN (2, 3)");
    const SyncResult r = sync_purchases();
    QCOMPARE(r.synced, 3);
    QCOMPARE(r.removed, 0);
    // The deleted one comes back as a new row; the stamped one is the same row, stamp kept.
    QVERIFY(mirror_id_of(2) != 0);
    QVERIFY(mirror_id_of(2) != old_free);
    QCOMPARE(mirror_id_of(3), kept);
    QVERIFY(!removed_at(3).isEmpty());
}

void TestHaverlitSync::empty_companion_prunes_everything_but_allocated_and_manual()
{
    test::Sandbox box;
    init_db();
    Companion c = standard_companion(box);
    sync_purchases();
    create_inventory_allocation(mirror_id_of(1), invoice_line(), 1);
    add_manual_purchase_mirror(QStringLiteral("手入力"), 1, 100, QStringLiteral("2026-01-01"));
    c.exec("DELETE FROM purchases");

    const SyncResult r = sync_purchases();
    QCOMPARE(r.synced, 0);
    QCOMPARE(r.removed, 2);
    QCOMPARE(list_all_purchase_mirror().size(), std::size_t(2));
    QVERIFY(!removed_at(1).isEmpty());
    QCOMPARE(removed_at(-1), QString());
}

void TestHaverlitSync::registration_numbers()
{
    test::Sandbox box;
    init_db();
    Companion c(companion_path(box));
    // Same display name twice: the number of the first purchase read wins.
    c.supplier(1, QStringLiteral("PCショップ"), QStringLiteral("a@shop.example.jp"),
               QStringLiteral("T1111111111111"));
    c.supplier(2, QStringLiteral("PCショップ"), QStringLiteral("b@shop.example.jp"),
               QStringLiteral("T2222222222222"));
    // Written with a full-width T, hyphens and spaces.
    c.supplier(3, QStringLiteral("  文具の店  "), QStringLiteral("x@bungu.example.jp"),
               QStringLiteral("Ｔ 1234-5678-90123"));
    // The user entered a number of their own for this shop.
    c.supplier(4, QStringLiteral("家電の店"), QStringLiteral("y@kaden.example.jp"),
               QStringLiteral("T3333333333333"));
    // First purchase of this name has no usable number, a later one has.
    c.supplier(5, QStringLiteral("工具の店"), QStringLiteral("z@kougu.example.jp"), QStringLiteral("不明"));
    c.supplier(6, QStringLiteral("工具の店"), QStringLiteral("z2@kougu.example.jp"),
               QStringLiteral("T4444444444444"));
    c.supplier(7, QString(), QStringLiteral("n@noname.example.jp"), QStringLiteral("T5555555555555"));
    for (int id = 1; id <= 7; ++id)
        c.purchase(id, id, QStringLiteral("品物 %1").arg(id), 1, 1000);
    set_supplier_invoice_number(QStringLiteral("家電の店"), QStringLiteral("T7777777777777"));

    const SyncResult r = sync_purchases();
    QCOMPARE(r.synced, 7);
    QCOMPARE(r.invoice_imported, 3);
    const QMap<QString, QString> numbers = get_supplier_invoice_numbers();
    QCOMPARE(numbers.value(QStringLiteral("PCショップ")), QStringLiteral("T1111111111111"));
    QCOMPARE(numbers.value(QStringLiteral("文具の店")), QStringLiteral("T1234567890123"));
    QCOMPARE(numbers.value(QStringLiteral("家電の店")), QStringLiteral("T7777777777777"));
    QCOMPARE(numbers.value(QStringLiteral("工具の店")), QStringLiteral("T4444444444444"));
    QCOMPARE(numbers.size(), 4);
    // Nothing new the second time.
    QCOMPARE(sync_purchases().invoice_imported, 0);
}

void TestHaverlitSync::registration_number_not_brought_back_after_deletion()
{
    test::Sandbox box;
    init_db();
    Companion c = standard_companion(box);
    QCOMPARE(sync_purchases().invoice_imported, 1);
    set_supplier_invoice_number(QStringLiteral("ヨドバシ.com"), QString());
    QCOMPARE(sync_purchases().invoice_imported, 0);
    QVERIFY(get_supplier_invoice_numbers().isEmpty());
    // A changed number in the companion is imported.
    c.exec("UPDATE whitelist SET invoice_number = 'T9876543210987' WHERE id = 1");
    QCOMPARE(sync_purchases().invoice_imported, 1);
    QCOMPARE(get_supplier_invoice_numbers().value(QStringLiteral("ヨドバシ.com")),
             QStringLiteral("T9876543210987"));
}

void TestHaverlitSync::import_failure_keeps_the_sync()
{
    test::Sandbox box;
    init_db();
    Companion c = standard_companion(box);
    {
        SQLite::Database db = get_connection();
        db.exec("CREATE TRIGGER test_refuse_numbers BEFORE INSERT ON supplier_invoice_numbers "
                "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    }
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral(
                          "^取引先の登録番号の取り込みに失敗（仕入れ記録の同期は完了） .*refused by test")));
    const SyncResult r = sync_purchases();
    QVERIFY(!r.error);
    QCOMPARE(r.synced, 3);
    QCOMPARE(r.invoice_imported, 0);
    QCOMPARE(list_all_purchase_mirror().size(), std::size_t(3));
    QVERIFY(get_supplier_invoice_numbers().isEmpty());
}

void TestHaverlitSync::write_failure_leaves_the_mirror_as_it_was()
{
    test::Sandbox box;
    init_db();
    Companion c = standard_companion(box);
    sync_purchases();
    const QStringList before = mirror_snapshot();
    c.purchase(6, 2, QStringLiteral("新しい購入 A"), 1, 100);
    c.purchase(7, 2, QStringLiteral("新しい購入 B"), 1, 100);
    c.exec("UPDATE purchases SET is_cancelled = 1 WHERE id = 1");
    {
        SQLite::Database db = get_connection();
        db.exec("CREATE TRIGGER test_refuse_second BEFORE INSERT ON purchase_mirror "
                "WHEN NEW.source_purchase_id = 7 BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    }
    QVERIFY_THROWS_EXCEPTION(SQLite::Exception, sync_purchases());
    QCOMPARE(mirror_snapshot(), before);
}

void TestHaverlitSync::bad_companion_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("locked") << "locked";
    QTest::newRow("corrupt") << "corrupt";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("no purchases table") << "no table";
    QTest::newRow("no is_cancelled column") << "no column";
    QTest::newRow("not a database") << "not a database";
}

void TestHaverlitSync::bad_companion()
{
    QFETCH(QString, kind);
    test::Sandbox box;
    init_db();
    Companion c = standard_companion(box);
    sync_purchases();
    add_manual_purchase_mirror(QStringLiteral("手入力"), 1, 100, QStringLiteral("2026-01-01"));
    const QStringList before = mirror_snapshot();
    const QString path = companion_path(box);

    std::optional<SQLite::Database> holder;
    if (kind == QLatin1String("locked")) {
        holder.emplace(path.toStdString(), SQLite::OPEN_READWRITE);
        holder->exec("BEGIN EXCLUSIVE");
        holder->exec("DELETE FROM purchases");
    } else if (kind == QLatin1String("corrupt") || kind == QLatin1String("truncated")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        QVERIFY(bytes.size() > 4096);
        if (kind == QLatin1String("corrupt")) {
            // Keep the header, scramble the pages behind it.
            for (qsizetype i = 100; i < bytes.size(); ++i)
                bytes[i] = static_cast<char>((i * 131 + 7) & 0xff);
        } else {
            bytes.truncate(1500);
        }
        f.resize(0);
        f.seek(0);
        f.write(bytes);
    } else if (kind == QLatin1String("no table")) {
        c.exec("DROP TABLE purchases");
    } else if (kind == QLatin1String("no column")) {
        c.exec("ALTER TABLE purchases DROP COLUMN is_cancelled");
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, 'x'));
    }
    const QByteArray hash = file_hash(path);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Haverlitの読み取りに失敗: .+")));
    const SyncResult r = sync_purchases_from(find_haverlit_db_path(), 200);
    QVERIFY(!r.skipped);
    QVERIFY(r.error);
    QVERIFY(!r.error->isEmpty());
    QCOMPARE(mirror_snapshot(), before);
    QCOMPARE(file_hash(path), hash);
    if (holder)
        holder->exec("ROLLBACK");
}

void TestHaverlitSync::unreadable_rows_are_skipped_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("synced");
    QTest::addColumn<int>("unreadable");
    QTest::addColumn<int>("removed");
    QTest::addColumn<QString>("logged");
    // The standard companion has purchases 1 to 3 active; the damage is done after a good sync.
    QTest::newRow("text quantity") << "UPDATE purchases SET quantity = 'zwei' WHERE id = 2" << 2 << 1 << 0
                                   << "id=2";
    QTest::newRow("null total_price")
        << "UPDATE purchases SET total_price = NULL WHERE id = 3" << 2 << 1 << 0 << "id=3";
    QTest::newRow("blob unit_price") << "UPDATE purchases SET unit_price = x'00ff' WHERE id = 1" << 2 << 1
                                     << 0 << "id=1";
    // A row whose id is no key: the other rows sync; the rows the companion dropped are pruned.
    QTest::newRow("negative id")
        << "INSERT INTO purchases (id, whitelist_id, item_name, quantity, unit_price, total_price, "
           "purchase_date, is_cancelled) VALUES (-4, 1, 'x', 1, 1, 1, '2026-01-01', 0); "
           "DELETE FROM purchases WHERE id = 3"
        << 2 << 1 << 1 << "id=-4";
    QTest::newRow("zero id")
        << "INSERT INTO purchases (id, whitelist_id, item_name, quantity, unit_price, total_price, "
           "purchase_date, is_cancelled) VALUES (0, 1, 'x', 1, 1, 1, '2026-01-01', 0)"
        << 3 << 1 << 0 << "id=0";
    // Text ids: no row's key is known, so nothing of the mirror may be pruned.
    QTest::newRow("text ids")
        << "CREATE TABLE p2 (id TEXT, whitelist_id INTEGER, item_name TEXT, quantity REAL, unit_price REAL, "
           "total_price REAL, purchase_date TEXT, is_cancelled INTEGER);"
           "INSERT INTO p2 SELECT CASE WHEN id = 3 THEN 'abc' ELSE id END, whitelist_id, item_name, "
           "quantity, "
           "unit_price, total_price, purchase_date, is_cancelled FROM purchases WHERE id <> 1; "
           "DROP TABLE purchases; ALTER TABLE p2 RENAME TO purchases"
        << 1 << 1 << 0 << "id=abc";
}

void TestHaverlitSync::unreadable_rows_are_skipped()
{
    QFETCH(QString, damage);
    QFETCH(int, synced);
    QFETCH(int, unreadable);
    QFETCH(int, removed);
    QFETCH(QString, logged);
    test::Sandbox box;
    init_db();
    Companion c = standard_companion(box);
    QCOMPARE(sync_purchases().synced, 3);
    const QStringList before = mirror_snapshot();
    c.exec(damage.toUtf8().constData());
    // A newly added good row must still arrive.
    c.purchase(7, 2, QStringLiteral("後から届いた品"), 1, 300);

    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QStringLiteral("^読み取れない仕入れ記録を飛ばしました \\(%1\\): .+")
                                             .arg(QRegularExpression::escape(logged))));
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("^読み取れなかった仕入れ記録 %1 件$").arg(unreadable)));
    const SyncResult r = sync_purchases();
    QVERIFY2(!r.error, qPrintable(r.error.value_or(QString())));
    QCOMPARE(r.synced, synced + 1);
    QCOMPARE(r.unreadable, unreadable);
    QCOMPARE(r.removed, removed);
    QVERIFY(mirror_id_of(7) != 0);
    // The skipped row's mirror row stays as the last good read left it.
    if (const qlonglong id = logged.mid(3).toLongLong(); id > 0)
        QCOMPARE(mirror_row_of(id), mirror_row_of(id, before));
    // Unreadable ids could be any row: nothing was pruned.
    if (logged == QLatin1String("id=abc"))
        for (int id : {1, 2, 3})
            QVERIFY(mirror_id_of(id) != 0);
}

void TestHaverlitSync::connection_refuses_writes()
{
    test::Sandbox box;
    init_db();
    Companion c = standard_companion(box);
    const QByteArray hash = file_hash(c.path());
    {
        SQLite::Database db = open_haverlit_db(c.path());
        try {
            db.exec("INSERT INTO whitelist (id, display_name, address) VALUES (50, 'x', 'y')");
            QFAIL("a write went through the companion connection");
        } catch (const SQLite::Exception &e) {
            QCOMPARE(e.getErrorCode(), SQLITE_READONLY);
        }
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, db.exec("PRAGMA user_version = 7"));
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, db.exec("CREATE TABLE intruder (x)"));
    }
    sync_purchases();
    sync_purchases();
    QCOMPARE(file_hash(c.path()), hash);
}

void TestHaverlitSync::uri_characters_in_the_path()
{
    test::Sandbox box;
    init_db();
    QCOMPARE(read_only_uri(QStringLiteral("/tmp/a?b#c%d e/商品.db")),
             QStringLiteral("file:///tmp/a%3Fb%23c%25d%20e/%E5%95%86%E5%93%81.db?mode=ro"));
    // "%41" left raw in a URI would be read as "A" and open the other folder's database.
    const QString tricky = box.path(QStringLiteral("app?data#x%41"));
    const QString decoy = box.path(QStringLiteral("app?data#xA"));
    Companion real(QDir(tricky).filePath(QStringLiteral("Haverlit/haverlite.db")));
    real.supplier(1, QStringLiteral("店"), QStringLiteral("a@shop.example.jp"));
    real.purchase(1, 1, QStringLiteral("本物"), 1, 100);
    real.purchase(2, 1, QStringLiteral("本物 2"), 1, 100);
    Companion other(QDir(decoy).filePath(QStringLiteral("Haverlit/haverlite.db")));
    other.supplier(1, QStringLiteral("店"), QStringLiteral("a@shop.example.jp"));
    other.purchase(1, 1, QStringLiteral("偽物"), 1, 100);

    const SyncResult r = sync_purchases_from(find_haverlit_db_path(tricky));
    QVERIFY(!r.error);
    QCOMPARE(r.synced, 2);
    QCOMPARE(get_purchase_mirror(mirror_id_of(1))->item_name, QStringLiteral("本物"));
}

void TestHaverlitSync::log_lines()
{
    test::Sandbox box;
    init_db();
    QLoggingCategory::setFilterRules(QStringLiteral("haverlit_sync.debug=true\nhaverlit_sync.info=true"));
    QTest::ignoreMessage(QtDebugMsg, "HaverlitのDBが見つからないため同期をスキップ");
    sync_purchases();
    Companion c = standard_companion(box);
    QTest::ignoreMessage(QtInfoMsg, "Haverlitと同期: 3件取得、0件削除、登録番号1件取り込み");
    sync_purchases();
    QLoggingCategory::setFilterRules(QString());
}

QTEST_GUILESS_MAIN(TestHaverlitSync)
#include "tst_haverlit_sync.moc"
