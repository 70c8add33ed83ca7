// The text cells of the accounting files: dates as each layout writes them, the formula guard and
// the descriptions.
#include "export/csv_exporter.h"

#include <QDate>

namespace orvane {

namespace {

constexpr qsizetype DESCRIPTION_LIMIT = 100;

// What the guard leaves alone after a sign: a number, a phone number, an amount in brackets — text of
// only digits, commas, periods, white space and the characters % + - ( ).
bool is_only_number_characters(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'0' && u <= u'9') || u == u',' || u == u'.' || u == u'%' || u == u'+' || u == u'-' ||
            u == u'(' || u == u')' || c.isSpace())
            continue;
        return false;
    }
    return true;
}

// The first n code points (a surrogate pair is never cut in half).
QString left_code_points(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype units = 0;
    qsizetype points = 0;
    while (units < text.size() && points < limit) {
        units +=
            (text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate())
                ? 2
                : 1;
        ++points;
    }
    return text.left(units);
}

} // namespace

QString iso_date_cell(const QString &date_text)
{
    // Dates are never changed by the guard; only a stored text that is no date at all could be.
    return safe_text_cell(date_text.left(10));
}

QString yayoi_date_cell(const QString &date_text)
{
    const QString head = date_text.left(10);
    if (head.isEmpty())
        return {};
    // Read by hand: QDate::fromString with a format costs more than the rest of a row.
    const auto digits = [&](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = head[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    if (head.size() == 10 && head[4] == u'-' && head[7] == u'-') {
        const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
        if (year >= 0 && month >= 0 && day >= 0 && QDate::isValid(year, month, day)) {
            QString out = head;
            out[4] = u'/';
            out[7] = u'/';
            return out;
        }
    }
    return safe_text_cell(head);
}

QString safe_text_cell(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Only the first character counts. LibreOffice Calc evaluates a cell as a formula only when its
    // very first character is "="; spreadsheets that also take "+", "-" and "@" (and a tab or a
    // carriage return before them) are covered by the rest of the list. A blank, a full-width sign
    // or anything else first leaves the text as text.
    bool guard = false;
    switch (text[0].unicode()) {
    case u'=':
    case u'@':
    case u'\t':
    case u'\r':
        guard = true;
        break;
    case u'+':
    case u'-':
        guard = !is_only_number_characters(text);
        break;
    default:
        break;
    }
    return guard ? QLatin1Char('\'') + text : text;
}

QString description_cell(const QString &first, const QString &second)
{
    QString joined = first;
    if (!second.isEmpty()) {
        if (!joined.isEmpty())
            joined += QLatin1Char(' ');
        joined += second;
    }
    return safe_text_cell(left_code_points(joined, DESCRIPTION_LIMIT));
}

} // namespace orvane
