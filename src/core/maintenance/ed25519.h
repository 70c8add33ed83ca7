// Ed25519 signature verification (RFC 8032), carried by the application itself so that the update
// check depends on no cryptography library. Only verification: signing is the maker's tool's business.
#pragma once

#include <QByteArrayView>

namespace orvane::ed25519 {

inline constexpr qsizetype PUBLIC_KEY_SIZE = 32;
inline constexpr qsizetype SIGNATURE_SIZE = 64;

// True when signature is a valid Ed25519 signature of message under public_key. A key or
// signature of the wrong length, a key or R that is not a canonical curve point, or S not below
// the group order give false; this never throws.
bool verify(QByteArrayView public_key, QByteArrayView message, QByteArrayView signature);

// True when encoding is 32 bytes that decode as a curve point (canonical y, x^2 a square, no
// negative zero); what verify asks of a public key and of R.
bool decodes_as_point(QByteArrayView encoding);

} // namespace orvane::ed25519
