#include "text/csv.h"

#include "storage/disk_space.h"
#include "text/cp932_fit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <memory>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

namespace orvane {

namespace {

constexpr char16_t QUOTE = u'"';
constexpr char16_t COMMA = u',';
constexpr char16_t CR = u'\r';
constexpr char16_t LF = u'\n';

const QByteArray UTF8_BOM("\xEF\xBB\xBF", 3);

struct ConverterCloser
{
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Code page 932 as Windows defines it (ICU's ibm-943_P15A-2003 under the name "windows-31j"). Plain
// "Shift_JIS" would lose the NEC and IBM extensions (①, ㈱, 髙) and map ～ and － differently.
Converter open_cp932()
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open("windows-31j", &status));
    if (U_FAILURE(status) || !converter)
        throw Error(QStringLiteral("文字コード Windows-31J (CP932) の変換器を開けませんでした: %1")
                        .arg(QString::fromLatin1(u_errorName(status))));
    return converter;
}

const UChar *uchars(QStringView text)
{
    return reinterpret_cast<const UChar *>(text.utf16());
}

std::optional<QString> decode_cp932_with(const QByteArray &bytes, bool strict)
{
    if (bytes.isEmpty())
        return QString();
    Converter converter = open_cp932();
    UErrorCode status = U_ZERO_ERROR;
    if (strict) {
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        if (U_FAILURE(status))
            return std::nullopt;
    }
    // One byte never gives more than two UTF-16 units.
    QString out(bytes.size() * 2 + 2, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(out.data()),
                                         static_cast<int32_t>(out.size()), bytes.constData(),
                                         static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    out.truncate(length);
    return out;
}

QString file_error(const QString &what, const QString &path, const QString &reason)
{
    return QStringLiteral("%1\n%2\n%3").arg(what, QDir::toNativeSeparators(path), reason);
}

bool is_line_break(char16_t c)
{
    return c == CR || c == LF;
}

} // namespace

// --- Writing -------------------------------------------------------------------------------------

QString csv_field(const QString &value)
{
    bool needs_quotes = false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u == COMMA || u == QUOTE || u == CR || u == LF) {
            needs_quotes = true;
            break;
        }
    }
    if (!needs_quotes)
        return value;
    QString quoted;
    quoted.reserve(value.size() + 2);
    quoted += QChar(QUOTE);
    for (const QChar c : value) {
        if (c.unicode() == QUOTE)
            quoted += QChar(QUOTE);
        quoted += c;
    }
    quoted += QChar(QUOTE);
    return quoted;
}

void append_csv_row(QString &out, const CsvRow &row)
{
    for (qsizetype i = 0; i < row.size(); ++i) {
        if (i > 0)
            out += QChar(COMMA);
        out += csv_field(row.at(i));
    }
    out += QLatin1String("\r\n");
}

QString csv_text(const CsvTable &rows)
{
    QString out;
    for (const CsvRow &row : rows)
        append_csv_row(out, row);
    return out;
}

QByteArray encode_csv_text(const QString &text, CsvEncoding encoding)
{
    if (encoding == CsvEncoding::Cp932)
        return encode_cp932(text);
    return UTF8_BOM + text.toUtf8();
}

void write_csv_bytes(const QString &path, const QByteArray &bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    // The folder's state says more than the system's text ("Unknown error" for a disk that filled).
    const auto reason = [&](const QSaveFile &file) {
        return disk_problem(folder, bytes.size()).value_or(file.errorString());
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw CsvFileError(
            file_error(QStringLiteral("ファイルを作成できませんでした。"), path, reason(file)));
    if (!write_all(file, bytes)) {
        const QString why = reason(file);
        file.cancelWriting();
        throw CsvFileError(file_error(QStringLiteral("ファイルを書き込めませんでした。"), path, why));
    }
    if (!file.commit())
        throw CsvFileError(
            file_error(QStringLiteral("ファイルを書き込めませんでした。"), path, reason(file)));
}

void write_csv_file(const QString &path, const CsvTable &rows, CsvEncoding encoding)
{
    write_csv_bytes(path, encode_csv_text(csv_text(rows), encoding));
}

// --- Code page 932 ---------------------------------------------------------------------------------

QByteArray encode_cp932(QStringView text)
{
    if (text.isEmpty())
        return {};
    // The text is first brought to what the code page holds (cp932_fit: look-alikes by the
    // best-fit table, "?" for the rest), so the converter itself never falls back.
    const QString fitted = cp932_fit(text);
    Converter converter = open_cp932();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setSubstChars(converter.get(), "?", 1, &status);
    // Two bytes at most per UTF-16 unit.
    QByteArray out(fitted.size() * 2 + 2, Qt::Uninitialized);
    const int32_t length = ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()),
                                           uchars(fitted), static_cast<int32_t>(fitted.size()), &status);
    if (U_FAILURE(status))
        throw Error(
            QStringLiteral("CP932 への変換に失敗しました: %1").arg(QString::fromLatin1(u_errorName(status))));
    out.truncate(length);
    return out;
}

