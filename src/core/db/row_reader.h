// A record kind's columns and how a result row becomes its struct, written once per kind: the
// SELECT list is made from the same table that reads the row back, so the two cannot drift apart.
// Not part of the store's interface.
#pragma once

#include "db/sql_util.h"

#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::sql {

template <typename RecordType> struct Column
{
    using Record = RecordType;
    const char *name;     // the field's name, by which a narrow read picks it
    const char *expr;     // what the SELECT list says for it
    bool derived = false; // computed from other rows: only read when named
    void (*read)(RecordType &, const SQLite::Column &) = nullptr;
};

// The field of Record named like the column, read with one of the converters of sql_util.h.
#define ORVANE_COLUMN(Record, field, expr, conv)                                                             \
    orvane::sql::Column<Record>                                                                              \
    {                                                                                                        \
#field, expr, false, [](Record & r, const SQLite::Column &c) { r.field = orvane::sql::conv(c); }     \
    }
#define ORVANE_DERIVED_COLUMN(Record, field, expr, conv)                                                     \
    orvane::sql::Column<Record>                                                                              \
    {                                                                                                        \
#field, expr, true, [](Record & r, const SQLite::Column &c) { r.field = orvane::sql::conv(c); }      \
    }

template <typename Record> class RowReader
{
public:
    // Every stored column of the kind in table order, then the derived columns named in `derived`.
    static RowReader every(std::span<const Column<Record>> table,
                           std::initializer_list<const char *> derived = {})
    {
        RowReader r;
        for (const Column<Record> &c : table)
            if (!c.derived)
                r.add(c);
        for (const char *name : derived)
            r.add(r.find(table, name));
        return r;
    }

    // A narrow read: only the named columns, in the order named.
    static RowReader only(std::span<const Column<Record>> table, std::initializer_list<const char *> names)
    {
        RowReader r;
        for (const char *name : names)
            r.add(r.find(table, name));
        return r;
    }

    // "a, b, c": the SELECT list, in the order read() expects the row.
    const std::string &list() const { return list_; }

    // "SELECT <list> " + rest.
    std::string select(const char *rest) const { return "SELECT " + list_ + " " + rest; }

    // The row's first columns (from `first` on) as the record; fields not in the list keep their defaults.
    Record read(SQLite::Statement &st, int first = 0) const
    {
        Record r;
        for (std::size_t i = 0; i < columns_.size(); ++i)
            columns_[i]->read(r, st.getColumn(first + static_cast<int>(i)));
        return r;
    }

    // Every remaining row of the statement.
    std::vector<Record> read_all(SQLite::Statement &st) const
    {
        std::vector<Record> out;
        while (st.executeStep())
            out.push_back(read(st));
        return out;
    }

    int size() const { return static_cast<int>(columns_.size()); }

private:
    static const Column<Record> &find(std::span<const Column<Record>> table, const char *name)
    {
        for (const Column<Record> &c : table)
            if (std::string_view(c.name) == name)
                return c;
        // A misspelt field in our own code, met at the first read.
        throw std::logic_error(std::string("no such column: ") + name);
    }

    void add(const Column<Record> &c)
    {
        if (!list_.empty())
            list_ += ", ";
        list_ += c.expr;
        columns_.push_back(&c);
    }

    std::vector<const Column<Record> *> columns_;
    std::string list_;
};

} // namespace orvane::sql
