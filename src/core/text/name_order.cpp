#include "text/name_order.h"

#include <QCollator>
#include <QLocale>

namespace orvane {

namespace {

const QCollator &japanese_collator()
{
    // One collator per thread: QCollator is not safe to share across threads.
    thread_local const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Japanese, QLocale::Japan)};
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

} // namespace

int compare_names(const QString &a, const QString &b)
{
    return japanese_collator().compare(a, b);
}

QCollatorSortKey name_sort_key(const QString &name)
{
    return japanese_collator().sortKey(name);
}

} // namespace orvane