std::optional<QString> decode_cp932_strict(const QByteArray &bytes)
{
    return decode_cp932_with(bytes, true);
}

QString decode_cp932(const QByteArray &bytes)
{
    return decode_cp932_with(bytes, false).value_or(QString());
}

// --- Decoding --------------------------------------------------------------------------------------

std::optional<QString> decode_utf8_strict(const QByteArray &bytes)
{
    const QByteArray body = bytes.startsWith(UTF8_BOM) ? bytes.mid(UTF8_BOM.size()) : bytes;
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString decode_utf8_lossy(const QByteArray &bytes)
{
    const QByteArray body = bytes.startsWith(UTF8_BOM) ? bytes.mid(UTF8_BOM.size()) : bytes;
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(body);
}

DecodedText decode_text_bytes(const QByteArray &bytes)
{
    if (std::optional<QString> utf8 = decode_utf8_strict(bytes))
        return {std::move(*utf8), TextEncoding::Utf8};
    if (std::optional<QString> cp932 = decode_cp932_strict(bytes))
        return {std::move(*cp932), TextEncoding::Cp932};
    return {decode_utf8_lossy(bytes), TextEncoding::Utf8Lossy};
}

// --- Reading ---------------------------------------------------------------------------------------

CsvReader::CsvReader(QStringView text)
    : m_text(text)
{
    // Runs of quotes decide where quoted fields close: inside one, an even run is all doubled quotes
    // and an odd run ends it. Only the last odd run matters to know whether a field can close.
    const qsizetype n = m_text.size();
    qsizetype i = m_text.indexOf(QChar(QUOTE));
    while (i >= 0 && i < n) {
        qsizetype end = i;
        while (end < n && m_text[end].unicode() == QUOTE)
            ++end;
        if ((end - i) % 2 == 1)
            m_last_odd_quote_run = i;
        i = end < n ? m_text.indexOf(QChar(QUOTE), end) : -1;
    }
}

bool CsvReader::quoted_field_closes(qsizetype quote_at) const
{
    // The opening quote starts a run (it follows a comma, a line break or the start). The quotes
    // after it in the same run pair up; an odd number of them leaves one that closes the field.
    qsizetype end = quote_at;
    while (end < m_text.size() && m_text[end].unicode() == QUOTE)
        ++end;
    if ((end - quote_at - 1) % 2 == 1)
        return true;
    return m_last_odd_quote_run > quote_at;
}

QString CsvReader::read_field()
{
    const qsizetype n = m_text.size();
    QString field;
    if (m_pos < n && m_text[m_pos].unicode() == QUOTE && quoted_field_closes(m_pos)) {
        ++m_pos;
        for (;;) {
            const qsizetype quote = m_text.indexOf(QChar(QUOTE), m_pos);
            // quoted_field_closes guarantees a closing quote exists.
            field += m_text.sliced(m_pos, quote - m_pos);
            m_pos = quote + 1;
            if (m_pos < n && m_text[m_pos].unicode() == QUOTE) {
                field += QChar(QUOTE);
                ++m_pos;
                continue;
            }
            break;
        }
    }
    // Unquoted text, or what follows a closing quote (kept as it is).
    const qsizetype start = m_pos;
    while (m_pos < n) {
        const char16_t c = m_text[m_pos].unicode();
        if (c == COMMA || is_line_break(c))
            break;
        ++m_pos;
    }
    if (m_pos > start) {
        if (field.isEmpty())
            field = m_text.sliced(start, m_pos - start).toString();
        else
            field += m_text.sliced(start, m_pos - start);
    }
    if (field.contains(QChar(u'\0')))
        field.remove(QChar(u'\0'));
    return field;
}

bool CsvReader::next(CsvRow &row)
{
    row.clear();
    const qsizetype n = m_text.size();
    if (m_pos >= n)
        return false;
    const auto end_line = [&] {
        if (m_text[m_pos].unicode() == CR && m_pos + 1 < n && m_text[m_pos + 1].unicode() == LF)
            m_pos += 2;
        else
            ++m_pos;
    };
    if (is_line_break(m_text[m_pos].unicode())) {
        end_line();
        return true;
    }
    for (;;) {
        row.append(read_field());
        if (m_pos >= n)
            return true;
        if (m_text[m_pos].unicode() == COMMA) {
            ++m_pos;
            if (m_pos >= n) {
                row.append(QString());
                return true;
            }
            continue;
        }
        end_line();
        return true;
    }
}

CsvTable parse_csv(QStringView text)
{
    CsvTable rows;
    CsvReader reader(text);
    CsvRow row;
    while (reader.next(row))
        rows.push_back(row);
    return rows;
}

QByteArray read_file_bytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CsvFileError(
            file_error(QStringLiteral("ファイルを開けませんでした。"), path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw CsvFileError(
            file_error(QStringLiteral("ファイルを読み込めませんでした。"), path, file.errorString()));
    return bytes;
}

} // namespace orvane
