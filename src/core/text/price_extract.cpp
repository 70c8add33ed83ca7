#include "text/price_extract.h"

#include "text/text_length.h"

#include <QSet>
#include <QStringView>
#include <cmath>
#include <unicode/uchar.h>

namespace orvane {

namespace {

// How far before and after a number the marks and the word are looked for, in characters (an emoji
// counts as one, and a window never ends inside one).
constexpr int CONTEXT = 8;
constexpr int WORD_MAX = 4;

bool is_digit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QStringView trimmed_left(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return s.mid(i);
}

QStringView trimmed_right(QStringView s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

// Length of the number at pos: a digit-grouped number (1,980 or 1,234,567.5) when one starts
// there, else digits with an optional decimal part. pos is at the first digit of a run.
qsizetype number_length(const QString &s, qsizetype pos)
{
    auto digits_from = [&s](qsizetype i) {
        qsizetype j = i;
        while (j < s.size() && is_digit(s.at(j)))
            ++j;
        return j - i;
    };
    auto with_decimals = [&](qsizetype end) {
        if (end + 1 < s.size() && s.at(end) == u'.' && is_digit(s.at(end + 1)))
            end += 1 + digits_from(end + 1);
        return end;
    };

    const qsizetype lead = digits_from(pos);
    qsizetype end = pos + lead;
    if (lead <= 3) {
        // A group is a comma and exactly three digits; "12,34" is two numbers, not one.
        qsizetype grouped = end;
        while (grouped < s.size() && s.at(grouped) == u',' && digits_from(grouped + 1) == 3)
            grouped += 4;
        if (grouped > end)
            return with_decimals(grouped) - pos;
    }
    return with_decimals(end) - pos;
}

bool starts_with_any(QStringView s, std::initializer_list<const char16_t *> prefixes)
{
    for (const char16_t *p : prefixes) {
        if (s.startsWith(QStringView(p)))
            return true;
    }
    return false;
}

// Whether a Latin word goes on with this character, by the word boundaries of Unicode: letters
// of alphabets, digits, "_" and combining marks continue it; kanji, kana, "ー" and everything else
// end it ("1,980yen税込" is marked as yen).
bool continues_latin_word(char32_t cp)
{
    switch (u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_WORD_BREAK)) {
    case U_WB_ALETTER:
    case U_WB_HEBREW_LETTER:
    case U_WB_NUMERIC:
    case U_WB_EXTENDNUMLET:
    case U_WB_EXTEND:
    case U_WB_FORMAT:
    case U_WB_ZWJ:
        return true;
    default:
        return false;
    }
}

// "yen" or "JPY" as a whole word at the start of s.
bool starts_with_word(QStringView s, QStringView word)
{
    if (!s.startsWith(word, Qt::CaseInsensitive))
        return false;
    if (s.size() == word.size())
        return true;
    const QChar next = s.at(word.size());
    char32_t cp = next.unicode();
    if (next.isHighSurrogate() && s.size() > word.size() + 1 && s.at(word.size() + 1).isLowSurrogate())
        cp = QChar::surrogateToUcs4(next, s.at(word.size() + 1));
    return !continues_latin_word(cp);
}

bool not_an_amount(QStringView after)
{
    return starts_with_any(trimmed_left(after), {u"%", u"％", u"割", u"パーセント", u"年", u"月", u"日",
                                                 u"時", u"分", u"秒", u":", u"/"});
}

bool marked_as_yen(QStringView before, QStringView after)
{
    const QStringView a = trimmed_left(after);
    if (a.startsWith(u"円") || a.startsWith(u"えん") || starts_with_word(a, u"yen") ||
        starts_with_word(a, u"jpy"))
        return true;
    const QStringView b = trimmed_right(before);
    return b.endsWith(u'¥') || b.endsWith(u'\\') || b.endsWith(u'$') ||
           b.endsWith(u"jpy", Qt::CaseInsensitive);
}

bool splits_word(QChar c)
{
    return is_digit(c) || c == u',' || c == u'.' || c == u'円';
}

bool dropped_from_word(QChar c)
{
    static const QString dropped = QStringLiteral("()（）[]【】「」:：¥$\\");
    return c.isSpace() || dropped.contains(c);
}

QString word_before(const QString &before)
{
    qsizetype start = before.size();
    while (start > 0 && !splits_word(before.at(start - 1)))
        --start;
    QString word;
    for (qsizetype i = start; i < before.size(); ++i) {
        if (!dropped_from_word(before.at(i)))
            word.append(before.at(i));
    }
    return last_chars(word, WORD_MAX);
}

struct Found
{
    double amount;
    QString word;
    bool yen;
};

} // namespace

std::vector<PriceCandidate> price_candidates(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString s = text.normalized(QString::NormalizationForm_KC);
    s.replace(u'￥', u'¥');

    std::vector<Found> found;
    bool any_yen = false;
    qsizetype pos = 0;
    while (pos < s.size()) {
        if (!is_digit(s.at(pos))) {
            ++pos;
            continue;
        }
        const qsizetype start = pos;
        const qsizetype len = number_length(s, pos);
        pos = start + len;

        const qsizetype before_start = chars_backward(s, start, CONTEXT);
        const QString before = s.mid(before_start, start - before_start);
        const QStringView after = QStringView(s).mid(pos, chars_forward(s, pos, CONTEXT) - pos);
        if (not_an_amount(after))
            continue;
        bool ok = false;
        const double value = QStringView(s).mid(start, len).toString().remove(u',').toDouble(&ok);
        // A run of hundreds of digits is no price.
        if (!ok || !std::isfinite(value))
            continue;
        const bool yen = marked_as_yen(before, after);
        any_yen = any_yen || yen;
        found.push_back({value, word_before(before), yen});
    }

    std::vector<PriceCandidate> result;
    QSet<double> seen;
    for (const Found &f : found) {
        if (any_yen && !f.yen)
            continue;
        if (seen.contains(f.amount))
            continue;
        seen.insert(f.amount);
        result.push_back({f.amount, f.word});
    }
    return result;
}

} // namespace orvane
