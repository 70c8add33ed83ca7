// Display prices, tax, totals, the per-line tax allotment and profits, document numbers, PDF file
// names and deadlines.
#include "errors.h"
#include "money/money.h"
#include "money/rational_ops.h"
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

using exact::cpp_int;

const QString &not_a_number_message()
{
    static const QString message = QStringLiteral("金額を計算できません（数値ではない金額があります）。");
    return message;
}

std::int64_t to_int64(const cpp_int &value)
{
    if (value > std::numeric_limits<std::int64_t>::max() || value < std::numeric_limits<std::int64_t>::min())
        throw ValueError(QStringLiteral("金額が大きすぎて計算できません。"));
    return value.convert_to<std::int64_t>();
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

// Every integer below 2^53 is a double, so whole yen below it are exact in both forms.
constexpr std::int64_t EXACT_INTEGER_LIMIT = std::int64_t{1} << 53;

bool is_exact_integer(double value)
{
    return std::fabs(value) < static_cast<double>(EXACT_INTEGER_LIMIT) && std::floor(value) == value;
}

bool add_within_limit(std::int64_t a, std::int64_t b, std::int64_t &sum)
{
    return !__builtin_add_overflow(a, b, &sum) && sum < EXACT_INTEGER_LIMIT && sum > -EXACT_INTEGER_LIMIT;
}

enum class AmountOf { Sale, Cost };

double unit_price_of(const LineItem &item, AmountOf what)
{
    return what == AmountOf::Sale ? display_unit_price(item) : item.unit_price;
}

// The amounts (or costs) of the lines, taken exactly from the decimal prices: summing double
// products lets noise cross a rounding boundary (1000.1 + 2.2 + 2.7 adds up to 1005.0000000000001 in
// doubles, whose tax would be 101 instead of 100), and the ledger's per-line allotment would then no
// longer add up to the tax printed on the invoice. Whole yen, the usual case, stay in 64-bit integers:
// the screens sum tens of thousands of lines, and rationals cost far more.
struct ExactAmounts
{
    bool whole = true;
    std::vector<std::int64_t> yen; // when whole
    std::int64_t yen_sum = 0;
    std::vector<Rational> values; // otherwise
    Rational sum;

    Rational at(std::size_t i) const { return whole ? Rational(yen[i]) : values[i]; }
    Rational total() const { return whole ? Rational(yen_sum) : sum; }
    double total_double() const { return whole ? static_cast<double>(yen_sum) : rational_to_double(sum); }
    bool is_zero() const { return whole ? yen_sum == 0 : sum == 0; }
};

ExactAmounts exact_amounts(const std::vector<LineItem> &items, AmountOf what)
{
    ExactAmounts amounts;
    amounts.yen.reserve(items.size());
    for (const LineItem &item : items) {
        const double price = unit_price_of(item, what);
        std::int64_t yen = 0;
        std::int64_t sum = 0;
        if (!is_exact_integer(price) ||
            __builtin_mul_overflow(static_cast<std::int64_t>(price), item.quantity, &yen) ||
            yen >= EXACT_INTEGER_LIMIT || yen <= -EXACT_INTEGER_LIMIT ||
            !add_within_limit(amounts.yen_sum, yen, sum)) {
            amounts.whole = false;
            break;
        }
        amounts.yen.push_back(yen);
        amounts.yen_sum = sum;
    }
    if (amounts.whole)
        return amounts;
    amounts.yen.clear();
    amounts.yen_sum = 0;
    amounts.values.reserve(items.size());
    for (const LineItem &item : items) {
        amounts.values.push_back(exact_decimal(unit_price_of(item, what)) * item.quantity);
        amounts.sum += amounts.values.back();
    }
    return amounts;
}

// Largest-remainder division of tax over integer amounts with a subtotal other than 0: each line gets
// the whole part (toward minus infinity) of tax × amount ÷ subtotal, and the yen still missing go one
// each to the largest remainders, earlier lines first on ties. The remainders add up to the missing
// yen, so there are never more of them than lines.
template <class Int>
std::vector<Int> divide_tax(const std::vector<Int> &amounts, Int subtotal, const Int &tax)
{
    const bool flip = subtotal < 0;
    if (flip)
        subtotal = -subtotal;
    std::vector<Int> shares;
    std::vector<Int> remainders;
    shares.reserve(amounts.size());
    remainders.reserve(amounts.size());
    Int handed_out = 0;
    for (const Int &amount : amounts) {
        Int ideal = amount;
        if (flip)
            ideal = -ideal;
        ideal *= tax;                 // the ideal share is ideal ÷ subtotal
        Int whole = ideal / subtotal; // truncates toward zero
        Int rest = ideal % subtotal;
        if (rest < 0) {
            whole -= 1;
            rest += subtotal;
        }
        handed_out += whole;
        shares.push_back(whole);
        remainders.push_back(rest);
    }
    std::vector<std::size_t> order(amounts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
    const Int missing = tax - handed_out;
    for (std::size_t k = 0; k < order.size() && Int(static_cast<std::int64_t>(k)) < missing; ++k)
        shares[order[k]] += 1;
    return shares;
}

std::vector<std::int64_t> tax_shares(const ExactAmounts &amounts, std::int64_t tax)
{
    std::vector<std::int64_t> shares;
    if (amounts.whole) {
        std::int64_t largest = 0;
        for (std::int64_t yen : amounts.yen)
            largest = std::max(largest, yen < 0 ? -yen : yen);
        std::int64_t product = 0;
        if (!__builtin_mul_overflow(largest, tax < 0 ? -tax : tax, &product))
            return divide_tax<std::int64_t>(amounts.yen, amounts.yen_sum, tax);
    }
    // Scaled to a common denominator the amounts are integers with the same proportions.
    cpp_int denominator_all = 1;
    for (std::size_t i = 0; i < amounts.yen.size() + amounts.values.size(); ++i)
        denominator_all = boost::multiprecision::lcm(denominator_all, denominator(amounts.at(i)));
    std::vector<cpp_int> scaled;
    cpp_int subtotal = 0;
    for (std::size_t i = 0; i < amounts.yen.size() + amounts.values.size(); ++i) {
        const Rational a = amounts.at(i);
        scaled.push_back(cpp_int(numerator(a) * (denominator_all / denominator(a))));
        subtotal += scaled.back();
    }
    for (const cpp_int &share : divide_tax<cpp_int>(scaled, subtotal, cpp_int(tax)))
        shares.push_back(to_int64(share));
    return shares;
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

std::optional<IsoParts> parse_iso_parts(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})"
        "(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d+))?)?(Z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    IsoParts parts;
    parts.date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!parts.date.isValid())
        return std::nullopt;
    parts.time = QTime(0, 0);
    if (m.hasCaptured(4)) {
        const int ms =
            m.hasCaptured(7) ? m.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt() : 0;
        parts.time = QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                           m.hasCaptured(6) ? m.captured(6).toInt() : 0, ms);
        if (!parts.time.isValid())
            return std::nullopt;
    }
    if (!m.hasCaptured(8))
        return parts;
    const QString zone = m.captured(8);
    if (zone == QLatin1String("Z")) {
        parts.offset_seconds = 0;
        return parts;
    }
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    const QString digits = zone.mid(1).remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    parts.offset_seconds = sign * (hours * 3600 + minutes * 60);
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
    return date.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-') + QString::number(id);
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

