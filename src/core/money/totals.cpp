// Display prices, tax, totals, the per-line tax allotment and profits, document numbers, PDF file
// names and deadlines.
#include "errors.h"
#include "money/money.h"
#include "money/exact_amounts.h"
#include "money/rational_ops.h"
#include "tax/line_allocation.h"
#include "text/text_length.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

namespace orvane {

namespace {

using exact::add_within_limit;
using exact::AmountOf;
using exact::cpp_int;
using exact::exact_amounts;
using exact::EXACT_INTEGER_LIMIT;
using exact::ExactAmounts;
using exact::is_exact_integer;
using exact::to_int64;

const QString &not_a_number_message()
{
    static const QString message = QStringLiteral("金額を計算できません（数値ではない金額があります）。");
    return message;
}

// The tax modes other than the standard one; anything else (null, empty, an unknown word) is the
// standard calculation, so that a stray value in a stored row still prints a document.
enum class TaxMode { Standard, Round, Floor, Ceil };

TaxMode tax_mode_of(const TaxRounding &tax_rounding)
{
    if (!tax_rounding)
        return TaxMode::Standard;
    if (*tax_rounding == QLatin1String("round"))
        return TaxMode::Round;
    if (*tax_rounding == QLatin1String("floor"))
        return TaxMode::Floor;
    if (*tax_rounding == QLatin1String("ceil"))
        return TaxMode::Ceil;
    return TaxMode::Standard;
}

// Date or date-time in ISO-8601: YYYY-MM-DD, optionally followed by "T" or a space, HH:MM, optional
// seconds and fraction, and an optional zone ("Z" or ±HH[:]MM).
// An ISO date with optional time and zone, taken apart; the fields are checked, the zone is not
// applied (a date with an offset keeps the date as written).
struct IsoParts
{
    QDate date;
    QTime time;
    std::optional<int> offset_seconds; // from a "Z" or "+hh:mm" suffix
};

// `count` ASCII digits at `pos` (no other digits: a full-width one is no digit here).
bool ascii_digits_at(QStringView s, qsizetype pos, int count, int &value)
{
    if (pos < 0 || pos + count > s.size())
        return false;
    value = 0;
    for (int k = 0; k < count; ++k) {
        const char16_t c = s[pos + k].unicode();
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return true;
}

bool char_at(QStringView s, qsizetype pos, char16_t c)
{
    return pos < s.size() && s[pos].unicode() == c;
}

// Read by hand rather than by a pattern: every list and export reads the number of each document.
std::optional<IsoParts> parse_iso_parts(const QString &text)
{
    const QStringView s = QStringView(text).trimmed();
    int year = 0, month = 0, day = 0;
    if (!ascii_digits_at(s, 0, 4, year) || !char_at(s, 4, u'-') || !ascii_digits_at(s, 5, 2, month) ||
        !char_at(s, 7, u'-') || !ascii_digits_at(s, 8, 2, day))
        return std::nullopt;
    IsoParts parts;
    parts.date = QDate(year, month, day);
    parts.time = QTime(0, 0);
    qsizetype pos = 10;
    if (pos == s.size())
        return parts.date.isValid() ? std::optional<IsoParts>(parts) : std::nullopt;
    // The time: HH:MM, then optional :SS with an optional fraction, then an optional zone.
    int hour = 0, minute = 0, second = 0, ms = 0;
    if (!(char_at(s, pos, u'T') || char_at(s, pos, u' ')) || !ascii_digits_at(s, pos + 1, 2, hour) ||
        !char_at(s, pos + 3, u':') || !ascii_digits_at(s, pos + 4, 2, minute))
        return std::nullopt;
    pos += 6;
    if (char_at(s, pos, u':')) {
        if (!ascii_digits_at(s, pos + 1, 2, second))
            return std::nullopt;
        pos += 3;
        if (char_at(s, pos, u'.') || char_at(s, pos, u',')) {
            const qsizetype start = ++pos;
            while (pos < s.size() && s[pos].unicode() >= u'0' && s[pos].unicode() <= u'9')
                ++pos;
            if (pos == start)
                return std::nullopt;
            // Milliseconds: the first three digits, short ones filled with zeros on the right.
            for (qsizetype k = 0; k < 3; ++k)
                ms = ms * 10 + (start + k < pos ? s[start + k].unicode() - u'0' : 0);
        }
    }
    std::optional<int> offset;
    if (char_at(s, pos, u'Z')) {
        offset = 0;
        ++pos;
    } else if (char_at(s, pos, u'+') || char_at(s, pos, u'-')) {
        const int sign = s[pos] == u'-' ? -1 : 1;
        int hours = 0, minutes = 0;
        if (!ascii_digits_at(s, pos + 1, 2, hours))
            return std::nullopt;
        pos += 3;
        if (char_at(s, pos, u':') && ascii_digits_at(s, pos + 1, 2, minutes))
            pos += 3;
        else if (ascii_digits_at(s, pos, 2, minutes))
            pos += 2;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offset = sign * (hours * 3600 + minutes * 60);
    }
    if (pos != s.size() || !parts.date.isValid())
        return std::nullopt;
    parts.time = QTime(hour, minute, second, ms);
    if (!parts.time.isValid())
        return std::nullopt;
    parts.offset_seconds = offset;
    return parts;
}

std::optional<QDateTime> parse_iso_datetime(const QString &text)
{
    const std::optional<IsoParts> parts = parse_iso_parts(text);
    if (!parts)
        return std::nullopt;
    if (!parts->offset_seconds)
        return QDateTime(parts->date, parts->time);
    if (*parts->offset_seconds == 0)
        return QDateTime(parts->date, parts->time, QTimeZone::utc());
    return QDateTime(parts->date, parts->time, QTimeZone(*parts->offset_seconds));
}

QString number_text(const QDate &date, std::optional<std::int64_t> quote_id)
{
    const std::int64_t id = quote_id.value_or(0) != 0 ? *quote_id : 1;
    if (date.year() < 1 || date.year() > 9999)
        return date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-') + QString::number(id);
    // Written digit by digit: the lists number every document, and the date formatter costs more
    // than the rest of a row.
    char digits[8];
    const int parts[3] = {date.year(), date.month(), date.day()};
    const int widths[3] = {4, 2, 2};
    int at = 0;
    for (int k = 0; k < 3; ++k) {
        int value = parts[k];
        for (int w = widths[k] - 1; w >= 0; --w) {
            digits[at + w] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        at += widths[k];
    }
    return QString::fromLatin1(digits, 8) + QLatin1Char('-') + QString::number(id);
}

bool is_name_space_or_dot(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('.');
}

QString strip_spaces_and_dots(const QString &text, bool front)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    if (front)
        while (begin < end && is_name_space_or_dot(text.at(begin)))
            ++begin;
    while (end > begin && is_name_space_or_dot(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// A name made safe as part of a file name on every system the file may travel to.
QString clean_file_name_part(const QString &name, int limit)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString collapsed;
    collapsed.reserve(name.size());
    bool in_space = false;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || forbidden.contains(c))
            c = QLatin1Char(' ');
        if (c.isSpace()) {
            if (!in_space)
                collapsed += QLatin1Char(' ');
            in_space = true;
        } else {
            collapsed += c;
            in_space = false;
        }
    }
    const QString cut = first_chars(strip_spaces_and_dots(collapsed, true), limit);
    return strip_spaces_and_dots(cut, false);
}

} // namespace

Rational exact_decimal(double value)
{
    if (!std::isfinite(value))
        throw ValueError(not_a_number_message());
    if (is_exact_integer(value))
        return Rational(static_cast<std::int64_t>(value));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));

