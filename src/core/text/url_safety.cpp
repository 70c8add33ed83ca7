#include "text/url_safety.h"

#include "text/text_length.h"

#include <QHash>
#include <algorithm>
#include <QStringDecoder>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>
#include <unicode/uchar.h>

namespace orvane {

namespace {

// A DNS label holds at most 63 characters, "xn--" included. The limit also keeps the decoder's
// insertions cheap on absurd input.
constexpr qsizetype MAX_ACE_LABEL = 63;
constexpr int MAX_REASONS = 3;

const QString REASON_BROKEN = QStringLiteral("国際化ドメイン（xn--）の形が壊れています");

bool is_special_scheme(const QString &scheme)
{
    return scheme == u"http" || scheme == u"https" || scheme == u"ws" || scheme == u"wss" || scheme == u"ftp";
}

bool is_scheme_start(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool is_scheme_char(QChar c)
{
    return is_scheme_start(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

// Characters that a browser refuses in a host name.
bool is_forbidden_host_char(QChar c)
{
    const char16_t u = c.unicode();
    if (u <= 0x20 || u == 0x7F)
        return true;
    switch (u) {
    case u'#':
    case u'%':
    case u'/':
    case u':':
    case u'<':
    case u'>':
    case u'?':
    case u'@':
    case u'[':
    case u'\\':
    case u']':
    case u'^':
    case u'|':
        return true;
    default:
        return false;
    }
}

// Browsers drop leading and trailing controls and blanks and every tab and line break.
QString clean_address(const QString &url)
{
    qsizetype begin = 0;
    qsizetype end = url.size();
    while (begin < end && url.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && url.at(end - 1).unicode() <= 0x20)
        --end;
    QString out;
    out.reserve(end - begin);
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = url.at(i);
        if (c != u'\t' && c != u'\n' && c != u'\r')
            out.append(c);
    }
    return out;
}

bool port_ok(QStringView port)
{
    if (port.size() > 5) {
        // Leading zeros are allowed by browsers; what counts is the value.
        qsizetype first = 0;
        while (first < port.size() && port.at(first) == u'0')
            ++first;
        port = port.mid(first);
        if (port.size() > 5)
            return false;
    }
    int value = 0;
    for (QChar c : port) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value <= 65535;
}

int hex_value(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// UTF-8 as it is: QString::fromUtf8 would drop a byte-order mark at the start, which in a host
// name is an invisible character to report.
QString utf8_keeping_bom(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

// Escapes %HH become bytes read as UTF-8; a "%" without two hex digits stays, as in browsers.
QString percent_decoded(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype plain = 0; // start of the run of characters copied as they are
    for (qsizetype i = 0; i + 2 < text.size(); ++i) {
        if (text.at(i) != u'%')
            continue;
        const int high = hex_value(text.at(i + 1));
        const int low = hex_value(text.at(i + 2));
        if (high < 0 || low < 0)
            continue;
        bytes.append(text.mid(plain, i - plain).toUtf8());
        bytes.append(static_cast<char>(high * 16 + low));
        i += 2;
        plain = i + 1;
    }
    bytes.append(text.mid(plain).toUtf8());
    return utf8_keeping_bom(bytes);
}

bool is_invisible(char32_t cp)
{
    switch (cp) {
    case 0x200B:
    case 0x200C:
    case 0x200D:
    case 0x180E:
    case 0x2060:
    case 0x00AD:
    case 0xFEFF:
        return true;
    default:
        return false;
    }
}

bool is_direction_control(char32_t cp)
{
    return cp == 0x200E || cp == 0x200F || cp == 0x061C || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

enum class Script { None, Cyrillic, Greek, Latin };

// The script is told by the character's Unicode name, so that every look-alike letter of those
// scripts counts, whatever block it was added in.
Script script_of(char32_t cp)
{
    char name[128];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = u_charName(static_cast<UChar32>(cp), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
    if (U_FAILURE(status) || len <= 0)
        return Script::None;
    const std::string_view n(name, static_cast<size_t>(len));
    if (n.starts_with("CYRILLIC"))
        return Script::Cyrillic;
    if (n.starts_with("GREEK"))
        return Script::Greek;
    if (n.starts_with("LATIN"))
        return Script::Latin;
    return Script::None;
}

QString invisible_reason(char32_t cp)
{
    const QString hex = QString::number(static_cast<uint>(cp), 16).toUpper().rightJustified(4, u'0');
    return QStringLiteral("見えない文字・表示の向きを変える文字（U+%1）が含まれています").arg(hex);
}

QString script_reason(const QString &script_name)
{
    return QStringLiteral("英字によく似た%1が含まれています").arg(script_name);
}

bool is_ace_label(QStringView label)
{
    return label.startsWith(u"xn--", Qt::CaseInsensitive);
}

// A label as its characters: Punycode labels decoded, every other label as it is. Nothing for a
// Punycode label that is broken, including one that is too long or holds only ASCII, which no
// registry hands out and no browser accepts.
std::optional<QString> decode_label(const QString &label)
{
    if (!is_ace_label(label))
        return label;
    if (label.size() > MAX_ACE_LABEL)
        return std::nullopt;
    std::optional<QString> decoded = punycode_decode(QStringView(label).mid(4));
    if (!decoded)
        return std::nullopt;
    for (QChar c : *decoded) {
        if (c.unicode() >= 0x80)
            return decoded;
    }
    return std::nullopt;
}

void add_reason(QStringList &reasons, const QString &reason)
{
    if (!reasons.contains(reason))
        reasons.append(reason);
}

// RFC 3492 parameters for IDNA.
constexpr std::uint32_t BASE = 36;
constexpr std::uint32_t TMIN = 1;
constexpr std::uint32_t TMAX = 26;
constexpr std::uint32_t SKEW = 38;
constexpr std::uint32_t DAMP = 700;
constexpr std::uint32_t INITIAL_BIAS = 72;
constexpr std::uint32_t INITIAL_N = 0x80;
constexpr std::uint32_t MAXINT = 0xFFFFFFFFu;

std::uint32_t adapt(std::uint32_t delta, std::uint32_t numpoints, bool first)
{
    delta = first ? delta / DAMP : delta / 2;
    delta += delta / numpoints;
    std::uint32_t k = 0;
    while (delta > ((BASE - TMIN) * TMAX) / 2) {
        delta /= BASE - TMIN;
        k += BASE;
    }
    return k + (BASE - TMIN + 1) * delta / (delta + SKEW);
}

std::uint32_t digit_value(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0' + 26;
    if (u >= u'a' && u <= u'z')
        return u - u'a';
    if (u >= u'A' && u <= u'Z')
        return u - u'A';
    return BASE;
}

} // namespace

std::optional<QString> punycode_decode(QStringView input)
{
    for (QChar c : input) {
        if (c.unicode() >= 0x80)
            return std::nullopt;
    }
    // Everything before the last delimiter is copied as it is.
    const qsizetype delim = input.lastIndexOf(u'-');
    const qsizetype basic = delim > 0 ? delim : 0;
    std::u32string output;
    output.reserve(static_cast<size_t>(input.size()));
    for (qsizetype j = 0; j < basic; ++j)
        output.push_back(input.at(j).unicode());

    std::uint32_t n = INITIAL_N;
    std::uint32_t i = 0;
    std::uint32_t bias = INITIAL_BIAS;
    qsizetype in = basic > 0 ? basic + 1 : 0;
    while (in < input.size()) {
        const std::uint32_t oldi = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = BASE;; k += BASE) {
            if (in >= input.size())
                return std::nullopt;
            const std::uint32_t digit = digit_value(input.at(in++));
            if (digit >= BASE)
                return std::nullopt;
            if (digit > (MAXINT - i) / w)
                return std::nullopt;
            i += digit * w;
            const std::uint32_t t = k <= bias ? TMIN : (k >= bias + TMAX ? TMAX : k - bias);
            if (digit < t)
                break;
            if (w > MAXINT / (BASE - t))
                return std::nullopt;
            w *= BASE - t;
        }
        const auto len = static_cast<std::uint32_t>(output.size() + 1);
        bias = adapt(i - oldi, len, oldi == 0);
        if (i / len > MAXINT - n)
            return std::nullopt;
        n += i / len;
        i %= len;
        // An encoder never emits basic code points here; surrogates are not characters.
        if (n < INITIAL_N || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF))
            return std::nullopt;
        output.insert(output.begin() + i, static_cast<char32_t>(n));
        ++i;
    }
    // Built by hand: QString::fromUcs4 drops a U+FEFF at the start as a byte-order mark.
    QString result;
    result.reserve(static_cast<qsizetype>(output.size()));
    for (const char32_t cp : output) {
        if (QChar::requiresSurrogates(cp)) {
            result.append(QChar(QChar::highSurrogate(cp)));
            result.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            result.append(QChar(static_cast<char16_t>(cp)));
        }
    }
    return result;
}

std::optional<UrlHost> split_url_host(const QString &url)
{
    const QString text = clean_address(url);
    if (text.isEmpty() || !is_scheme_start(text.at(0)))
        return std::nullopt;
    qsizetype colon = 1;
    while (colon < text.size() && is_scheme_char(text.at(colon)))
        ++colon;
    if (colon >= text.size() || text.at(colon) != u':')
        return std::nullopt;

    UrlHost result;
    result.scheme = text.left(colon).toLower();
    const bool special = is_special_scheme(result.scheme);
    qsizetype pos = colon + 1;
    if (special) {
        while (pos < text.size() && (text.at(pos) == u'/' || text.at(pos) == u'\\'))
            ++pos;
    } else if (QStringView(text).mid(pos).startsWith(u"//")) {
        pos += 2;
    } else {
        return result; // no authority: mailto:, data:, about:, javascript: ...
    }

    qsizetype end = pos;
    while (end < text.size()) {
        const QChar c = text.at(end);
        if (c == u'/' || c == u'?' || c == u'#' || (special && c == u'\\'))
            break;
        ++end;
    }
    QStringView authority = QStringView(text).mid(pos, end - pos);
    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0)
        authority = authority.mid(at + 1);

    QStringView host = authority;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        const QStringView rest = authority.mid(close + 1);
        if (!rest.isEmpty() && (!rest.startsWith(u':') || !port_ok(rest.mid(1))))
            return std::nullopt;
        host = authority.mid(1, close - 1);
        for (QChar c : host) {
            const char16_t u = c.unicode();
            const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
            if (!hex && u != u':' && u != u'.')
                return std::nullopt;
        }
        result.host = host.toString().toLower();
        return result;
    }
    const qsizetype port_colon = authority.indexOf(u':');
    if (port_colon >= 0) {
        if (!port_ok(authority.mid(port_colon + 1)))
            return std::nullopt;
        host = authority.left(port_colon);
    }

    const QString decoded = host.contains(u'%') ? percent_decoded(host) : host.toString();
    for (QChar c : decoded) {
        if (is_forbidden_host_char(c))
            return std::nullopt;
    }
    result.host = decoded.toLower();
    return result;
}

std::optional<QString> check_url(const QString &url)
{
    const std::optional<UrlHost> parts = split_url_host(url);
    if (!parts || (parts->scheme != u"http" && parts->scheme != u"https") || parts->host.isEmpty())
        return std::nullopt;

    // Names are looked up once per distinct character: a long host repeats the same few.
    QHash<char32_t, Script> scripts;
    QStringList reasons;
    const QStringList labels = parts->host.split(u'.');
    for (const QString &label : labels) {
        if (reasons.size() >= MAX_REASONS)
            break;
        const std::optional<QString> decoded = decode_label(label);
        if (!decoded) {
            add_reason(reasons, REASON_BROKEN);
            continue;
        }
        bool cyrillic = false;
        bool greek = false;
        bool latin = false;
        for (qsizetype i = 0; i < decoded->size() && reasons.size() < MAX_REASONS;) {
            const char32_t cp = next_code_point(*decoded, i);
            if (cp < 0x80)
                continue;
            if (is_invisible(cp) || is_direction_control(cp)) {
                add_reason(reasons, invisible_reason(cp));
                continue;
            }
            auto it = scripts.constFind(cp);
            if (it == scripts.constEnd())
                it = scripts.insert(cp, script_of(cp));
            switch (*it) {
            case Script::Cyrillic:
                cyrillic = true;
                break;
            case Script::Greek:
                greek = true;
                break;
            case Script::Latin:
                latin = true;
                break;
            case Script::None:
                break;
            }
        }
        if (cyrillic)
            add_reason(reasons, script_reason(QStringLiteral("キリル文字")));
        if (greek)
            add_reason(reasons, script_reason(QStringLiteral("ギリシャ文字")));
        if (latin)
            add_reason(reasons, script_reason(QStringLiteral("ラテン文字（記号付きなど）")));
    }
    if (reasons.isEmpty())
        return std::nullopt;
    return reasons.mid(0, MAX_REASONS).join(u'、');
}

QString address_text(const QUrl &url)
{
    if (url.isValid())
        return url.toString(QUrl::FullyEncoded);
    // QUrl keeps the text it refused only inside its error message: '...; source was "<text>";
    // scheme = ...'. The text itself may hold quotes, so it ends at the last '"; scheme = '.
    const QString error = url.errorString();
    const QString open = QStringLiteral("; source was \"");
    const qsizetype begin = error.indexOf(open);
    if (begin < 0)
        return QString();
    const qsizetype from = begin + open.size();
    qsizetype end = error.lastIndexOf(QStringLiteral("\"; scheme = "));
    if (end < from)
        end = error.lastIndexOf(u'"');
    return end >= from ? error.mid(from, end - from) : QString();
}

std::optional<QString> check_url(const QUrl &url)
{
    return check_url(address_text(url));
}

std::optional<QString> check_url(const QUrl &url, const QString &raw_text)
{
    const QString engine_text = address_text(url);
    const std::optional<UrlHost> raw = raw_text.isEmpty() ? std::nullopt : split_url_host(raw_text);
    // A text that is not this address (another host) says nothing about it.
    QStringList reasons;
    if (const std::optional<QString> r = check_url(engine_text))
        reasons = r->split(u'、');
    if (raw && !raw->host.isEmpty() && (raw->scheme == u"http" || raw->scheme == u"https")) {
        if (const std::optional<QString> r = check_url(raw_text))
            for (const QString &reason : r->split(u'、'))
                add_reason(reasons, reason);
        // Only Punycode labels as written are compared: a label written in Unicode is meant to be
        // encoded, and QUrl may normalise a numeric host.
        const QStringList written = raw->host.split(u'.');
        const QStringList parsed = host_of(engine_text).split(u'.');
        const bool any_ace =
            std::any_of(written.begin(), written.end(), [](const QString &l) { return is_ace_label(l); });
        bool changed = any_ace && written.size() != parsed.size();
        for (qsizetype i = 0; !changed && i < written.size() && i < parsed.size(); ++i)
            changed = is_ace_label(written[i]) && written[i].compare(parsed[i], Qt::CaseInsensitive) != 0;
        if (changed)
            add_reason(reasons, REASON_BROKEN);
    }
    if (reasons.isEmpty())
        return std::nullopt;
    return reasons.mid(0, MAX_REASONS).join(u'、');
}

QString host_of(const QString &url)
{
    const std::optional<UrlHost> parts = split_url_host(url);
    return parts ? parts->host : QString();
}

QString host_of(const QUrl &url)
{
    return host_of(address_text(url));
}

QString display_host(const QString &url)
{
    const QString host = host_of(url);
    if (host.isEmpty())
        return QString();
    QStringList labels = host.split(u'.');
    for (QString &label : labels) {
        if (!is_ace_label(label))
            continue;
        if (const std::optional<QString> decoded = decode_label(label))
            label = *decoded;
    }
    return labels.join(u'.');
}

QString display_host(const QUrl &url)
{
    return display_host(address_text(url));
}

} // namespace orvane
