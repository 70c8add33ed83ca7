// Our Ed25519 verification against the RFC 8032 vectors and against libsodium.
#include "maintenance/ed25519.h"

#include <QRandomGenerator>
#include <QtTest/QTest>
#include <sodium.h>

using orvane::ed25519::verify;

namespace {

QByteArray random_bytes(QRandomGenerator &rng, qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (auto &c : b)
        c = char(rng.bounded(256));
    return b;
}

struct KeyPair
{
    QByteArray pk, sk;
};

KeyPair key_pair_from_seed(const QByteArray &seed)
{
    KeyPair k{QByteArray(crypto_sign_PUBLICKEYBYTES, 0), QByteArray(crypto_sign_SECRETKEYBYTES, 0)};
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(k.pk.data()),
                             reinterpret_cast<unsigned char *>(k.sk.data()),
                             reinterpret_cast<const unsigned char *>(seed.constData()));
    return k;
}

QByteArray sodium_sign(const QByteArray &message, const QByteArray &sk)
{
    QByteArray sig(crypto_sign_BYTES, 0);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()),
                         quint64(message.size()), reinterpret_cast<const unsigned char *>(sk.constData()));
    return sig;
}

bool sodium_verify(const QByteArray &pk, const QByteArray &message, const QByteArray &sig)
{
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(sig.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       quint64(message.size()),
                                       reinterpret_cast<const unsigned char *>(pk.constData())) == 0;
}

QByteArray flip_bit(QByteArray b, int bit)
{
    b[bit / 8] = char(b[bit / 8] ^ (1 << (bit % 8)));
    return b;
}

// [s]B for a scalar below the group order.
QByteArray base_mul(const QByteArray &scalar)
{
    QByteArray point(32, 0);
    if (crypto_scalarmult_ed25519_base_noclamp(reinterpret_cast<unsigned char *>(point.data()),
                                               reinterpret_cast<const unsigned char *>(scalar.constData())) !=
        0)
        return {};
    return point;
}

const QByteArray IDENTITY = QByteArray::fromHex("01" + QByteArray(62, '0'));
// y = 1 with the sign bit set: x = 0 cannot be negative.
const QByteArray NEGATIVE_ZERO_IDENTITY = QByteArray::fromHex("01" + QByteArray(60, '0') + "80");
// y = p + 1, the identity's y written at or above the field prime.
const QByteArray NON_CANONICAL_IDENTITY = QByteArray::fromHex("ee" + QByteArray(60, 'f') + "7f");
// The group order L, little-endian.
const QByteArray ORDER_L =
    QByteArray::fromHex("edd3f55c1a631258d69cf7a2def9de14" + QByteArray(30, '0') + "10");

QByteArray add_le(const QByteArray &a, const QByteArray &b)
{
    QByteArray r(32, 0);
    int carry = 0;
    for (int i = 0; i < 32; ++i) {
        const int s = quint8(a[i]) + quint8(b[i]) + carry;
        r[i] = char(s & 0xff);
        carry = s >> 8;
    }
    return r;
}

} // namespace

