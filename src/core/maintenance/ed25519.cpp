#include "maintenance/ed25519.h"

#include <QCryptographicHash>
#include <array>
#include <cstdint>
#include <cstring>

namespace orvane::ed25519 {

namespace {

// Verification handles only public data, so nothing here needs to run in constant time.

using u64 = std::uint64_t;
using u128 = unsigned __int128;
using Bytes32 = std::array<std::uint8_t, 32>;

constexpr u64 MASK51 = (u64(1) << 51) - 1;

// An element of GF(2^255 - 19) in five limbs of 51 bits; limbs may exceed 51 bits a little
// between operations, every operation leaves them below 2^52.
struct Fe
{
    u64 v[5];
};

Fe fe_from_int(u64 n)
{
    return Fe{{n, 0, 0, 0, 0}};
}

void fe_carry(Fe &h)
{
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 4; ++i) {
            h.v[i + 1] += h.v[i] >> 51;
            h.v[i] &= MASK51;
        }
        h.v[0] += 19 * (h.v[4] >> 51);
        h.v[4] &= MASK51;
    }
}

Fe fe_add(const Fe &a, const Fe &b)
{
    Fe h;
    for (int i = 0; i < 5; ++i)
        h.v[i] = a.v[i] + b.v[i];
    fe_carry(h);
    return h;
}

Fe fe_sub(const Fe &a, const Fe &b)
{
    // Adds 4p first so that no limb goes below zero.
    static constexpr u64 FOUR_P[5] = {4 * (MASK51 - 18), 4 * MASK51, 4 * MASK51, 4 * MASK51, 4 * MASK51};
    Fe h;
    for (int i = 0; i < 5; ++i)
        h.v[i] = a.v[i] + FOUR_P[i] - b.v[i];
    fe_carry(h);
    return h;
}

Fe fe_neg(const Fe &a)
{
    return fe_sub(fe_from_int(0), a);
}

Fe fe_mul(const Fe &a, const Fe &b)
{
    const u64 b1 = 19 * b.v[1], b2 = 19 * b.v[2], b3 = 19 * b.v[3], b4 = 19 * b.v[4];
    u128 r[5];
    r[0] =
        u128(a.v[0]) * b.v[0] + u128(a.v[1]) * b4 + u128(a.v[2]) * b3 + u128(a.v[3]) * b2 + u128(a.v[4]) * b1;
    r[1] = u128(a.v[0]) * b.v[1] + u128(a.v[1]) * b.v[0] + u128(a.v[2]) * b4 + u128(a.v[3]) * b3 +
           u128(a.v[4]) * b2;
    r[2] = u128(a.v[0]) * b.v[2] + u128(a.v[1]) * b.v[1] + u128(a.v[2]) * b.v[0] + u128(a.v[3]) * b4 +
           u128(a.v[4]) * b3;
    r[3] = u128(a.v[0]) * b.v[3] + u128(a.v[1]) * b.v[2] + u128(a.v[2]) * b.v[1] + u128(a.v[3]) * b.v[0] +
           u128(a.v[4]) * b4;
    r[4] = u128(a.v[0]) * b.v[4] + u128(a.v[1]) * b.v[3] + u128(a.v[2]) * b.v[2] + u128(a.v[3]) * b.v[1] +
           u128(a.v[4]) * b.v[0];
    for (int i = 0; i < 4; ++i) {
        r[i + 1] += r[i] >> 51;
        r[i] &= MASK51;
    }
    Fe h;
    for (int i = 0; i < 5; ++i)
        h.v[i] = u64(r[i] & MASK51);
    h.v[0] += 19 * u64(r[4] >> 51);
    fe_carry(h);
    return h;
}

Fe fe_sq(const Fe &a)
{
    return fe_mul(a, a);
}

// a^e with e given as 32 little-endian bytes.
Fe fe_pow(const Fe &a, const Bytes32 &e)
{
    Fe r = fe_from_int(1);
    for (int bit = 255; bit >= 0; --bit) {
        r = fe_sq(r);
        if ((e[bit / 8] >> (bit % 8)) & 1)
            r = fe_mul(r, a);
    }
    return r;
}

// The low 255 bits of s; bit 255 is the caller's business.
Fe fe_from_bytes(const std::uint8_t *s)
{
    u64 w[4];
    for (int i = 0; i < 4; ++i) {
        w[i] = 0;
        for (int j = 7; j >= 0; --j)
            w[i] = (w[i] << 8) | s[8 * i + j];
    }
    Fe h;
    h.v[0] = w[0] & MASK51;
    h.v[1] = ((w[0] >> 51) | (w[1] << 13)) & MASK51;
    h.v[2] = ((w[1] >> 38) | (w[2] << 26)) & MASK51;
    h.v[3] = ((w[2] >> 25) | (w[3] << 39)) & MASK51;
    h.v[4] = (w[3] >> 12) & MASK51;
    return h;
}

