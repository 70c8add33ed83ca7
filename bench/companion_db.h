// A companion ledger (Haverlit's database) for the benchmarks, in the heavy user's vocabulary: the
// same shops, goods, sender domains and prices as heavy_db.h, so that its purchases meet the heavy
// database's invoiced lines the way real order mails meet real invoices. Header-only, seeded.
#pragma once

#include "heavy_db.h"

#include <QFile>
#include <QString>
#include <SQLiteCpp/SQLiteCpp.h>
#include <random>

namespace orvane::bench {

struct CompanionSize
{
    int purchases = 20000;
    int cancelled = 400; // cancelled rows on top, which the sync never reads
};

namespace companion_detail {

inline void create_tables(SQLite::Database &db)
{
    db.exec(
        "CREATE TABLE whitelist (id INTEGER PRIMARY KEY, display_name TEXT NOT NULL, address TEXT NOT NULL, "
        "invoice_number TEXT, created_at TEXT)");
    db.exec("CREATE TABLE purchases (id INTEGER PRIMARY KEY, whitelist_id INTEGER NOT NULL, mail_id TEXT, "
            "item_name TEXT NOT NULL, quantity REAL NOT NULL, unit_price REAL NOT NULL, total_price REAL NOT "
            "NULL, "
            "purchase_date TEXT NOT NULL, is_cancelled INTEGER NOT NULL DEFAULT 0, created_at TEXT)");
}

// One sender per goods kind, as heavy_db.h's purchases have them; every second shop has a number.
inline void write_whitelist(SQLite::Database &db)
{
    using namespace heavy_detail;
    SQLite::Statement st(db, "INSERT INTO whitelist (id, display_name, address, invoice_number, created_at) "
                             "VALUES (?, ?, ?, ?, '2016-01-01 00:00:00')");
    for (int g = 0; g < goods().size(); ++g) {
        st.bind(1, g + 1);
        st.bind(2, u8(shops()[g % shops().size()]));
        st.bind(3, u8(QStringLiteral("order-confirm@shop%1.example.jp").arg(g)));
        if (g % 2 == 0)
            st.bind(4, u8(QStringLiteral("T%1").arg(2000000000000LL + g * 104729)));
        else
            st.bind(4);
        st.exec();
        st.reset();
    }
}

} // namespace companion_detail

// Writes a companion database to path (replacing it). With heavy_db_path, its purchases are exactly
// the synced purchases of that heavy database (a sync then finds nothing changed); without, the
// purchases are new ones spread over the heavy database's ten years, bought a few days before or
// after the invoices of the same goods.
inline void generate_companion_database(const QString &path, const QString &heavy_db_path = {},
                                        const CompanionSize &size = {})
{
    using namespace heavy_detail;
    QFile::remove(path);
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Transaction tx(db);
    companion_detail::create_tables(db);
    companion_detail::write_whitelist(db);
    SQLite::Statement insert(
        db, "INSERT INTO purchases (id, whitelist_id, mail_id, item_name, quantity, unit_price, "
            "total_price, purchase_date, is_cancelled, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '2026-01-05 08:00:00')");
    auto add = [&](std::int64_t id, int g, const std::string &item, double qty, double price, double total,
                   const std::string &date, bool cancelled) {
        insert.bind(1, static_cast<int64_t>(id));
        insert.bind(2, g + 1);
        // Appended piece by piece: g++ 12 at -O3 warns (-Wrestrict) about "<" + std::string.
        std::string mail_id = "<";
        mail_id += std::to_string(id);
        mail_id += "@mail.example.jp>";
        insert.bind(3, mail_id);
        insert.bind(4, item);
        insert.bind(5, qty);
        insert.bind(6, price);
        insert.bind(7, total);
        insert.bind(8, date);
        insert.bind(9, cancelled ? 1 : 0);
        insert.exec();
        insert.reset();
    };

    std::mt19937 rng(20260107);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::int64_t last_id = 0;
    if (!heavy_db_path.isEmpty()) {
        // The heavy database's purchases still active at the source, as the companion would list them.
        SQLite::Database heavy(heavy_db_path.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement st(heavy,
                             "SELECT source_purchase_id, item_name, quantity, unit_price, total_price, "
                             "purchase_date, supplier_address FROM purchase_mirror "
                             "WHERE source = 'haverlit' AND source_removed_at IS NULL ORDER BY id");
        while (st.executeStep()) {
            const QString address = QString::fromStdString(st.getColumn(6).getString());
            const int g = address.section(QLatin1Char('@'), 1).mid(4).section(QLatin1Char('.'), 0, 0).toInt();
            last_id = st.getColumn(0).getInt64();
            add(last_id, g, st.getColumn(1).getString(), st.getColumn(2).getDouble(),
                st.getColumn(3).getDouble(), st.getColumn(4).getDouble(), st.getColumn(5).getString(), false);
        }
    } else {
        const QDate first_day(2016, 1, 4);
        constexpr int span_days = 3650;
        for (int p = 0; p < size.purchases; ++p) {
            const int g = pick(goods().size());
            const double qty = 1 + pick(3);
            const double price = 600.0 + 250 * pick(200);
            // Invoices of heavy_db.h are issued a week after their quote; goods are bought around then.
            const int day = std::min(span_days + 7, 7 + pick(span_days) + pick(9) - 4);
            const QString date = first_day.addDays(day).toString(Qt::ISODate) +
                                 (p % 3 == 0 ? QString() : QStringLiteral(" %1:20:00").arg(8 + p % 12));
            last_id = p + 1;
            add(last_id, g, u8(goods()[g] + QStringLiteral(" 【正規品】 国内保証")), qty, price, qty * price,
                u8(date), false);
        }
    }
    for (int c = 0; c < size.cancelled; ++c) {
        const int g = pick(goods().size());
        add(last_id + 1 + c, g, u8(goods()[g]), 1, 1000, 1000, "2025-12-24 10:00:00", true);
    }
    tx.commit();
}

} // namespace orvane::bench
