// The delivery date proposed for a delivery note.
#include "documents/delivery_date.h"

namespace orvane {

std::optional<QDate> parse_ymd_date(const QString &text)
{
    if (text.size() != 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return std::nullopt;
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8};
    const int lengths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p) {
        for (int i = starts[p]; i < starts[p] + lengths[p]; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return std::nullopt;
            parts[p] = parts[p] * 10 + (c - u'0');
        }
    }
    const QDate date(parts[0], parts[1], parts[2]);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QDate default_delivery_date(const QString &issued_at, const std::optional<QString> &remembered)
{
    if (remembered) {
        if (const auto date = parse_ymd_date(*remembered))
            return *date;
    }
    if (const auto date = parse_ymd_date(issued_at.left(10)))
        return *date;
    return QDate::currentDate();
}

} // namespace orvane