// The unique representative below p, little-endian.
Bytes32 fe_to_bytes(Fe h)
{
    fe_carry(h);
    // Now h < 2^255 + a little; h >= p exactly when h + 19 carries out of bit 255.
    u64 q = (h.v[0] + 19) >> 51;
    for (int i = 1; i < 5; ++i)
        q = (h.v[i] + q) >> 51;
    h.v[0] += 19 * q;
    for (int i = 0; i < 4; ++i) {
        h.v[i + 1] += h.v[i] >> 51;
        h.v[i] &= MASK51;
    }
    h.v[4] &= MASK51;

    const u64 w[4] = {h.v[0] | (h.v[1] << 51), (h.v[1] >> 13) | (h.v[2] << 38),
                      (h.v[2] >> 26) | (h.v[3] << 25), (h.v[3] >> 39) | (h.v[4] << 12)};
    Bytes32 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            out[8 * i + j] = std::uint8_t(w[i] >> (8 * j));
    return out;
}

bool fe_equal(const Fe &a, const Fe &b)
{
    return fe_to_bytes(a) == fe_to_bytes(b);
}

bool fe_is_zero(const Fe &a)
{
    return fe_to_bytes(a) == Bytes32{};
}

bool fe_is_odd(const Fe &a)
{
    return fe_to_bytes(a)[0] & 1;
}

// Exponents written out as bytes: all ones between a low and a high byte.
constexpr Bytes32 exponent(std::uint8_t low, std::uint8_t high)
{
    Bytes32 e{};
    for (auto &b : e)
        b = 0xff;
    e[0] = low;
    e[31] = high;
    return e;
}

constexpr Bytes32 P_MINUS_2 = exponent(0xeb, 0x7f);       // 2^255 - 21, for inversion
constexpr Bytes32 P_MINUS_5_DIV_8 = exponent(0xfd, 0x0f); // 2^252 - 3, for square roots
constexpr Bytes32 P_MINUS_1_DIV_4 = exponent(0xfb, 0x1f); // 2^253 - 5, gives sqrt(-1) from 2

// The group order L = 2^252 + 27742317777372353535851937790883648493, little-endian.
constexpr Bytes32 ORDER_L = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                             0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                             0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

struct Constants
{
    Fe d;      // -121665 / 121666
    Fe d2;     // 2d
    Fe sqrtm1; // a square root of -1
};

const Constants &constants()
{
    static const Constants c = [] {
        Constants k;
        k.d = fe_mul(fe_neg(fe_from_int(121665)), fe_pow(fe_from_int(121666), P_MINUS_2));
        k.d2 = fe_add(k.d, k.d);
        k.sqrtm1 = fe_pow(fe_from_int(2), P_MINUS_1_DIV_4);
        return k;
    }();
    return c;
}

// A point in extended twisted Edwards coordinates: x = X/Z, y = Y/Z, x*y = T/Z.
struct Point
{
    Fe X, Y, Z, T;
};

Point identity()
{
    return Point{fe_from_int(0), fe_from_int(1), fe_from_int(1), fe_from_int(0)};
}

// The unified addition law for a = -1; it also doubles, so one formula serves.
Point add(const Point &p, const Point &q)
{
    const Fe a = fe_mul(fe_sub(p.Y, p.X), fe_sub(q.Y, q.X));
    const Fe b = fe_mul(fe_add(p.Y, p.X), fe_add(q.Y, q.X));
    const Fe c = fe_mul(fe_mul(p.T, constants().d2), q.T);
    const Fe zz = fe_mul(p.Z, q.Z);
    const Fe d = fe_add(zz, zz);
    const Fe e = fe_sub(b, a);
    const Fe f = fe_sub(d, c);
    const Fe g = fe_add(d, c);
    const Fe h = fe_add(b, a);
    return Point{fe_mul(e, f), fe_mul(g, h), fe_mul(f, g), fe_mul(e, h)};
}

Point scalar_mul(const Bytes32 &k, const Point &p)
{
    Point r = identity();
    for (int bit = 255; bit >= 0; --bit) {
        r = add(r, r);
        if ((k[bit / 8] >> (bit % 8)) & 1)
            r = add(r, p);
    }
    return r;
}

bool same_point(const Point &p, const Point &q)
{
    return fe_equal(fe_mul(p.X, q.Z), fe_mul(q.X, p.Z)) && fe_equal(fe_mul(p.Y, q.Z), fe_mul(q.Y, p.Z));
}