double display_unit_price(const LineItem &item)
{
    if (!item.tax_included)
        return item.sale_price;
    return round_half_even(item.sale_price / (1 + TAX_RATE));
}

std::int64_t calc_tax(double subtotal, const TaxRounding &tax_rounding)
{
    const TaxMode mode = tax_mode_of(tax_rounding);
    if (mode == TaxMode::Standard) {
        if (!std::isfinite(subtotal))
            throw ValueError(not_a_number_message());
        const double tax = round_half_even(subtotal * TAX_RATE);
        if (std::fabs(tax) >= 9.0e18)
            throw ValueError(QStringLiteral("金額が大きすぎて計算できません。"));
        return static_cast<std::int64_t>(tax);
    }
    if (is_exact_integer(subtotal)) {
        const auto yen = static_cast<std::int64_t>(subtotal);
        const std::int64_t magnitude = yen < 0 ? -yen : yen;
        const std::int64_t down = yen / 10 - (yen % 10 < 0 ? 1 : 0);
        switch (mode) {
        case TaxMode::Round:
            return (yen < 0 ? -1 : 1) * ((magnitude + 5) / 10);
        case TaxMode::Floor:
            return down;
        default:
            return down + (yen % 10 != 0 ? 1 : 0);
        }
    }
    const Rational tax = exact_decimal(subtotal) / 10;
    switch (mode) {
    case TaxMode::Round:
        return to_int64(exact::round_half_away_of(tax));
    case TaxMode::Floor:
        return to_int64(exact::floor_of(tax));
    default:
        return to_int64(exact::ceil_of(tax));
    }
}

