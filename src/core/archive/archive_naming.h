// The names of archived documents: the form the tax agency gives as its example (date, amount,
// counterparty), extended by the kind and number of the document and its version, made safe for
// every file system the data folder may live on.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>

namespace orvane {

// Longest counterparty part of a name, in characters (graphemes are never split).
inline constexpr int ARCHIVE_COUNTERPARTY_MAX_CHARS = 40;
// Longest file name in UTF-8 bytes; file systems allow 255, copies to ZIP and Windows folders need room.
inline constexpr int ARCHIVE_FILE_NAME_MAX_BYTES = 200;

// One part of a name: characters that file systems refuse (/ \ : * ? " < > |), control and format
// characters become "_", runs of them one, leading and trailing spaces and dots go; what is left is
// cut to max_chars characters without splitting a character. Empty when nothing is left.
QString archive_name_part(const QString &text, int max_chars);

// "110,000" for 110000: the amount as the agency's example writes it.
QString archive_amount_text(std::int64_t yen);

// YYYYMMDD_{amount}_{counterparty}_{kind}_{number}[_vN][_(k)].pdf; an empty counterparty becomes
// "取引先未設定", an empty number is left out. version 1 has no suffix; clash > 1 adds "_(clash)" for
// a second document that would otherwise take the same name.
QString archive_file_name(const QDate &date, std::int64_t total, const QString &counterparty,
                          const QString &document_type, const QString &number, int version = 1,
                          int clash = 1);

// The file's place below the archive folder: YYYY/MM/name.
QString archive_relative_path(const QDate &date, const QString &file_name);

} // namespace orvane
