// Counting and cutting text by characters.
#include "text/text_length.h"

namespace orvane {

namespace {

// A pair of surrogates starts at pos.
bool pair_at(QStringView text, qsizetype pos)
{
    return pos + 1 < text.size() && text[pos].isHighSurrogate() && text[pos + 1].isLowSurrogate();
}

} // namespace

qsizetype char_count(QStringView text)
{
    qsizetype n = 0;
    for (qsizetype pos = 0; pos < text.size(); pos += pair_at(text, pos) ? 2 : 1)
        ++n;
    return n;
}

qsizetype chars_forward(QStringView text, qsizetype pos, qsizetype n)
{
    for (; n > 0 && pos < text.size(); --n)
        pos += pair_at(text, pos) ? 2 : 1;
    return pos;
}

qsizetype chars_backward(QStringView text, qsizetype pos, qsizetype n)
{
    for (; n > 0 && pos > 0; --n)
        pos -= pos >= 2 && pair_at(text, pos - 2) ? 2 : 1;
    return pos;
}

QString first_chars(const QString &text, qsizetype n)
{
    return text.left(chars_forward(text, 0, n));
}

QString last_chars(const QString &text, qsizetype n)
{
    return text.mid(chars_backward(text, text.size(), n));
}

char32_t next_code_point(QStringView text, qsizetype &pos)
{
    if (pair_at(text, pos)) {
        const char32_t cp = QChar::surrogateToUcs4(text[pos], text[pos + 1]);
        pos += 2;
        return cp;
    }
    return text[pos++].unicode();
}

} // namespace orvane
