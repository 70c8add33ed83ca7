// The one rule for text that Windows code page 932 (Shift_JIS as Windows writes it) cannot hold:
// a character the code page holds is written as it is; a look-alike that Windows' best-fit mapping
// writes as a character of the code page (〜 as ～, − as －, ¢ as ￠, the variant 剝 as 剥, ...) is
// written as that character; every other character becomes "?". Nothing is changed silently: the
// changes of a cell can be listed for the user before a file is written.
#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace orvane {

// One changed character of a text: what it was and what is written instead ("?" when nothing
// stands for it).
struct Cp932Change
{
    QString from;
    QString to;
};

// Whether the code page holds the character as it is (a code that reads back as the same character).
bool cp932_holds(char32_t c);
// The character the code page writes for a look-alike it does not hold, or 0 when there is none.
char16_t cp932_look_alike(char32_t c);

// The text as the code page will hold it; changes, when given, receives each changed character.
QString cp932_fit(QStringView text, std::vector<Cp932Change> *changes = nullptr);
// Whether cp932_fit would change anything.
bool cp932_fits(QStringView text);

// The look-alike table, in the order of the characters it maps.
struct Cp932LookAlike
{
    char16_t from;
    char16_t to;
};
const std::vector<Cp932LookAlike> &cp932_look_alikes();

} // namespace orvane