class TestEd25519 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(sodium_init() >= 0); }

    void rfc8032_vectors_data()
    {
        QTest::addColumn<QByteArray>("pk");
        QTest::addColumn<QByteArray>("msg");
        QTest::addColumn<QByteArray>("sig");
        QTest::newRow("test 1 (empty)")
            << QByteArray("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a") << QByteArray()
            << QByteArray("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                          "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
        QTest::newRow("test 2") << QByteArray(
                                       "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c")
                                << QByteArray("72")
                                << QByteArray(
                                       "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                                       "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
        QTest::newRow("test 3") << QByteArray(
                                       "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025")
                                << QByteArray("af82")
                                << QByteArray(
                                       "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac"
                                       "18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a");
        QTest::newRow("test SHA(abc)")
            << QByteArray("ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf")
            << QByteArray("ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                          "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f")
            << QByteArray("dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b589"
                          "09351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704");
    }

    void rfc8032_vectors()
    {
        QFETCH(QByteArray, pk);
        QFETCH(QByteArray, msg);
        QFETCH(QByteArray, sig);
        const QByteArray key = QByteArray::fromHex(pk), message = QByteArray::fromHex(msg),
                         signature = QByteArray::fromHex(sig);
        QVERIFY(verify(key, message, signature));
        QVERIFY(!verify(key, message + 'x', signature));
        QVERIFY(!verify(key, message, flip_bit(signature, 0)));   // in R
        QVERIFY(!verify(key, message, flip_bit(signature, 300))); // in S
        QVERIFY(!verify(flip_bit(key, 9), message, signature));
    }

    void wrong_lengths_are_false()
    {
        const KeyPair k = key_pair_from_seed(QByteArray(32, '\x07'));
        const QByteArray msg("message");
        const QByteArray sig = sodium_sign(msg, k.sk);
        QVERIFY(verify(k.pk, msg, sig));
        QVERIFY(!verify(k.pk.left(31), msg, sig));
        QVERIFY(!verify(k.pk + '\0', msg, sig));
        QVERIFY(!verify(k.pk, msg, sig.left(63)));
        QVERIFY(!verify(k.pk, msg, sig + '\0'));
        QVERIFY(!verify({}, msg, {}));
    }

    // Thousands of signatures made by libsodium: every genuine one verifies, and every one with a
    // single flipped bit in the key, the message or the signature gets libsodium's verdict.
    void agrees_with_libsodium()
    {
        QRandomGenerator rng(20240611);
        QList<KeyPair> keys;
        for (int i = 0; i < 40; ++i)
            keys.append(key_pair_from_seed(random_bytes(rng, 32)));
        int flipped_rejected = 0;
        for (int i = 0; i < 3000; ++i) {
            const KeyPair &k = keys[i % keys.size()];
            const QByteArray msg = random_bytes(rng, rng.bounded(300));
            const QByteArray sig = sodium_sign(msg, k.sk);
            QVERIFY2(verify(k.pk, msg, sig), qPrintable(QString::number(i)));

            QByteArray pk = k.pk, m = msg, s = sig;
            switch (rng.bounded(msg.isEmpty() ? 2 : 3)) {
            case 0:
                s = flip_bit(s, rng.bounded(512));
                break;
            case 1:
                pk = flip_bit(pk, rng.bounded(256));
                break;
            default:
                m = flip_bit(m, rng.bounded(int(m.size() * 8)));
                break;
            }
            const bool ours = verify(pk, m, s);
            QCOMPARE(ours, sodium_verify(pk, m, s));
            flipped_rejected += ours ? 0 : 1;
        }
        QCOMPARE(flipped_rejected, 3000);
    }

    // S + L is the same scalar modulo L but not the canonical one; S = L itself is refused too.
    void non_canonical_s_is_false()
    {
        QRandomGenerator rng(7);
        for (int i = 0; i < 50; ++i) {
            const KeyPair k = key_pair_from_seed(random_bytes(rng, 32));
            const QByteArray msg = random_bytes(rng, 40);
            const QByteArray sig = sodium_sign(msg, k.sk);
            const QByteArray bumped = sig.left(32) + add_le(sig.mid(32), ORDER_L);
            QVERIFY(!verify(k.pk, msg, bumped));
            QCOMPARE(sodium_verify(k.pk, msg, bumped), false);
        }
        const KeyPair k = key_pair_from_seed(QByteArray(32, '\x01'));
        const QByteArray sig = sodium_sign("m", k.sk);
        QVERIFY(!verify(k.pk, "m", sig.left(32) + ORDER_L));
        QVERIFY(!verify(k.pk, "m", sig.left(32) + QByteArray(32, '\xff')));
    }

    // Random 32-byte strings decode exactly when they are on the curve; libsodium's point
    // addition, which checks just that, is the judge.
    void decoding_agrees_with_libsodium()
    {
        QRandomGenerator rng(31337);
        const QByteArray b = base_mul(QByteArray::fromHex("01" + QByteArray(62, '0')));
        int points = 0;
        for (int i = 0; i < 2000; ++i) {
            const QByteArray enc = random_bytes(rng, 32);
            unsigned char sum[32];
            const bool on_curve =
                crypto_core_ed25519_add(sum, reinterpret_cast<const unsigned char *>(enc.constData()),
                                        reinterpret_cast<const unsigned char *>(b.constData())) == 0;
            QCOMPARE(orvane::ed25519::decodes_as_point(enc), on_curve);
            points += on_curve ? 1 : 0;
        }
        QVERIFY(points > 800 && points < 1200);
        QVERIFY(!orvane::ed25519::decodes_as_point(NEGATIVE_ZERO_IDENTITY));
        QVERIFY(!orvane::ed25519::decodes_as_point(NON_CANONICAL_IDENTITY));
        QVERIFY(orvane::ed25519::decodes_as_point(IDENTITY));
    }

    // Random 32-byte strings: about half are not the y of a point (x^2 not a square), a few are
    // not below the prime. Whatever they are, our verdict is libsodium's.
    void undecodable_public_keys_agree_with_libsodium()
    {
        QRandomGenerator rng(99);
        const KeyPair real = key_pair_from_seed(QByteArray(32, '\x02'));
        const QByteArray msg("payload");
        const QByteArray sig = sodium_sign(msg, real.sk);
        int not_points = 0;
        for (int i = 0; i < 500; ++i) {
            const QByteArray pk = random_bytes(rng, 32);
            if (!crypto_core_ed25519_is_valid_point(reinterpret_cast<const unsigned char *>(pk.constData())))
                ++not_points;
            QCOMPARE(verify(pk, msg, sig), sodium_verify(pk, msg, sig));
        }
        QVERIFY(not_points > 100);
    }

    // With the identity as key, [k]A vanishes and any (R = [S]B, S) would pass; so the key is a sharp
    // probe of decoding: the identity itself passes (no small-order check is asked of us), while the
    // two encodings of it that decoding must refuse do not. The same holds for R with S = 0.
    void refused_encodings_of_the_identity()
    {
        QByteArray scalar(32, 0);
        scalar[0] = 5;
        scalar[9] = 0x33;
        const QByteArray r = base_mul(scalar);
        QVERIFY(!r.isEmpty());
        const QByteArray sig = r + scalar;
        QVERIFY(verify(IDENTITY, "any message", sig));
        QVERIFY(!verify(NEGATIVE_ZERO_IDENTITY, "any message", sig));
        QVERIFY(!verify(NON_CANONICAL_IDENTITY, "any message", sig));

        const QByteArray zero(32, 0);
        QVERIFY(verify(IDENTITY, "m", IDENTITY + zero));
        QVERIFY(!verify(IDENTITY, "m", NEGATIVE_ZERO_IDENTITY + zero));
        QVERIFY(!verify(IDENTITY, "m", NON_CANONICAL_IDENTITY + zero));
        QVERIFY(!verify(IDENTITY, "m", IDENTITY + ORDER_L)); // S = L is 0 modulo L, but not below L
    }

    // Every y from p to 2^255 - 1 is refused, with either sign bit.
    void y_not_below_the_prime_is_false()
    {
        const QByteArray msg("m");
        const QByteArray sig = sodium_sign(msg, key_pair_from_seed(QByteArray(32, '\x03')).sk);
        for (int low = 0xed; low <= 0xff; ++low) {
            QByteArray pk(32, '\xff');
            pk[0] = char(low);
            pk[31] = '\x7f';
            QVERIFY(!verify(pk, msg, sig));
            pk[31] = '\xff';
            QVERIFY(!verify(pk, msg, sig));
        }
    }
};

QTEST_GUILESS_MAIN(TestEd25519)
#include "tst_ed25519.moc"
