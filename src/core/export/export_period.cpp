// The period filter of the accounting files: which sales lines and purchases a date range takes.
#include "export/csv_exporter.h"

#include "export/row_values.h"

namespace orvane {

bool date_in_period(const QString &date_text, const QString &date_from, const QString &date_to)
{
    if (date_from.isEmpty() && date_to.isEmpty())
        return true;
    const QString date = date_text.left(10);
    if (!date_from.isEmpty() && date < date_from)
        return false;
    if (!date_to.isEmpty() && date > date_to)
        return false;
    return true;
}

std::vector<SalesLine> filter_by_date(const std::vector<SalesLine> &items, const QString &date_from,
                                      const QString &date_to)
{
    std::vector<SalesLine> kept;
    for (const SalesLine &s : items)
        if (date_in_period(sales_date_of(s), date_from, date_to))
            kept.push_back(s);
    return kept;
}

std::vector<Purchase> filter_by_date(const std::vector<Purchase> &items, const QString &date_from,
                                     const QString &date_to)
{
    std::vector<Purchase> kept;
    for (const Purchase &p : items)
        if (date_in_period(p.purchase_date, date_from, date_to))
            kept.push_back(p);
    return kept;
}

} // namespace orvane
