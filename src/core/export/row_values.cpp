// The amounts and rates of the accounting files' rows, and the number cells built from them.
#include "export/row_values.h"

#include "export/csv_exporter.h"
#include "money/money.h"
#include "tax/tax_rates.h"

#include <QDate>
#include <QLocale>
#include <cmath>

namespace orvane {

namespace {

// Doubles up to 2^53 hold every whole number exactly.
constexpr double EXACT_INTEGER_LIMIT = 9007199254740992.0;

// Floor division that also holds for negative amounts (refunds, discounts).
std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

QString number_text(std::int64_t value)
{
    return QString::number(value);
}

bool is_small_whole(double value)
{
    return std::isfinite(value) && std::floor(value) == value && std::fabs(value) < EXACT_INTEGER_LIMIT;
}

std::int64_t whole_yen(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<std::int64_t>(round_half_even(value));
}

// amount × rate / (100 + rate) to the nearest yen, a half (impossible at 10 %, whose divisor is 11)
// going to the even neighbour.
std::int64_t tax_within(std::int64_t amount, int percent)
{
    const std::int64_t divisor = 100 + percent;
    const std::int64_t product = amount * percent;
    const std::int64_t q = floor_div(product, divisor);
    const std::int64_t r = product - q * divisor;
    if (2 * r != divisor)
        return 2 * r > divisor ? q + 1 : q;
    return q % 2 == 0 ? q : q + 1;
}

bool is_reduced_sale(const SalesLine &s)
{
    return s.tax_class == TaxClass::Reduced;
}

bool is_reduced_purchase(const Purchase &p)
{
    return tax_class_of_rate(p.tax_rate, QDate::fromString(p.purchase_date.left(10), Qt::ISODate)) ==
           TaxClass::Reduced;
}

int purchase_percent(const Purchase &p)
{
    return static_cast<int>(std::lround(p.tax_rate * 100));
}

QString sales_date_of(const SalesLine &s)
{
    return s.issued_at.value_or(QString());
}

// --- Number cells --------------------------------------------------------------------------------

QString whole_yen_cell(double value)
{
    return number_text(whole_yen(value));
}

QString simple_number_cell(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return {};
    if (*value == 0)
        return QStringLiteral("0");
    if (is_small_whole(*value))
        return number_text(static_cast<std::int64_t>(*value));
    return QString::number(*value, 'f', QLocale::FloatingPointShortest);
}

double sales_amount(const SalesLine &line)
{
    return line.sale_price * static_cast<double>(line.quantity);
}

double purchase_amount(const Purchase &purchase)
{
    return std::isfinite(purchase.total_price) ? purchase.total_price : 0.0;
}

} // namespace orvane
