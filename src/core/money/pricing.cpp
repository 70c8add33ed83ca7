// Sale price from cost, margin and rounding rule, and the labels of the rounding modes.
#include "money/money.h"
#include "money/rational_ops.h"

namespace orvane {

using exact::cpp_int;

const QMap<QString, QString> &tax_rounding_labels()
{
    static const QMap<QString, QString> labels{
        {QStringLiteral("round"), QStringLiteral("四捨五入")},
        {QStringLiteral("floor"), QStringLiteral("切り捨て")},
        {QStringLiteral("ceil"), QStringLiteral("切り上げ")},
    };
    return labels;
}

const QMap<QString, QString> &round_mode_labels()
{
    static const QMap<QString, QString> labels{
        {QStringLiteral("up"), QStringLiteral("切り上げ")},
        {QStringLiteral("down"), QStringLiteral("切り捨て")},
        {QStringLiteral("none"), QStringLiteral("丸めなし")},
    };
    return labels;
}

double calc_sale_price(double unit_price, double margin_rate, std::int64_t round_unit,
                       const QString &round_mode)
{
    // The amount is formed from the decimal values the user typed, not from their binary
    // approximations: 100 × 1.1 in doubles is 110.00000000000001, which "up" would lift to 120.
    const Rational amount = exact_decimal(unit_price) * (Rational(100) + exact_decimal(margin_rate)) / 100;

    const bool up = round_mode == QLatin1String("up");
    const bool down = round_mode == QLatin1String("down");
    if ((up || down) && round_unit > 1) {
        const Rational units = amount / round_unit;
        const cpp_int whole = up ? exact::ceil_of(units) : exact::floor_of(units);
        return rational_to_double(Rational(whole * round_unit));
    }
    const cpp_int cents = exact::round_half_even_of(amount * 100);
    return rational_to_double(Rational(cents, 100));
}

} // namespace orvane
