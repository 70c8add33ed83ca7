// Postal codes and telephone numbers as they are stored, whether typed into the customer form or
// read from a CSV file: ASCII digits and hyphens, so that searches and the fax cover find them.
#pragma once

#include <QString>

namespace orvane {

// A postal code of seven digits (a leading 〒, full-width digits, hyphens and blanks allowed) as
// "150-0002"; any other text trimmed, as typed.
QString normalize_postal_code(const QString &text);

// A telephone or fax number with full-width digits, hyphens (－ ‐ − ー and the dashes), parentheses
// and "+" written in ASCII, runs of blanks (full-width ones too) as one blank, trimmed. Letters and
// other text stay as typed (内線 notes, for example).
QString normalize_phone_number(const QString &text);

} // namespace orvane