    // Shortest form: [-]digits[.digits][e[+-]digits]
    bool negative = false;
    cpp_int digits = 0;
    int exponent = 0;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    bool after_point = false;
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] == '.') {
            after_point = true;
            continue;
        }
        digits = digits * 10 + (text[i] - '0');
        if (after_point)
            --exponent;
    }
    if (i < text.size()) {
        int written = 0;
        const char *from = text.data() + i + 1;
        if (*from == '+')
            ++from;
        std::from_chars(from, text.data() + text.size(), written);
        exponent += written;
    }
    Rational r(digits);
    if (exponent > 0)
        r *= Rational(boost::multiprecision::pow(cpp_int(10), static_cast<unsigned>(exponent)));
    else if (exponent < 0)
        r /= Rational(boost::multiprecision::pow(cpp_int(10), static_cast<unsigned>(-exponent)));
    return negative ? -r : r;
}

double rational_to_double(const Rational &value)
{
    cpp_int n = numerator(value);
    cpp_int d = denominator(value);
    if (d == 1 && n < EXACT_INTEGER_LIMIT && n > -EXACT_INTEGER_LIMIT)
        return static_cast<double>(n.convert_to<std::int64_t>());
    const bool negative = n < 0;
    if (negative)
        n = -n;

    // Scale so that the quotient has at least 55 bits: 53 kept, one for the rounding decision,
    // and the remainder as the sticky part.
    const long long shift = 55 - (static_cast<long long>(msb(n)) - static_cast<long long>(msb(d)));
    if (shift > 0)
        n <<= static_cast<unsigned>(shift);
    else if (shift < 0)
        d <<= static_cast<unsigned>(-shift);
    cpp_int q;
    cpp_int rem;
    boost::multiprecision::divide_qr(n, d, q, rem);
    const bool sticky = rem != 0;

    const long long drop = static_cast<long long>(msb(q)) - 52; // ≥ 2
    const cpp_int one = 1;
    const cpp_int low = q & ((one << static_cast<unsigned>(drop)) - 1);
    q >>= static_cast<unsigned>(drop);
    const cpp_int half = one << static_cast<unsigned>(drop - 1);
    if (low > half || (low == half && (sticky || (q & 1) != 0)))
        ++q;
    const double magnitude =
        std::ldexp(static_cast<double>(q.convert_to<std::uint64_t>()), static_cast<int>(drop - shift));
    return negative ? -magnitude : magnitude;
}

