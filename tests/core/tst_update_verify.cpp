// The signed update: manifest rules, fetching, downloading and launching the installer. Transfers go
// to a server the test runs on 127.0.0.1; manifests are signed with a key pair made here.
#include "errors.h"
#include "maintenance/ed25519.h"
#include "maintenance/update_verify.h"
#include "testutil.h"
#include "update_fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QtTest/QTest>

using namespace orvane;
using orvane::test::base64url;
using orvane::test::LocalHttpServer;
using orvane::test::ManifestSigner;

namespace {

const QString RELEASES = QStringLiteral("https://updates.example.jp/velorande/releases/");
const QString SHA = QString(64, QLatin1Char('a'));

QJsonObject payload(const QString &version = QStringLiteral("1.1.30"))
{
    return QJsonObject{
        {QStringLiteral("app"), QStringLiteral("velorande")},
        {QStringLiteral("version"), version},
        {QStringLiteral("url"), expected_url(RELEASES, config::UPDATE_INSTALLER_NAME, version)},
        {QStringLiteral("sha256"), SHA},
        {QStringLiteral("size"), 123456},
        {QStringLiteral("issued"), QStringLiteral("2024-06-01T10:00:00")}};
}

QJsonObject with(QJsonObject o, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        o.remove(key);
    else
        o[key] = value;
    return o;
}

QString sha256_hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QByteArray installer_bytes(qsizetype n)
{
    QByteArray b(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        b[i] = char((i * 131 + 7) % 251);
    return b;
}

void write_file(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QStringList part_files(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestUpdateVerify : public QObject
{
    Q_OBJECT

    orvane::test::Sandbox m_sandbox;
    ManifestSigner m_first, m_second, m_stranger;
    QStringList m_keys;

    std::optional<UpdateInfo> verify(const QByteArray &raw, const QString &releases = RELEASES)
    {
        return verify_manifest(raw, config::UPDATE_APP_ID, m_keys, releases, config::UPDATE_INSTALLER_NAME,
                               QStringLiteral("1.1.29"));
    }

    // A download of body, announced by the server at the address of version 1.1.30.
    struct Download
    {
        LocalHttpServer server;
        UpdateInfo info;
        QString folder;
        QString base;
    };
    void prepare(Download &d, const QByteArray &body, const QByteArray &signed_content)
    {
        d.base = d.server.url(QStringLiteral("/velorande/releases/"));
        d.info.version = QStringLiteral("1.1.30");
        d.info.file_name = installer_file_name(config::UPDATE_INSTALLER_NAME, d.info.version);
        d.info.url = expected_url(d.base, config::UPDATE_INSTALLER_NAME, d.info.version);
        d.info.size = signed_content.size();
        d.info.sha256 = sha256_hex(signed_content);
        d.folder = m_sandbox.path(QStringLiteral("dl-%1").arg(++m_download_count));
        d.server.route_body("/velorande/releases/" + d.info.file_name.toUtf8(), body);
    }
    int m_download_count = 0;

    QString run(Download &d, const StopRequested &stop = {}, QList<qint64> *seen = nullptr)
    {
        return download_installer(
            d.info, d.folder, update_user_agent(),
            [seen](qint64 received, qint64) {
                if (seen)
                    seen->append(received);
            },
            stop, std::chrono::seconds(30), d.base);
    }

private Q_SLOTS:
    void initTestCase() { m_keys = {m_first.public_key(), m_second.public_key()}; }

    void build_settings_are_usable()
    {
        QCOMPARE(config::UPDATE_SIGNATURE_DOMAIN.size(), 18);
        QVERIFY(config::UPDATE_SIGNATURE_DOMAIN.endsWith(QLatin1Char(':')));
        QCOMPARE(config::UPDATE_PUBLIC_KEYS.size(), 2);
        for (const QString &key : config::UPDATE_PUBLIC_KEYS) {
            QCOMPARE(key.size(), 43);
            const auto bytes = QByteArray::fromBase64Encoding(key.toLatin1() + '=',
                                                              QByteArray::Base64UrlEncoding |
                                                                  QByteArray::AbortOnBase64DecodingErrors);
            QVERIFY(bytes);
            QVERIFY(ed25519::decodes_as_point(*bytes));
        }
        QVERIFY(config::UPDATE_RELEASES_URL.startsWith(QLatin1String("https://")));
        QCOMPARE(update_user_agent(), QStringLiteral("VelorandeApp/1.1.29"));
    }

    void accepted_manifests_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("version"); // empty: no update
        QTest::newRow("first key") << m_first.manifest(payload()) << QStringLiteral("1.1.30");
        QTest::newRow("second key") << m_second.manifest(payload()) << QStringLiteral("1.1.30");
        QTest::newRow("four groups") << m_first.manifest(payload(QStringLiteral("1.1.29.1")))
                                     << QStringLiteral("1.1.29.1");
        QTest::newRow("suffix") << m_first.manifest(payload(QStringLiteral("2.0-beta")))
                                << QStringLiteral("2.0-beta");
        QTest::newRow("same version") << m_first.manifest(payload(QStringLiteral("1.1.29"))) << QString();
        QTest::newRow("older") << m_first.manifest(payload(QStringLiteral("1.1.3"))) << QString();
        QTest::newRow("1.1.29.0 is newer")
            << m_first.manifest(payload(QStringLiteral("1.1.29.0"))) << QStringLiteral("1.1.29.0");
        QTest::newRow("largest size") << m_first.manifest(with(payload(), QStringLiteral("size"), 1073741824))
                                      << QStringLiteral("1.1.30");
        QTest::newRow("unpadded signature ok, padding tolerated")
            << ManifestSigner::manifest_from_token(QJsonDocument::fromJson(m_first.manifest(payload()))
                                                       .object()[QStringLiteral("token")]
                                                       .toString()
                                                       .toLatin1() +
                                                   "==")
            << QStringLiteral("1.1.30");
    }

    void accepted_manifests()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, version);
        const auto info = verify(raw);
        QCOMPARE(info.has_value(), !version.isEmpty());
        if (!info)
            return;
        QCOMPARE(info->version, version);
        QCOMPARE(info->url,
                 RELEASES + QStringLiteral("VelorandeApp_Setup_") + version + QStringLiteral(".exe"));
        QCOMPARE(info->sha256, SHA);
        QCOMPARE(info->file_name, QStringLiteral("VelorandeApp_Setup_") + version + QStringLiteral(".exe"));
    }

    void rejected_manifests_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("message"); // exact, or a prefix when it ends in ": "
        QTest::addColumn<QString>("releases");

        const QString format = QStringLiteral("更新情報の形式が正しくありません: ");
        const QString content = QStringLiteral("更新情報の中身が正しくありません: ");
        const QString bad_signature =
            QStringLiteral("更新情報の署名を確認できませんでした（改ざんの可能性があります）");
        const QString size = QStringLiteral("サイズが正しくありません: ");
        const QString url = QStringLiteral("ダウンロード先が想定外です: ");
        const QByteArray good_text = base64url(QJsonDocument(payload()).toJson(QJsonDocument::Compact));
        const QByteArray good_sig = base64url(m_first.sign_payload(good_text));
        auto token = [](const QByteArray &t) { return ManifestSigner::manifest_from_token(t); };
        auto row = [&](const char *name, const QByteArray &raw, const QString &message,
                       const QString &releases = RELEASES) {
            QTest::newRow(name) << raw << message << releases;
        };

        QByteArray big = m_first.manifest(payload());
        big.insert(1, QByteArray(16385 - big.size(), ' '));
        QCOMPARE(big.size(), 16385);
        row("16,385 bytes", big, QStringLiteral("更新情報が大きすぎます"));
        row("not JSON", "{token", format);
        row("not an object", "[]", format);
        row("no token", "{}", format);
        row("token not text", R"({"token": 5})", format);
        row("two full stops", token(good_text + '.' + good_sig + ".x"), format);
        row("no full stop", token(good_text), format);
        row("signature not base64url", token(good_text + ".***"), format);
        row("signature of 63 bytes",
            token(good_text + '.' + base64url(m_first.sign_payload(good_text).left(63))),
            QStringLiteral("更新情報の署名の長さが正しくありません"));
        row("unknown key", m_stranger.manifest(payload()), bad_signature);
        row("payload changed after signing",
            token(base64url(QJsonDocument(payload(QStringLiteral("9.9"))).toJson(QJsonDocument::Compact)) +
                  '.' + good_sig),
            bad_signature);
        // The signature step comes first: neither the other app's payload nor its garbage is read.
        row("signed for another app id",
            m_first.manifest(with(payload(), QStringLiteral("app"), QStringLiteral("other")),
                             QStringLiteral("other")),
            bad_signature);
        row("signed for another app id, unreadable payload",
            token("!!!." + base64url(m_first.sign_payload("!!!", QStringLiteral("other")))), bad_signature);
        row("another domain prefix",
            m_first.manifest(payload(), config::UPDATE_APP_ID, QStringLiteral("velorande-backup-1:")),
            bad_signature);
        row("payload not base64url", token("!!!." + base64url(m_first.sign_payload("!!!"))), content);
        row("payload not JSON",
            token(base64url("nope") + '.' + base64url(m_first.sign_payload(base64url("nope")))), content);
        row("size missing", m_first.manifest(with(payload(), QStringLiteral("size"), QJsonValue::Undefined)),
            content);
        row("payload of another app",
            m_first.manifest(with(payload(), QStringLiteral("app"), QStringLiteral("other"))),
            QStringLiteral("別の製品の更新情報です: other"));
        row("version with a v",
            m_first.manifest(with(payload(), QStringLiteral("version"), QStringLiteral("v1.2"))),
            QStringLiteral("版数が正しくありません: v1.2"));
        row("five groups",
            m_first.manifest(with(payload(), QStringLiteral("version"), QStringLiteral("1.2.3.4.5"))),
            QStringLiteral("版数が正しくありません: 1.2.3.4.5"));
        row("version a number", m_first.manifest(with(payload(), QStringLiteral("version"), 2)),
            QStringLiteral("版数が正しくありません: 2"));
        // A trailing line feed must not slip through the rules, even with an address made to match.
        const QString fed = QStringLiteral("1.1.30\n");
        row("version with a line feed",
            m_first.manifest(with(with(payload(), QStringLiteral("version"), fed), QStringLiteral("url"),
                                  expected_url(RELEASES, config::UPDATE_INSTALLER_NAME, fed))),
            QStringLiteral("版数が正しくありません: ") + fed);
        row("sha256 with a line feed",
            m_first.manifest(with(payload(), QStringLiteral("sha256"), SHA + QLatin1Char('\n'))),
            QStringLiteral("SHA-256 が正しくありません"));
        row("sha256 upper case",
            m_first.manifest(with(payload(), QStringLiteral("sha256"), QString(64, QLatin1Char('A')))),
            QStringLiteral("SHA-256 が正しくありません"));
        row("sha256 of 63",
            m_first.manifest(with(payload(), QStringLiteral("sha256"), QString(63, QLatin1Char('a')))),
            QStringLiteral("SHA-256 が正しくありません"));
        row("size true", m_first.manifest(with(payload(), QStringLiteral("size"), true)),
            size + QStringLiteral("true"));
        row("size 0", m_first.manifest(with(payload(), QStringLiteral("size"), 0)),
            size + QStringLiteral("0"));
        row("size 1 GiB + 1", m_first.manifest(with(payload(), QStringLiteral("size"), 1073741825)),
            size + QStringLiteral("1073741825"));
        row("size 1.5", m_first.manifest(with(payload(), QStringLiteral("size"), 1.5)),
            size + QStringLiteral("1.5"));
        row("size as text", m_first.manifest(with(payload(), QStringLiteral("size"), QStringLiteral("100"))),
            size + QStringLiteral("100"));

        const QString good_url = payload()[QStringLiteral("url")].toString();
        const QString other_host =
            QStringLiteral("https://evil.example.jp/velorande/releases/VelorandeApp_Setup_1.1.30.exe");
        const QString with_port = QStringLiteral(
            "https://updates.example.jp:8443/velorande/releases/VelorandeApp_Setup_1.1.30.exe");
        row("url with a query",
            m_first.manifest(with(payload(), QStringLiteral("url"), good_url + QStringLiteral("?x=1"))),
            url + good_url + QStringLiteral("?x=1"));
        row("url with a port", m_first.manifest(with(payload(), QStringLiteral("url"), with_port)),
            url + with_port);
        row("url on another host", m_first.manifest(with(payload(), QStringLiteral("url"), other_host)),
            url + other_host);
        row("url of another version",
            m_first.manifest(with(payload(), QStringLiteral("url"),
                                  RELEASES + QStringLiteral("VelorandeApp_Setup_1.1.31.exe"))),
            url + RELEASES + QStringLiteral("VelorandeApp_Setup_1.1.31.exe"));

        // The address equals the expected one, but the releases folder itself is not a plain https one.
        for (const QString &releases :
             {QStringLiteral("http://updates.example.jp/velorande/releases/"),
              QStringLiteral("https://updates.example.jp:8443/velorande/releases/"),
              QStringLiteral("https://me@updates.example.jp/velorande/releases/")}) {
            const QString address =
                expected_url(releases, config::UPDATE_INSTALLER_NAME, QStringLiteral("1.1.30"));
            QTest::addRow("releases %s", qPrintable(releases))
                << m_first.manifest(with(payload(), QStringLiteral("url"), address)) << url + address
                << releases;
        }
    }