// y not below p is not a canonical encoding.
bool is_canonical_y(const std::uint8_t *s)
{
    if ((s[31] & 0x7f) != 0x7f)
        return true;
    for (int i = 30; i >= 1; --i)
        if (s[i] != 0xff)
            return true;
    return s[0] < 0xed;
}

// Point decoding as RFC 8032 5.1.3 gives it, rejecting every encoding it rejects.
bool decode_point(const std::uint8_t *s, Point &out)
{
    if (!is_canonical_y(s))
        return false;
    const bool x_sign = s[31] >> 7;
    const Fe y = fe_from_bytes(s);
    const Fe one = fe_from_int(1);
    const Fe y2 = fe_sq(y);
    const Fe u = fe_sub(y2, one);
    const Fe v = fe_add(fe_mul(constants().d, y2), one);

    // x = u v^3 (u v^7)^((p-5)/8), a square root of u/v when one exists.
    const Fe v3 = fe_mul(fe_sq(v), v);
    const Fe v7 = fe_mul(fe_sq(v3), v);
    Fe x = fe_mul(fe_mul(u, v3), fe_pow(fe_mul(u, v7), P_MINUS_5_DIV_8));

    const Fe vx2 = fe_mul(v, fe_sq(x));
    if (fe_equal(vx2, u)) {
        // x is a root
    } else if (fe_equal(vx2, fe_neg(u))) {
        x = fe_mul(x, constants().sqrtm1);
    } else {
        return false; // x^2 = u/v has no solution
    }
    if (fe_is_zero(x) && x_sign)
        return false;
    if (fe_is_odd(x) != x_sign)
        x = fe_neg(x);
    out = Point{x, y, one, fe_mul(x, y)};
    return true;
}

bool below_order(const std::uint8_t *s)
{
    for (int i = 31; i >= 0; --i) {
        if (s[i] != ORDER_L[i])
            return s[i] < ORDER_L[i];
    }
    return false; // equal to L
}

// A 512-bit little-endian number modulo L, one bit at a time (the remainder stays below 2L < 2^254).
Bytes32 reduce_mod_order(const QByteArray &digest)
{
    u64 l[4], r[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        l[i] = 0;
        for (int j = 7; j >= 0; --j)
            l[i] = (l[i] << 8) | ORDER_L[8 * i + j];
    }
    const auto *d = reinterpret_cast<const std::uint8_t *>(digest.constData());
    for (int bit = 511; bit >= 0; --bit) {
        for (int i = 3; i > 0; --i)
            r[i] = (r[i] << 1) | (r[i - 1] >> 63);
        r[0] = (r[0] << 1) | ((d[bit / 8] >> (bit % 8)) & 1);
        bool ge = true;
        for (int i = 3; i >= 0; --i) {
            if (r[i] != l[i]) {
                ge = r[i] > l[i];
                break;
            }
        }
        if (ge) {
            u64 borrow = 0;
            for (int i = 0; i < 4; ++i) {
                const u128 diff = u128(r[i]) - l[i] - borrow;
                r[i] = u64(diff);
                borrow = u64(diff >> 64) & 1;
            }
        }
    }
    Bytes32 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            out[8 * i + j] = std::uint8_t(r[i] >> (8 * j));
    return out;
}

const Point &base_point()
{
    // y = 4/5 with x even.
    static const Point b = [] {
        std::uint8_t enc[32];
        std::memset(enc, 0x66, sizeof enc);
        enc[0] = 0x58;
        Point p;
        decode_point(enc, p);
        return p;
    }();
    return b;
}

} // namespace

bool verify(QByteArrayView public_key, QByteArrayView message, QByteArrayView signature)
{
    if (public_key.size() != PUBLIC_KEY_SIZE || signature.size() != SIGNATURE_SIZE)
        return false;
    const auto *a_bytes = reinterpret_cast<const std::uint8_t *>(public_key.data());
    const auto *r_bytes = reinterpret_cast<const std::uint8_t *>(signature.data());
    const auto *s_bytes = r_bytes + 32;

    Point a, r;
    if (!decode_point(a_bytes, a) || !decode_point(r_bytes, r) || !below_order(s_bytes))
        return false;

    QCryptographicHash sha(QCryptographicHash::Sha512);
    sha.addData(signature.first(32));
    sha.addData(public_key);
    sha.addData(message);
    const Bytes32 k = reduce_mod_order(sha.result());

    Bytes32 s;
    std::memcpy(s.data(), s_bytes, 32);
    const Point lhs = scalar_mul(s, base_point());
    const Point rhs = add(r, scalar_mul(k, a));
    return same_point(lhs, rhs);
}

bool decodes_as_point(QByteArrayView encoding)
{
    Point p;
    return encoding.size() == 32 && decode_point(reinterpret_cast<const std::uint8_t *>(encoding.data()), p);
}

} // namespace orvane::ed25519
