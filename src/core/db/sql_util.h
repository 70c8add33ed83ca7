// Small helpers of the data store's own sources: binding Qt values to statements and reading them
// back. Not part of the store's interface.
#pragma once

#include <QList>
#include <QString>
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane::sql {

inline void bind(SQLite::Statement &st, int index, const QString &value)
{
    st.bind(index, value.toStdString());
}
inline void bind(SQLite::Statement &st, int index, const std::optional<QString> &value)
{
    if (value)
        st.bind(index, value->toStdString());
    else
        st.bind(index);
}
inline void bind(SQLite::Statement &st, int index, const char *value)
{
    st.bind(index, value);
}
inline void bind(SQLite::Statement &st, int index, std::int64_t value)
{
    st.bind(index, static_cast<int64_t>(value));
}
inline void bind(SQLite::Statement &st, int index, int value)
{
    st.bind(index, value);
}
inline void bind(SQLite::Statement &st, int index, bool value)
{
    st.bind(index, value ? 1 : 0);
}
inline void bind(SQLite::Statement &st, int index, double value)
{
    st.bind(index, value);
}
inline void bind(SQLite::Statement &st, int index, std::optional<std::int64_t> value)
{
    if (value)
        st.bind(index, static_cast<int64_t>(*value));
    else
        st.bind(index);
}
inline void bind(SQLite::Statement &st, int index, std::optional<double> value)
{
    if (value)
        st.bind(index, *value);
    else
        st.bind(index);
}

// Binds every argument in order, starting at parameter 1.
template <typename... Args> void bind_all(SQLite::Statement &st, const Args &...args)
{
    int index = 1;
    (bind(st, index++, args), ...);
}

// Prepares, binds and runs a statement without result rows; returns the number of changed rows.
template <typename... Args> int exec(SQLite::Database &db, const char *query, const Args &...args)
{
    SQLite::Statement st(db, query);
    bind_all(st, args...);
    return st.exec();
}

// Ids as one JSON array, bound as a single value and read with "IN (SELECT value FROM
// json_each(?))", so that the text of a query stays the same whatever the ids.
inline std::string json_ids(const QList<std::int64_t> &ids)
{
    std::string out = "[";
    for (std::int64_t id : ids) {
        if (out.size() > 1)
            out += ',';
        out += std::to_string(id);
    }
    out += ']';
    return out;
}

inline QString text(const SQLite::Column &c)
{
    // getText() gives "" for NULL, which is what the NOT NULL text columns hold anyway.
    const char *utf8 = c.getText();
    const int size = c.getBytes();
    return size == 0 ? QString() : QString::fromUtf8(utf8, size);
}
inline std::optional<QString> opt_text(const SQLite::Column &c)
{
    if (c.isNull())
        return std::nullopt;
    return text(c);
}
inline std::int64_t integer(const SQLite::Column &c)
{
    return c.getInt64();
}
inline std::optional<std::int64_t> opt_integer(const SQLite::Column &c)
{
    if (c.isNull())
        return std::nullopt;
    return c.getInt64();
}
inline double real(const SQLite::Column &c)
{
    return c.getDouble();
}
inline std::optional<double> opt_real(const SQLite::Column &c)
{
    if (c.isNull())
        return std::nullopt;
    return c.getDouble();
}
inline bool flag(const SQLite::Column &c)
{
    return c.getInt64() != 0;
}

// The single value of a one-row query with bound arguments (nothing when there is no row).
template <typename... Args>
std::optional<std::int64_t> query_int(SQLite::Database &db, const char *query, const Args &...args)
{
    SQLite::Statement st(db, query);
    bind_all(st, args...);
    if (!st.executeStep() || st.getColumn(0).isNull())
        return std::nullopt;
    return st.getColumn(0).getInt64();
}

} // namespace orvane::sql

#include "db/database.h"

namespace orvane::sql {

// A read of one operation: one connection, one snapshot.
template <typename Fn> auto read(Fn &&fn)
{
    return with_transaction(std::forward<Fn>(fn), SQLite::TransactionBehavior::DEFERRED);
}

// A write of one operation: one connection, one transaction, committed at the end.
template <typename Fn> auto write(Fn &&fn)
{
    return with_transaction(std::forward<Fn>(fn), SQLite::TransactionBehavior::IMMEDIATE);
}

} // namespace orvane::sql