Totals calculate_totals(const std::vector<LineItem> &items, const TaxRounding &tax_rounding)
{
    const ExactAmounts amounts = exact_amounts(items, AmountOf::Sale);
    Totals totals;
    totals.subtotal = amounts.total_double();
    const std::int64_t tax = calc_tax(totals.subtotal, tax_rounding);
    totals.tax = static_cast<double>(tax);
    std::int64_t total = 0;
    totals.total = amounts.whole && add_within_limit(amounts.yen_sum, tax, total)
                       ? static_cast<double>(total)
                       : rational_to_double(amounts.total() + tax);
    return totals;
}

double estimate_gross_profit(const std::vector<LineItem> &items, const TaxRounding &tax_rounding)
{
    const ExactAmounts amounts = exact_amounts(items, AmountOf::Sale);
    const ExactAmounts costs = exact_amounts(items, AmountOf::Cost);
    const std::int64_t tax = calc_tax(amounts.total_double(), tax_rounding);
    std::int64_t total = 0;
    std::int64_t profit = 0;
    if (amounts.whole && costs.whole && add_within_limit(amounts.yen_sum, tax, total) &&
        add_within_limit(total, -costs.yen_sum, profit))
        return static_cast<double>(profit);
    return rational_to_double(amounts.total() + tax - costs.total());
}

std::vector<LineAllotment> allocate_line_amounts(const std::vector<LineItem> &items,
                                                 const TaxRounding &tax_rounding)
{
    const ExactAmounts amounts = exact_amounts(items, AmountOf::Sale);
    std::vector<LineAllotment> result;
    result.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        result.push_back({amounts.at(i), 0});
    if (result.empty() || amounts.is_zero())
        return result;
    const std::vector<std::int64_t> shares =
        tax_shares(amounts, calc_tax(amounts.total_double(), tax_rounding));
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i].tax_share = shares[i];
    return result;
}

std::vector<double> allocate_line_profits(const std::vector<LineItem> &items, const TaxRounding &tax_rounding)
{
    const std::vector<LineAllotment> lines = allocate_line_amounts(items, tax_rounding);
    const ExactAmounts amounts = exact_amounts(items, AmountOf::Sale);
    const ExactAmounts costs = exact_amounts(items, AmountOf::Cost);
    std::vector<double> profits;
    profits.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::int64_t with_tax = 0;
        std::int64_t profit = 0;
        if (amounts.whole && costs.whole && add_within_limit(amounts.yen[i], lines[i].tax_share, with_tax) &&
            add_within_limit(with_tax, -costs.yen[i], profit))
            profits.push_back(static_cast<double>(profit));
        else
            profits.push_back(
                rational_to_double(lines[i].amount_ex + Rational(lines[i].tax_share) - costs.at(i)));
    }
    return profits;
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
