// Postal code lookup in both directions over the shipped read-only postal database: a rough
// address from a postal code, and the postal code of an address. Where the answer is not unique
// the lookups give nothing rather than a guess.
#pragma once

#include <QString>
#include <optional>

namespace orvane {

// Trimmed, leading "〒" taken off, full-width digits as ASCII, the full-width hyphen-minus and the
// long-vowel mark as "-". Both sides of every comparison go through it.
QString normalize_postal_text(const QString &text);

// Seven digits written as the form shows them: three digits, "-", four digits; other text as it is.
QString format_postal_code(const QString &digits);

// Prefecture + municipality + town area, or nothing when the code is not seven digits, is unknown,
// or belongs to several town areas. The database is opened read-only for this one lookup; a
// missing or damaged database gives nothing.
std::optional<QString> lookup_address_by_postal_code(const QString &zipcode);
std::optional<QString> lookup_address_by_postal_code(const QString &zipcode, const QString &db_path);

// The seven-digit code of an address that begins with its prefecture, or nothing when no town
// area matches or the match leaves several codes that its block number (丁目) cannot decide.
std::optional<QString> lookup_postal_code(const QString &address);
std::optional<QString> lookup_postal_code(const QString &address, const QString &db_path);

} // namespace orvane
