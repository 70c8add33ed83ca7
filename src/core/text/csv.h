// CSV text of the whole application (accounting export, customer export and import): writing with
// quotes only where needed and CR LF, a forgiving reader, and the two encodings of the files —
// UTF-8 with byte-order mark and Windows code page 932 as Japanese spreadsheets write it.
#pragma once

#include "errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <vector>

namespace orvane {

using CsvRow = QStringList;
using CsvTable = std::vector<CsvRow>;

// A CSV file that could not be written or read; the message names the file and the reason.
class CsvFileError : public Error
{
public:
    using Error::Error;
};

enum class CsvEncoding {
    Utf8Bom, // UTF-8 with a byte-order mark: what spreadsheets need to read UTF-8 as such
    Cp932,   // Windows code page 932, no byte-order mark; see encode_cp932
};

// --- Writing ---------------------------------------------------------------------------------------

// The field as written: in double quotes (a quote inside doubled) only when it holds a comma, a
// double quote or a line break.
QString csv_field(const QString &value);
// Appends the row's fields joined by commas and ended by CR LF.
void append_csv_row(QString &out, const CsvRow &row);
QString csv_text(const CsvTable &rows);

// The text in the file's encoding (with the byte-order mark for UTF-8).
QByteArray encode_csv_text(const QString &text, CsvEncoding encoding);

// Writes the rows to path. An existing file is replaced only once the new one is complete; on any
// failure (folder missing, no permission, disk full, file locked) CsvFileError is thrown and an
// existing file is left as it was.
void write_csv_file(const QString &path, const CsvTable &rows, CsvEncoding encoding);
void write_csv_bytes(const QString &path, const QByteArray &bytes);

// --- Code page 932 (ICU's "windows-31j") -------------------------------------------------------------

// The text brought to what the code page holds by the one rule of cp932_fit: look-alikes that
// Windows' best-fit mapping writes as a character of the code page become that character (WAVE DASH
// 〜 as ～, MINUS SIGN − as －, ¢ as ￠), every other character it cannot hold becomes "?".
QByteArray encode_cp932(QStringView text);
// Nothing when the bytes are not valid code page 932.
std::optional<QString> decode_cp932_strict(const QByteArray &bytes);
// Invalid bytes become U+FFFD.
QString decode_cp932(const QByteArray &bytes);

// --- Decoding files that were read -----------------------------------------------------------------

// Nothing when the bytes are not valid UTF-8; a leading byte-order mark is dropped.
std::optional<QString> decode_utf8_strict(const QByteArray &bytes);
// Every undecodable byte becomes U+FFFD; a leading byte-order mark is dropped.
QString decode_utf8_lossy(const QByteArray &bytes);

enum class TextEncoding {
    Utf8, // with or without byte-order mark
    Cp932,
    Utf8Lossy, // neither decoded cleanly: UTF-8 with replacement characters
};
struct DecodedText
{
    QString text;
    TextEncoding encoding = TextEncoding::Utf8;
};
// UTF-8 (byte-order mark skipped) when valid, else code page 932 when valid, else UTF-8 with
// replacement characters.
DecodedText decode_text_bytes(const QByteArray &bytes);

// --- Reading ---------------------------------------------------------------------------------------

// Reads rows one at a time from text that stays alive while the reader is used. Rows end at CR LF,
// LF or CR outside quotes. Best effort on broken files: a quote that opens a field but is never
// closed is taken as a plain character (the rest of the file is not swallowed into one field), text
// after a closing quote is kept, NUL characters are dropped. A blank line gives a row without fields;
// a line break at the very end gives no extra row. Linear in the text's length.
class CsvReader
{
public:
    explicit CsvReader(QStringView text);

    // false at the end of the text.
    bool next(CsvRow &row);

private:
    QString read_field();
    bool quoted_field_closes(qsizetype quote_at) const;

    QStringView m_text;
    qsizetype m_pos = 0;
    // Start of the last run of consecutive quotes of odd length: a quoted field opened after it
    // cannot be closed.
    qsizetype m_last_odd_quote_run = -1;
};

// Every row of the text.
CsvTable parse_csv(QStringView text);

// The file's bytes; CsvFileError with the reason when it cannot be opened or read.
QByteArray read_file_bytes(const QString &path);

} // namespace orvane
