// What the sources of the purchase side share: the mirror's readers, its common SQL pieces and the
// allocation insert. Not part of the store's interface.
#pragma once

#include "db/purchases.h"
#include "db/record_rows.h"
#include "db/sql_util.h"
#include "errors.h"

#include <vector>

namespace orvane::purchase_sql {

#define ORVANE_NO_ALLOCATION "NOT EXISTS (SELECT 1 FROM inventory_allocations a WHERE a.mirror_id = pm.id)"
#define ORVANE_ORDER " ORDER BY pm.purchase_date DESC, pm.id DESC"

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