    void rejected_manifests()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, message);
        QFETCH(QString, releases);
        try {
            verify(raw, releases);
            QFAIL("accepted");
        } catch (const UpdateError &e) {
            QCOMPARE(e.kind(), QStringLiteral("verify"));
            if (message.endsWith(QLatin1String(": ")))
                QVERIFY2(e.message().startsWith(message) && e.message().size() > message.size(),
                         qPrintable(e.message()));
            else
                QCOMPARE(e.message(), message);
        }
    }

    void expected_url_encoding_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain") << config::UPDATE_INSTALLER_NAME << QStringLiteral("1.1.30")
                               << QStringLiteral("https://h/r/VelorandeApp_Setup_1.1.30.exe");
        QTest::newRow("unreserved kept") << QStringLiteral("a-b_c~d.{version}") << QStringLiteral("2.0-beta")
                                         << QStringLiteral("https://h/r/a-b_c~d.2.0-beta");
        QTest::newRow("others encoded, upper-case hex")
            << QStringLiteral("セットアップ {version}+/?.exe") << QStringLiteral("1")
            << QStringLiteral(
                   "https://h/r/%E3%82%BB%E3%83%83%E3%83%88%E3%82%A2%E3%83%83%E3%83%97%201%2B%2F%3F.exe");
    }

    void expected_url_encoding()
    {
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(QString, url);
        QCOMPARE(expected_url(QStringLiteral("https://h/r/"), name, version), url);
    }

    void version_order_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::newRow("equal") << "1.1.29"
                               << "1.1.29" << false;
        QTest::newRow("fourth group") << "1.1.29.1"
                                      << "1.1.29" << true;
        QTest::newRow("numeric, not text") << "1.1.3"
                                           << "1.1.29" << false;
        QTest::newRow("1.10 after 1.9") << "1.10"
                                        << "1.9" << true;
        QTest::newRow("shorter is older") << "1.2"
                                          << "1.2.0" << false;
        QTest::newRow("longer is newer") << "1.2.0"
                                         << "1.2" << true;
        QTest::newRow("suffix ignored") << "1.1.29-beta"
                                        << "1.1.29" << false;
        QTest::newRow("huge group") << "1.99999999999999999999999"
                                    << "1.5" << true;
    }

    void version_order()
    {
        QFETCH(QString, offered);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(is_newer_version(offered, current), newer);
    }

    void parse_version_takes_every_digit_run()
    {
        QCOMPARE(parse_version(QStringLiteral("3.3.19-beta")), (QList<quint64>{3, 3, 19}));
        QCOMPARE(parse_version(QStringLiteral("2.0-rc10")), (QList<quint64>{2, 0, 10}));
        QCOMPARE(parse_version(QString()), QList<quint64>{});
    }

    // (A name ending in "_data" would be taken for a data table and never run.)
    void updates_dir_is_in_the_local_app_data_folder()
    {
        QCOMPARE(updates_dir(QStringLiteral("velorande")),
                 m_sandbox.path(QStringLiteral("local/Kestova/updates/velorande")));
        config::Environment env;
        env.packaged = true;
        env.base_dir = m_sandbox.path(QStringLiteral("exe"));
        config::initialize(env); // no LOCALAPPDATA: the home folder
        QCOMPARE(updates_dir(QStringLiteral("velorande")),
                 QDir::homePath() + QStringLiteral("/Kestova/updates/velorande"));
        QCOMPARE(QDir::homePath(), m_sandbox.path(QStringLiteral("home")));
        env.local_app_data = m_sandbox.path(QStringLiteral("local"));
        env.app_data = m_sandbox.path(QStringLiteral("roaming"));
        config::initialize(env);
    }

    void fetch_manifest_sends_headers_and_reads_body()
    {
        LocalHttpServer server;
        const QByteArray body = m_first.manifest(payload());
        server.route_body("/velorande/update.json", body);
        QCOMPARE(fetch_manifest(server.url(QStringLiteral("/velorande/update.json")), update_user_agent()),
                 body);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests()[0].headers.value("user-agent"), QByteArray("VelorandeApp/1.1.29"));
        QCOMPARE(server.requests()[0].headers.value("cache-control"), QByteArray("no-cache"));

        QByteArray exact(16384, ' ');
        server.route_body("/exact", exact);
        QCOMPARE(fetch_manifest(server.url(QStringLiteral("/exact")), update_user_agent()).size(), 16384);
    }

    void fetch_manifest_failures_data()
    {
        QTest::addColumn<QByteArray>("route"); // what the server does at /m
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("contains");
        QTest::newRow("16,385 bytes") << QByteArray("big") << "verify"
                                      << "更新情報が大きすぎます";
        QTest::newRow("a megabyte") << QByteArray("huge") << "verify"
                                    << "更新情報が大きすぎます";
        QTest::newRow("redirect refused") << QByteArray("redirect") << "network"
                                          << "転送は受け付けません: ";
        QTest::newRow("error status") << QByteArray("404") << "network"
                                      << "404";
        QTest::newRow("server error") << QByteArray("500") << "network"
                                      << "500";
        QTest::newRow("timeout") << QByteArray("hold") << "network"
                                 << "秒以内に応答がありませんでした";
        // Never silent for long, never done: only the total limit ends it.
        QTest::newRow("trickle past the total limit") << QByteArray("trickle") << "network"
                                                      << "1.5 秒を過ぎても受信が終わりませんでした";
        QTest::newRow("nobody listening") << QByteArray("closed") << "network"
                                          << "更新情報を取得できませんでした: ";
        QTest::newRow("not an address") << QByteArray("invalid") << "network"
                                        << "アドレスが正しくありません";
    }

    void fetch_manifest_failures()
    {
        QFETCH(QByteArray, route);
        QFETCH(QString, kind);
        QFETCH(QString, contains);
        LocalHttpServer server;
        QString address = server.url(QStringLiteral("/m"));
        const QString elsewhere = server.url(QStringLiteral("/elsewhere"));
        if (route == "big")
            server.route_body("/m", QByteArray(16385, ' '));
        else if (route == "huge")
            server.route_body("/m", QByteArray(1 << 20, ' '));
        else if (route == "redirect")
            server.route_redirect("/m", elsewhere);
        else if (route == "404")
            ; // unknown path
        else if (route == "500")
            server.route("/m", {500, "Internal Server Error", {}, "oops", false});
        else if (route == "hold")
            server.route("/m", {200, "OK", {}, "{}", true});
        else if (route == "trickle")
            server.route("/m", {200, "OK", {}, QByteArray(16384, ' '), false, 100});
        else if (route == "closed") {
            QTcpServer probe; // a port that was free a moment ago and is closed now
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            address = QStringLiteral("http://127.0.0.1:%1/m").arg(probe.serverPort());
            probe.close();
        } else if (route == "invalid")
            address = QStringLiteral("ftp://127.0.0.1/m");
        try {
            fetch_manifest(address, update_user_agent(), std::chrono::milliseconds(500),
                           std::chrono::milliseconds(1500));
            QFAIL("fetched");
        } catch (const UpdateError &e) {
            QCOMPARE(e.kind(), kind);
            QVERIFY2(e.message().contains(contains), qPrintable(e.message()));
            if (kind == QLatin1String("network"))
                QVERIFY(e.message().startsWith(QStringLiteral("更新情報を取得できませんでした: ")));
            if (route == "redirect") {
                QVERIFY2(e.message().contains(elsewhere), qPrintable(e.message()));
                QCOMPARE(server.requests_for("/elsewhere"), 0);
            }
            if (route == "trickle") {
                QVERIFY(server.trickled_bytes() > 0);
                QVERIFY(server.trickled_bytes() < 16384);
                QTRY_VERIFY(server.trickle_abandoned()); // the client hung up
            }
        }
    }

    // What ends a check when the program closes.
    void fetch_manifest_stops_when_asked()
    {
        LocalHttpServer server;
        server.route("/m", {200, "OK", {}, QByteArray(16384, ' '), false, 100});
        try {
            fetch_manifest(server.url(QStringLiteral("/m")), update_user_agent(), std::chrono::seconds(8),
                           MANIFEST_TOTAL_LIMIT, [&server] { return server.trickled_bytes() >= 3; });
            QFAIL("fetched");
        } catch (const UpdateError &e) {
            QCOMPARE(e.kind(), QStringLiteral("cancelled"));
            QCOMPARE(e.message(), QStringLiteral("アップデート確認を中止しました"));
        }
        QTRY_VERIFY(server.trickle_abandoned());
    }

    void download_has_a_total_limit()
    {
        Download d;
        const QByteArray content = installer_bytes(1000);
        prepare(d, content, content);
        d.server.route("/velorande/releases/" + d.info.file_name.toUtf8(),
                       {200, "OK", {}, content, false, 50});
        try {
            download_installer(d.info, d.folder, update_user_agent(), {}, {}, std::chrono::seconds(30),
                               d.base, std::chrono::milliseconds(1000));
            QFAIL("downloaded");
        } catch (const UpdateError &e) {
            QCOMPARE(e.kind(), QStringLiteral("network"));
            QCOMPARE(e.message(),
                     QStringLiteral("ダウンロードできませんでした: 1 秒を過ぎても受信が終わりませんでした"));
        }
        QVERIFY(d.server.trickled_bytes() < content.size());
        QTRY_VERIFY(d.server.trickle_abandoned());
        QCOMPARE(part_files(d.folder), QStringList{});
        QVERIFY(!QFile::exists(QDir(d.folder).filePath(d.info.file_name)));

        // Without a limit of its own, a download gets two minutes and its size at 32 KiB/s.
        QCOMPARE(download_time_limit(1).count(), 120000);
        QCOMPARE(download_time_limit(INSTALLER_MAX_BYTES).count(), 120000 + 32768000);
    }

    void download_verifies_and_renames()
    {
        Download d;
        const QByteArray content = installer_bytes(3 * DOWNLOAD_BLOCK_BYTES + 1000);
        prepare(d, content, content);
        QDir().mkpath(d.folder);
        write_file(QDir(d.folder).filePath(QStringLiteral("VelorandeApp_Setup_1.1.28.exe")), "old");
        write_file(QDir(d.folder).filePath(QStringLiteral("left.PART")), "stale");
        write_file(QDir(d.folder).filePath(QStringLiteral("notes.txt")), "kept");
        QList<qint64> seen;
        const QString path = run(d, {}, &seen);
        QCOMPARE(path, QDir(d.folder).filePath(d.info.file_name));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
        QStringList left = QDir(d.folder).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        QCOMPARE(left, (QStringList{d.info.file_name, QStringLiteral("notes.txt")}));
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), content.size());
        for (qsizetype i = 1; i < seen.size(); ++i)
            QVERIFY(seen[i] - seen[i - 1] <= DOWNLOAD_BLOCK_BYTES);
        const auto &request = d.server.requests().constLast();
        QCOMPARE(request.headers.value("user-agent"), QByteArray("VelorandeApp/1.1.29"));
        QCOMPARE(request.headers.value("cache-control"), QByteArray("no-cache"));

        // The verified installer is reused; a changed one is downloaded again.
        QCOMPARE(run(d), path);
        QCOMPARE(d.server.requests().size(), 1);
        write_file(path, installer_bytes(content.size() - 1) + 'x');
        QCOMPARE(run(d), path);
        QCOMPARE(d.server.requests().size(), 2);
        QVERIFY(file_matches(path, d.info.size, d.info.sha256));
    }

    void download_larger_than_signed_stops_data()
    {
        QTest::addColumn<qsizetype>("extra");
        QTest::newRow("one byte more") << qsizetype(1);
        QTest::newRow("eight megabytes more") << qsizetype(8 << 20);
    }

    void download_larger_than_signed_stops()
    {
        QFETCH(qsizetype, extra);
        Download d;
        const QByteArray content = installer_bytes(DOWNLOAD_BLOCK_BYTES + 10);
        prepare(d, content + QByteArray(extra, 'z'), content);
        QList<qint64> seen;
        try {
            run(d, {}, &seen);
            QFAIL("accepted");
        } catch (const UpdateError &e) {
            QCOMPARE(e.kind(), QStringLiteral("mismatch"));
            QCOMPARE(e.message(),
                     QStringLiteral("ダウンロードしたファイルが、署名されたサイズより大きいです"));
        }
        for (qint64 n : seen)
            QVERIFY(n <= d.info.size);
        QCOMPARE(part_files(d.folder), QStringList{});
        QVERIFY(!QFile::exists(QDir(d.folder).filePath(d.info.file_name)));
    }

    void download_failures_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message"); // prefix when it ends in ": "
        QTest::newRow("wrong digest") << QByteArray("digest") << "mismatch"
                                      << "ダウンロードしたファイルが、署名された内容と一致しません";
        QTest::newRow("shorter") << QByteArray("short") << "mismatch"
                                 << "ダウンロードしたファイルが、署名された内容と一致しません";
        QTest::newRow("not found") << QByteArray("404") << "network"
                                   << "ダウンロードできませんでした: ";
        QTest::newRow("redirect") << QByteArray("redirect") << "network"
                                  << "ダウンロードできませんでした: 転送は受け付けません: ";
        QTest::newRow("address outside the releases") << QByteArray("elsewhere") << "verify"
                                                      << "ダウンロード先が想定外です: ";
        QTest::newRow("name with a folder") << QByteArray("path") << "verify"
                                            << "ダウンロード先が想定外です: ";
    }

    void download_failures()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Download d;
        const QByteArray content = installer_bytes(DOWNLOAD_BLOCK_BYTES * 2);
        QByteArray body = content;
        if (mode == "digest")
            body[100] = char(body[100] ^ 1);
        if (mode == "short")
            body.chop(1);
        prepare(d, body, content);
        if (mode == "404")
            d.server.route("/velorande/releases/" + d.info.file_name.toUtf8(),
                           {404, "Not Found", {}, {}, false});
        if (mode == "redirect")
            d.server.route_redirect("/velorande/releases/" + d.info.file_name.toUtf8(),
                                    d.server.url(QStringLiteral("/x.exe")));
        if (mode == "elsewhere")
            d.info.url = d.server.url(QStringLiteral("/other/") + d.info.file_name);
        if (mode == "path") {
            d.info.file_name = QStringLiteral("../escape.exe");
            d.info.url = d.base + QStringLiteral("..%2Fescape.exe");
        }
        try {
            run(d);
            QFAIL("accepted");
        } catch (const UpdateError &e) {
            QCOMPARE(e.kind(), kind);
            if (message.endsWith(QLatin1String(": ")))
                QVERIFY2(e.message().startsWith(message) && e.message().size() > message.size(),
                         qPrintable(e.message()));
            else
                QCOMPARE(e.message(), message);
        }
        QCOMPARE(part_files(d.folder), QStringList{});
        QVERIFY(!QFile::exists(QDir(d.folder).filePath(d.info.file_name)));
        if (mode == "elsewhere" || mode == "path")
            QCOMPARE(d.server.requests().size(), 0);
        if (mode == "redirect")
            QCOMPARE(d.server.requests_for("/x.exe"), 0);
    }

    void cancelled_download_stops_before_the_next_block()
    {
        Download d;
        const QByteArray content = installer_bytes(DOWNLOAD_BLOCK_BYTES * 8);
        prepare(d, content, content);
        bool cancelled = false;
        QList<qint64> seen;
        try {
            download_installer(
                d.info, d.folder, update_user_agent(),
                [&](qint64 received, qint64) {
                    seen.append(received);
                    cancelled = true;
                },
                [&] { return cancelled; }, std::chrono::seconds(30), d.base);
            QFAIL("not cancelled");
        } catch (const UpdateError &e) {
            QCOMPARE(e.kind(), QStringLiteral("cancelled"));
            QCOMPARE(e.message(), QStringLiteral("ダウンロードを中止しました"));
        }
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen[0] <= DOWNLOAD_BLOCK_BYTES);
        QCOMPARE(part_files(d.folder), QStringList{});
        QVERIFY(!QFile::exists(QDir(d.folder).filePath(d.info.file_name)));
    }

    void cancel_while_the_server_is_silent()
    {
        Download d;
        const QByteArray content = installer_bytes(1000);
        prepare(d, content, content);
        d.server.route("/velorande/releases/" + d.info.file_name.toUtf8(), {200, "OK", {}, content, true});
        QElapsedTimer since;
        since.start();
        try {
            run(d, [&] { return since.elapsed() > 300; });
            QFAIL("not cancelled");
        } catch (const UpdateError &e) {
            QCOMPARE(e.kind(), QStringLiteral("cancelled"));
        }
        QCOMPARE(part_files(d.folder), QStringList{});
    }

    void launch_checks_the_file_again()
    {
        const QByteArray content = installer_bytes(5000);
        UpdateInfo info;
        info.size = content.size();
        info.sha256 = sha256_hex(content);
        const QString path = m_sandbox.path(QStringLiteral("launch.exe"));
        write_file(path, content);

        QStringList opened;
        auto opener = [&opened](const QString &p) {
            opened.append(p);
            return true;
        };
        launch_installer(path, info, opener);
        QCOMPARE(opened, QStringList{path});

        // Stopped while it reads (the program closes): neither a mismatch nor a deleted file.
        try {
            verify_saved_installer(path, info, [] { return true; });
            QFAIL("not stopped");
        } catch (const UpdateError &e) {
            QCOMPARE(e.kind(), QStringLiteral("cancelled"));
        }
        QVERIFY(QFile::exists(path));

        try {
            launch_installer(path, info, [](const QString &) { return false; });
            QFAIL("launched");
        } catch (const UpdateError &e) {
            QCOMPARE(e.kind(), QStringLiteral("launch"));
            QVERIFY(QFile::exists(path));
        }

        QByteArray changed = content;
        changed[4999] = 'x';
        write_file(path, changed);
        try {
            launch_installer(path, info, opener);
            QFAIL("launched a changed file");
        } catch (const UpdateError &e) {
            QCOMPARE(e.kind(), QStringLiteral("mismatch"));
            QCOMPARE(e.message(), QStringLiteral("保存したファイルが、署名された内容と一致しません"));
        }
        QVERIFY(!QFile::exists(path));
        QCOMPARE(opened.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestUpdateVerify)
#include "tst_update_verify.moc"