double round_half_even(double value)
{
    if (!std::isfinite(value))
        return value;
    const double down = std::floor(value);
    const double rest = value - down; // exact for every double
    if (rest < 0.5)
        return down;
    if (rest > 0.5)
        return down + 1;
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

QString format_yen(double amount)
{
    if (!std::isfinite(amount))
        return QStringLiteral("0");
    const double whole = round_half_even(amount);
    if (std::fabs(whole) >= 9.2e18)
        return QString::number(whole, 'f', 0);
    const qint64 value = static_cast<qint64>(whole);
    QString digits = QString::number(value < 0 ? -value : value);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return value < 0 ? u'-' + digits : digits;
}

double display_unit_price(const LineItem &item, int rate_percent)
{
    if (!item.tax_included)
        return item.sale_price;
    // rate ÷ 100.0 is the same double as 0.1 for 10 %, so single-rate documents print as they always did.
    return round_half_even(item.sale_price / (1 + rate_percent / 100.0));
}

double display_unit_price(const LineItem &item)
{
    if (!item.tax_included)
        return item.sale_price;
    return display_unit_price(item, tax_rate_percent(item.tax_class));
}

std::int64_t calc_tax(double subtotal, const TaxRounding &tax_rounding, int rate_percent)
{
    const TaxMode mode = tax_mode_of(tax_rounding);
    if (mode == TaxMode::Standard) {
        if (!std::isfinite(subtotal))
            throw ValueError(not_a_number_message());
        const double tax = round_half_even(subtotal * (rate_percent / 100.0));
        if (std::fabs(tax) >= 9.0e18)
            throw ValueError(QStringLiteral("金額が大きすぎて計算できません。"));
        return static_cast<std::int64_t>(tax);
    }
    if (is_exact_integer(subtotal)) {
        // |yen| < 2^53 and a rate of at most 100 keep the product inside 64 bits.
        const auto product = static_cast<std::int64_t>(subtotal) * rate_percent;
        const std::int64_t magnitude = product < 0 ? -product : product;
        const std::int64_t down = product / 100 - (product % 100 < 0 ? 1 : 0);
        switch (mode) {
        case TaxMode::Round:
            return (product < 0 ? -1 : 1) * ((magnitude + 50) / 100);
        case TaxMode::Floor:
            return down;
        default:
            return down + (product % 100 != 0 ? 1 : 0);
        }
    }
    const Rational tax = exact_decimal(subtotal) * rate_percent / 100;
    switch (mode) {
    case TaxMode::Round:
        return to_int64(exact::round_half_away_of(tax));
    case TaxMode::Floor:
        return to_int64(exact::floor_of(tax));
    default:
        return to_int64(exact::ceil_of(tax));
    }
}

std::int64_t calc_tax(double subtotal, const TaxRounding &tax_rounding)
{
    return calc_tax(subtotal, tax_rounding, tax_rate_percent(TaxClass::Standard));
}

Totals calculate_totals(const std::vector<LineItem> &items, const TaxRounding &tax_rounding,
                        const QDate &date)
{
    const TaxBreakdown breakdown = compute_tax_breakdown(items, tax_rounding, date);
    return {breakdown.subtotal, breakdown.tax, breakdown.total};
}

TotalAndProfit total_and_gross_profit(const std::vector<LineItem> &items, const TaxRounding &tax_rounding,
                                      const QDate &date)
{
    const RatesInForce rates = rates_in_force(date);
    const TaxBreakdown breakdown = compute_tax_breakdown(items, tax_rounding, rates);
    return {breakdown.total, estimate_gross_profit(items, breakdown, rates)};
}

double estimate_gross_profit(const std::vector<LineItem> &items, const TaxBreakdown &breakdown,
                             const RatesInForce &rates)
{
    const ExactAmounts costs = exact_amounts(items, AmountOf::Cost, rates);
    std::int64_t profit = 0;
    if (costs.whole && is_exact_integer(breakdown.total) &&
        add_within_limit(static_cast<std::int64_t>(breakdown.total), -costs.yen_sum, profit))
        return static_cast<double>(profit);
    // The total of a fractional document is itself rounded to a double; take it exactly again.
    const ExactAmounts amounts = exact_amounts(items, AmountOf::Sale, rates);
    return rational_to_double(amounts.total() + Rational(static_cast<std::int64_t>(breakdown.tax)) -
                              costs.total());
}

double estimate_gross_profit(const std::vector<LineItem> &items, const TaxRounding &tax_rounding,
                             const QDate &date)
{
    return total_and_gross_profit(items, tax_rounding, date).profit;
}

std::vector<LineAllotment> line_amounts_of(const std::vector<LineRateShares> &shares)
{
    std::vector<LineAllotment> result;
    result.reserve(shares.size());
    for (const LineRateShares &line : shares) {
        LineAllotment allotment{0, 0};
        for (const LineRatePart &part : line.parts) {
            allotment.amount_ex += part.net;
            allotment.tax_share += part.tax;
        }
        result.push_back(std::move(allotment));
    }
    return result;
}

std::vector<LineAllotment> allocate_line_amounts(const std::vector<LineItem> &items,
                                                 const TaxRounding &tax_rounding, const QDate &date)
{
    return line_amounts_of(allocate_lines_by_rate(items, tax_rounding, rates_in_force(date)));
}

std::vector<double> line_profits_of(const std::vector<LineItem> &items,
                                    const std::vector<LineAllotment> &lines, const RatesInForce &rates)
{
    const ExactAmounts costs = exact_amounts(items, AmountOf::Cost, rates);
    std::vector<double> profits;
    profits.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Rational &ex = lines[i].amount_ex;
        std::int64_t with_tax = 0;
        std::int64_t profit = 0;
        if (costs.whole && denominator(ex) == 1 && ex < EXACT_INTEGER_LIMIT && ex > -EXACT_INTEGER_LIMIT &&
            add_within_limit(numerator(ex).convert_to<std::int64_t>(), lines[i].tax_share, with_tax) &&
            add_within_limit(with_tax, -costs.yen[i], profit))
            profits.push_back(static_cast<double>(profit));
        else
            profits.push_back(rational_to_double(ex + Rational(lines[i].tax_share) - costs.at(i)));
    }
    return profits;
}

