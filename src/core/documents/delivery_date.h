// The delivery date proposed for a delivery note, and the strict reading of "YYYY-MM-DD" dates
// that the documents share.
#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace orvane {

// The date of a text that is exactly "YYYY-MM-DD" (ASCII digits) and a real calendar day.
std::optional<QDate> parse_ymd_date(const QString &text);

// The default of the delivery-date question: the date remembered for this quote when it is a
// valid date, else the issue date (its first ten characters), else today.
QDate default_delivery_date(const QString &issued_at,
                            const std::optional<QString> &remembered = std::nullopt);

} // namespace orvane
