// Counting and cutting text by characters as the user sees them: a character outside the BMP (𠮷,
// an emoji) is one character and two UTF-16 units, and a cut never falls inside such a pair. A lone
// surrogate counts as one character of its own.
#pragma once

#include <QString>
#include <QStringView>

namespace orvane {

// The number of characters.
qsizetype char_count(QStringView text);

// The position (in UTF-16 units) n characters after pos, or the end of the text if it is nearer.
qsizetype chars_forward(QStringView text, qsizetype pos, qsizetype n);

// The position (in UTF-16 units) n characters before pos, or 0 if it is nearer.
qsizetype chars_backward(QStringView text, qsizetype pos, qsizetype n);

// The first / last n characters; the whole text when it has no more than n.
QString first_chars(const QString &text, qsizetype n);
QString last_chars(const QString &text, qsizetype n);

// The code point at pos, moving pos past it; a lone surrogate is returned as it is.
char32_t next_code_point(QStringView text, qsizetype &pos);

} // namespace orvane
