// The update manifest: verify_manifest takes any bytes and either returns or throws a "verify"
// UpdateError; what it accepts keeps every rule.
//
// The first byte picks the form of the rest: 0 the manifest file as it is, checked against the
// build's keys (the envelope and signature steps); 1 a payload JSON and 2 a token payload text,
// both signed here with a key of this target so that the payload rules are reached; 3 a key, a
// signature and a message for the Ed25519 check itself.
#include "fuzz_common.h"
#include "maintenance/ed25519.h"
#include "maintenance/update_verify.h"
#include "errors.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <sodium.h>

using namespace orvane;

namespace {

const QString RELEASES = QStringLiteral("https://download.kestova.jp/velorande/releases/");
const QString APP = QStringLiteral("velorande");
const QString INSTALLER = QStringLiteral("VelorandeApp_Setup_{version}.exe");

unsigned char g_pk[crypto_sign_PUBLICKEYBYTES];
unsigned char g_sk[crypto_sign_SECRETKEYBYTES];

QByteArray base64url(const QByteArray &b)
{
    return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray signed_manifest(const QByteArray &payload_text)
{
    const QByteArray message = config::UPDATE_SIGNATURE_DOMAIN.toUtf8() + APP.toUtf8() + '\n' + payload_text;
    QByteArray sig(crypto_sign_BYTES, 0);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(message.constData()),
                         quint64(message.size()), g_sk);
    const QByteArray token = payload_text + '.' + base64url(sig);
    return QJsonDocument(QJsonObject{{QStringLiteral("token"), QString::fromLatin1(token)}})
        .toJson(QJsonDocument::Compact);
}

void check(const QByteArray &raw, const QStringList &keys)
{
    try {
        const std::optional<UpdateInfo> info =
            verify_manifest(raw, APP, keys, RELEASES, INSTALLER, QStringLiteral("1.1.29"));
        if (info) {
            static const QRegularExpression hex(
                QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
            FUZZ_EXPECT(hex.match(info->sha256).hasMatch());
            FUZZ_EXPECT(info->size >= 1 && info->size <= INSTALLER_MAX_BYTES);
            FUZZ_EXPECT(info->url == expected_url(RELEASES, INSTALLER, info->version));
            FUZZ_EXPECT(is_newer_version(info->version, QStringLiteral("1.1.29")));
            FUZZ_EXPECT(!info->file_name.contains(u'/') && !info->file_name.contains(u'\\'));
        }
    } catch (const UpdateError &e) {
        FUZZ_EXPECT(e.kind() == QStringLiteral("verify"));
        FUZZ_EXPECT(!e.message().isEmpty());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (sodium_init() < 0)
        std::abort();
    unsigned char seed[crypto_sign_SEEDBYTES] = {7};
    crypto_sign_seed_keypair(g_pk, g_sk, seed);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest = fuzz::bytes(data + 1, size - 1);
    const QStringList ours = {
        QString::fromLatin1(base64url(QByteArray(reinterpret_cast<const char *>(g_pk), sizeof g_pk)))};
    switch (data[0] % 4) {
    case 0:
        check(rest, config::UPDATE_PUBLIC_KEYS);
        break;
    case 1:
        check(signed_manifest(base64url(rest)), ours);
        break;
    case 2:
        check(signed_manifest(rest), ours);
        break;
    case 3:
        if (rest.size() >= 96)
            (void)ed25519::verify(rest.left(32), rest.mid(96), rest.mid(32, 64));
        (void)is_newer_version(QString::fromUtf8(rest), QStringLiteral("1.1.29"));
        (void)parse_version(QString::fromUtf8(rest));
        break;
    }
    return 0;
}
