// Integer rounding of exact rationals, shared by the money rules (not part of their interface).
#pragma once

#include "money/money.h"

namespace orvane::exact {

using boost::multiprecision::cpp_int;

// Toward minus infinity.
inline cpp_int floor_of(const Rational &value)
{
    const cpp_int n = numerator(value);
    const cpp_int d = denominator(value); // always positive
    cpp_int q = n / d;                    // truncates toward zero
    if (n % d != 0 && n < 0)
        --q;
    return q;
}

// Toward plus infinity.
inline cpp_int ceil_of(const Rational &value)
{
    return -floor_of(-value);
}

// Nearest integer, ties to the even neighbour.
inline cpp_int round_half_even_of(const Rational &value)
{
    const cpp_int down = floor_of(value);
    const Rational rest = value - Rational(down);
    const Rational half(1, 2);
    if (rest < half)
        return down;
    if (rest > half)
        return down + 1;
    return (down % 2 == 0) ? down : down + 1;
}

// Nearest integer, ties away from zero.
inline cpp_int round_half_away_of(const Rational &value)
{
    const Rational half(1, 2);
    return value < 0 ? -floor_of(-value + half) : floor_of(value + half);
}

} // namespace orvane::exact
