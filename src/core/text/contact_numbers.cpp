#include "text/contact_numbers.h"

#include "text/zipcode_lookup.h"

namespace orvane {

QString normalize_postal_code(const QString &text)
{
    const QString normalized = normalize_postal_text(text);
    QString digits;
    for (const QChar c : normalized) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
        else if (c != QLatin1Char('-') && !c.isSpace())
            return text.trimmed();
    }
    return digits.size() == 7 ? format_postal_code(digits) : text.trimmed();
}

QString normalize_phone_number(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0xFF10 && u <= 0xFF19)
            out.append(QChar(char16_t(u - 0xFF10 + '0')));
        else if (u == 0xFF0D || u == 0x30FC || u == 0x2010 || u == 0x2011 || u == 0x2012 || u == 0x2013 ||
                 u == 0x2014 || u == 0x2015 || u == 0x2212 || u == 0xFF70)
            out.append(QLatin1Char('-'));
        else if (u == 0xFF08)
            out.append(QLatin1Char('('));
        else if (u == 0xFF09)
            out.append(QLatin1Char(')'));
        else if (u == 0xFF0B)
            out.append(QLatin1Char('+'));
        else if (c.isSpace())
            out.append(QLatin1Char(' '));
        else
            out.append(c);
    }
    return out.simplified();
}

} // namespace orvane