std::vector<double> allocate_line_profits(const std::vector<LineItem> &items, const TaxRounding &tax_rounding,
                                          const QDate &date)
{
    const RatesInForce rates = rates_in_force(date);
    return line_profits_of(items, allocate_line_amounts(items, tax_rounding, date), rates);
}

QuoteNumber build_quote_number(const QString &date_text, std::optional<std::int64_t> quote_id)
{
    if (date_text.isEmpty()) {
        const QDateTime now = QDateTime::currentDateTime();
        return {now, now.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("-1")};
    }
    const std::optional<QDateTime> date = parse_iso_datetime(date_text);
    if (!date)
        throw ValueError(QStringLiteral("日付を読み取れません: %1").arg(date_text));
    return {*date, number_text(date->date(), quote_id)};
}

std::optional<QString> quote_number_text(const QString &date_text, std::int64_t quote_id)
{
    // The number needs the written date only: no local-time conversion per document.
    const std::optional<IsoParts> parts = parse_iso_parts(date_text);
    if (!parts)
        return std::nullopt;
    return number_text(parts->date, quote_id);
}

QString build_pdf_filename(const QString &customer_name, const QString &project_name,
                           const QString &doc_label, const QString &quote_number, const QString &suffix)
{
    constexpr int name_limit = 30;
    QStringList parts;
    for (const QString &name : {customer_name, project_name}) {
        const QString cleaned = clean_file_name_part(name, name_limit);
        if (!cleaned.isEmpty())
            parts << cleaned;
    }
    parts << doc_label + QLatin1Char('_') + quote_number + suffix;
    return parts.join(QLatin1Char('_')) + QStringLiteral(".pdf");
}

QDate resolve_deadline(const QDateTime &base_dt, const QString &deadline)
{
    if (!deadline.isEmpty()) {
        static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
        const QRegularExpressionMatch m = pattern.match(deadline.left(10));
        if (m.hasMatch()) {
            const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
            if (date.isValid())
                return date;
        }
    }
    return base_dt.date().addDays(VALIDITY_DAYS);
}

} // namespace orvane
