// The order in which lists of names are shown: the way people read them, not by code point.
// Numbers inside names count as numbers (作業費 10 before 作業費 109), hiragana and katakana of
// the same reading sort together, and case and width do not decide before the letters do.
#pragma once

#include <QCollatorSortKey>
#include <QString>
#include <algorithm>
#include <vector>

namespace orvane {

// Negative, zero or positive as a comes before, with or after b in Japanese collation with
// numeric ordering.
int compare_names(const QString &a, const QString &b);

// The key that orders a name as compare_names does, for sorting many names at once.
QCollatorSortKey name_sort_key(const QString &name);

// Sorts records by the name key_of gives each, stably (equal names keep their order).
template <typename Record, typename KeyOf> void sort_by_name(std::vector<Record> &records, KeyOf key_of)
{
    std::vector<std::pair<QCollatorSortKey, std::size_t>> keys;
    keys.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        keys.emplace_back(name_sort_key(key_of(records[i])), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
    std::vector<Record> sorted;
    sorted.reserve(records.size());
    for (const auto &key : keys)
        sorted.push_back(std::move(records[key.second]));
    records = std::move(sorted);
}

} // namespace orvane
