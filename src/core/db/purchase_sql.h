// What the sources of the purchase side share: the mirror's readers, its common SQL pieces and the
// allocation insert. Not part of the store's interface.
#pragma once

#include "db/purchases.h"
#include "db/record_rows.h"
#include "db/sql_util.h"
#include "errors.h"

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace orvane::purchase_sql {

#define ORVANE_NO_ALLOCATION "NOT EXISTS (SELECT 1 FROM inventory_allocations a WHERE a.mirror_id = pm.id)"
#define ORVANE_ORDER " ORDER BY pm.purchase_date DESC, pm.id DESC"

// The purchase lists' order (ORVANE_ORDER) kept in code, for the reads of every row, where SQLite's
// sort of the whole rows costs several times the read: the date as SQLite orders it (text before
// bytes, each by its bytes), then the id, both falling. Add each row's stored date as it comes.
class PurchaseListOrder
{
public:
    void add(const void *date, int size, bool stored_as_bytes, std::int64_t id)
    {
        Key k;
        k.date = QByteArray(static_cast<const char *>(date), size);
        k.bytes = stored_as_bytes;
        k.id = id;
        k.row = keys_.size();
        // The first sixteen bytes as two numbers that compare like them: nearly every date differs
        // there, or is the same date in the same form.
        for (int b = 0; b < 16; ++b) {
            const std::uint64_t byte = b < size ? static_cast<unsigned char>(k.date[b]) : 0;
            (b < 8 ? k.high : k.low) |= byte << (8 * (7 - b % 8));
        }
        keys_.push_back(std::move(k));
    }
    // The rows (added in the same order) rearranged into the lists' order.
    template <typename Row> std::vector<Row> apply(std::vector<Row> rows)
    {
        std::sort(keys_.begin(), keys_.end(), [](const Key &x, const Key &y) {
            if (x.bytes != y.bytes)
                return x.bytes;
            if (x.high != y.high)
                return x.high > y.high;
            if (x.low != y.low)
                return x.low > y.low;
            const int c = x.date.compare(y.date);
            return c != 0 ? c > 0 : x.id > y.id;
        });
        std::vector<Row> out;
        out.reserve(rows.size());
        for (const Key &k : keys_)
            out.push_back(std::move(rows[k.row]));
        return out;
    }

private:
    struct Key
    {
        std::uint64_t high = 0, low = 0;
        bool bytes = false;
        QByteArray date;
        std::int64_t id = 0;
        std::size_t row = 0;
    };
    std::vector<Key> keys_;
};

// reader.select("FROM purchase_mirror pm" + where), every row read, in the lists' order.
inline std::vector<Purchase> query_in_list_order(SQLite::Database &db, const sql::RowReader<Purchase> &reader,
                                                 const char *where = "")
{
    const std::string list = reader.list() + ", pm.purchase_date, typeof(pm.purchase_date) = 'blob', pm.id";
    SQLite::Statement st(db, "SELECT " + list + " FROM purchase_mirror pm" + where);
    const int extra = reader.size();
    PurchaseListOrder order;
    std::vector<Purchase> rows;
    while (st.executeStep()) {
        rows.push_back(reader.read(st));
        const SQLite::Column date = st.getColumn(extra);
        const void *bytes = date.getBlob();
        order.add(bytes, date.getBytes(), st.getColumn(extra + 1).getInt() != 0,
                  st.getColumn(extra + 2).getInt64());
    }
    return order.apply(std::move(rows));
}

// reader.select("FROM purchase_mirror pm " + rest) with the arguments bound, every row read.
template <typename... Args>
std::vector<Purchase> query(SQLite::Database &db, const sql::RowReader<Purchase> &reader, const char *rest,
                            const Args &...args)
{
    SQLite::Statement st(db, reader.select("FROM purchase_mirror pm") + rest);
    sql::bind_all(st, args...);
    return reader.read_all(st);
}

inline constexpr char ALLOCATE_SQL[] =
    "INSERT INTO inventory_allocations (mirror_id, quote_item_id, quantity, status, created_at) "
    "VALUES (?, ?, ?, ?, ?)";

inline void check_allocation_status(const QString &status)
{
    if (status != ALLOCATION_RESERVED && status != ALLOCATION_CONFIRMED)
        throw ValueError(QStringLiteral("不正な引当状態: '%1'").arg(status));
}

} // namespace orvane::purchase_sql
