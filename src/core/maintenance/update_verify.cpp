#include "maintenance/update_verify.h"

#include "errors.h"
#include "maintenance/ed25519.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>

namespace orvane {

namespace {

const QString KIND_NETWORK = QStringLiteral("network");
const QString KIND_VERIFY = QStringLiteral("verify");
const QString KIND_MISMATCH = QStringLiteral("mismatch");
const QString KIND_CANCELLED = QStringLiteral("cancelled");

// A transport or file failure inside a transfer; the caller words it for its own step.
struct TransferFailure
{
    QString reason;
};

std::optional<QByteArray> decode_base64url(QByteArray text)
{
    if (!text.contains('=')) {
        switch (text.size() % 4) {
        case 1:
            return std::nullopt;
        case 2:
            text += "==";
            break;
        case 3:
            text += '=';
            break;
        default:
            break;
        }
    }
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding |
                                                           QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

// A JSON value as it is written in the manifest, for messages.
QString value_text(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isUndefined())
        return QStringLiteral("(なし)");
    const QByteArray json = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// An integer of JSON, not a true/false value and not a number written with a fraction or exponent.
std::optional<qint64> json_integer(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const QVariant var = v.toVariant();
    if (var.typeId() != QMetaType::LongLong && var.typeId() != QMetaType::Int)
        return std::nullopt;
    return var.toLongLong();
}

std::optional<QJsonObject> parse_json_object(const QByteArray &bytes, QString &reason)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError) {
        reason = QStringLiteral("JSON として読めません（%1）").arg(err.errorString());
        return std::nullopt;
    }
    if (!doc.isObject()) {
        reason = QStringLiteral("JSON のオブジェクトではありません");
        return std::nullopt;
    }
    return doc.object();
}

UpdateError verify_error(const QString &message)
{
    return UpdateError(KIND_VERIFY, message);
}

bool constant_time_equal(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QString status_text(const QNetworkReply &reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString phrase = reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    return phrase.isEmpty() ? QString::number(status) : QStringLiteral("%1 %2").arg(status).arg(phrase);
}

// Why a response with this status cannot be used, or nothing for a success status.
std::optional<QString> status_problem(const QNetworkReply &reply, const QUrl &requested)
{
    const QVariant code = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!code.isValid())
        return std::nullopt;
    const int status = code.toInt();
    if (status >= 300 && status < 400) {
        QUrl target = reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (target.isEmpty())
            target = QUrl::fromEncoded(reply.rawHeader("Location"));
        return QStringLiteral("転送は受け付けません: ") + requested.resolved(target).toString();
    }
    if (status < 200 || status >= 300)
        return QStringLiteral("サーバーがエラーを返しました（HTTP %1）").arg(status_text(reply));
    return std::nullopt;
}

// One GET that never follows a redirect. drain is called whenever a success response has data to
// read and may throw to end the transfer; check_stop, when given, is polled while waiting and may
// throw as well. timeout is the longest silence, total_limit the longest transfer.
// Transport failures are thrown as TransferFailure, whatever drain or check_stop throws as it is.
void http_get(const QString &address, const QString &user_agent, std::chrono::milliseconds timeout,
              std::chrono::milliseconds total_limit, qint64 read_buffer,
              const std::function<void(QNetworkReply &)> &drain, const std::function<void()> &check_stop)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw TransferFailure{QStringLiteral("アドレスが正しくありません: ") + address};

    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", user_agent.toUtf8());
    request.setRawHeader("Cache-Control", "no-cache");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(int(timeout.count()));

    std::unique_ptr<QNetworkReply> reply(nam.get(request));
    // Keep the unread part small: the drain reads block by block, so neither an oversized manifest
    // nor a large installer ever sits in memory as a whole.
    reply->setReadBufferSize(read_buffer);

    QEventLoop loop;
    std::exception_ptr failure;
    auto fail = [&](std::exception_ptr e) {
        if (!failure)
            failure = e;
        if (!reply->isFinished())
            reply->abort();
        loop.quit();
    };
    auto on_data = [&] {
        if (failure)
            return;
        try {
            if (const auto problem = status_problem(*reply, url))
                throw TransferFailure{*problem};
            drain(*reply);
        } catch (...) {
            fail(std::current_exception());
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, on_data);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Qt's transfer timeout restarts with every byte; this one does not.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        fail(std::make_exception_ptr(TransferFailure{
            QStringLiteral("%1 秒を過ぎても受信が終わりませんでした").arg(seconds_text(total_limit))}));
    });
    deadline.start(total_limit);
    QTimer stop_poll;
    if (check_stop) {
        stop_poll.setInterval(100);
        QObject::connect(&stop_poll, &QTimer::timeout, &loop, [&] {
            try {
                check_stop();
            } catch (...) {
                fail(std::current_exception());
            }
        });
        stop_poll.start();
    }
    if (!reply->isFinished())
        loop.exec();
    stop_poll.stop();
    deadline.stop();

    if (failure)
        std::rethrow_exception(failure);
    if (const auto problem = status_problem(*reply, url))
        throw TransferFailure{*problem};
    if (reply->error() != QNetworkReply::NoError) {
        if (reply->error() == QNetworkReply::OperationCanceledError)
            throw TransferFailure{
                QStringLiteral("%1 秒以内に応答がありませんでした").arg(seconds_text(timeout))};
        throw TransferFailure{reply->errorString()};
    }
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        throw TransferFailure{QStringLiteral("サーバーの応答がありません")};
    on_data(); // whatever arrived together with the end of the response
    if (failure)
        std::rethrow_exception(failure);
}

// Removes the partial download unless the transfer got to its end.
class PartFileGuard
{
public:
    explicit PartFileGuard(QString path)
        : m_path(std::move(path))
    {}
    ~PartFileGuard()
    {
        if (!m_released)
            QFile::remove(m_path);
    }
    void release() { m_released = true; }

private:
    QString m_path;
    bool m_released = false;
};

bool is_plain_file_name(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char(':')) && !name.contains(QChar(0));
}

} // namespace

QString update_user_agent()
{
    return QStringLiteral("VelorandeApp/") + config::APP_VERSION;
}

std::chrono::milliseconds download_time_limit(qint64 size)
{
    return DOWNLOAD_BASE_LIMIT +
           std::chrono::milliseconds(std::max<qint64>(size, 0) * 1000 / DOWNLOAD_MIN_BYTES_PER_SECOND);
}

QByteArray fetch_manifest(const QString &url, const QString &user_agent, std::chrono::milliseconds timeout,
                          std::chrono::milliseconds total_limit, const StopRequested &should_stop)
{
    QByteArray body;
    std::function<void()> check_stop;
    if (should_stop) {
        check_stop = [&should_stop] {
            if (should_stop())
                throw UpdateError(KIND_CANCELLED, QStringLiteral("アップデート確認を中止しました"));
        };
    }
    try {
        http_get(
            url, user_agent, timeout, total_limit, MANIFEST_MAX_BYTES + 1,
            [&body](QNetworkReply &reply) {
                while (reply.bytesAvailable() > 0) {
                    const QByteArray chunk = reply.read(MANIFEST_MAX_BYTES + 1 - body.size());
                    if (chunk.isEmpty())
                        break;
                    body += chunk;
                    if (body.size() > MANIFEST_MAX_BYTES)
                        throw verify_error(QStringLiteral("更新情報が大きすぎます"));
                }
            },
            check_stop);
    } catch (const TransferFailure &f) {
        throw UpdateError(KIND_NETWORK, QStringLiteral("更新情報を取得できませんでした: ") + f.reason);
    }
    return body;
}

std::optional<UpdateInfo> verify_manifest(const QByteArray &raw, const QString &app_id,
                                          const QStringList &public_keys, const QString &releases_url,
                                          const QString &installer_name, const QString &current_version,
                                          const QString &signature_domain)
{
    if (raw.size() > MANIFEST_MAX_BYTES)
        throw verify_error(QStringLiteral("更新情報が大きすぎます"));

    // 1. The envelope: {"token": "<payload>.<signature>"}.
    const QString format_error = QStringLiteral("更新情報の形式が正しくありません: ");
    QString reason;
    const auto envelope = parse_json_object(raw, reason);
    if (!envelope)
        throw verify_error(format_error + reason);
    const QJsonValue token_value = envelope->value(QLatin1String("token"));
    if (!token_value.isString())
        throw verify_error(format_error + QStringLiteral("token がありません"));
    const QByteArray token = token_value.toString().toUtf8();
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 2)
        throw verify_error(format_error + QStringLiteral("token が「ペイロード.署名」の形ではありません"));
    const QByteArray &payload_text = parts[0];
    const auto signature = decode_base64url(parts[1]);
    if (!signature)
        throw verify_error(format_error + QStringLiteral("署名を base64url として読めません"));

    // 2. and 3. The signature over prefix, application id, line feed and the payload as written.
    if (signature->size() != ed25519::SIGNATURE_SIZE)
        throw verify_error(QStringLiteral("更新情報の署名の長さが正しくありません"));
    const QByteArray message = signature_domain.toUtf8() + app_id.toUtf8() + '\n' + payload_text;
    bool signed_by_us = false;
    for (const QString &key_text : public_keys) {
        const auto key = decode_base64url(key_text.toUtf8());
        if (key && ed25519::verify(*key, message, *signature)) {
            signed_by_us = true;
            break;
        }
    }
    if (!signed_by_us)
        throw verify_error(
            QStringLiteral("更新情報の署名を確認できませんでした（改ざんの可能性があります）"));

    // 4. The payload.
    const QString content_error = QStringLiteral("更新情報の中身が正しくありません: ");
    const auto payload_json = decode_base64url(payload_text);
    if (!payload_json)
        throw verify_error(content_error + QStringLiteral("base64url として読めません"));
    const auto payload = parse_json_object(*payload_json, reason);
    if (!payload)
        throw verify_error(content_error + reason);
    for (const char *key : {"app", "version", "url", "sha256", "size"}) {
        if (!payload->contains(QLatin1String(key)))
            throw verify_error(content_error + QStringLiteral("「%1」がありません").arg(QLatin1String(key)));
    }
    const QJsonValue app = payload->value(QLatin1String("app"));
    const QJsonValue version = payload->value(QLatin1String("version"));
    const QJsonValue url = payload->value(QLatin1String("url"));
    const QJsonValue sha256 = payload->value(QLatin1String("sha256"));
    const QJsonValue size = payload->value(QLatin1String("size"));

    // 5. to 10. Every value within its rule.
    if (!app.isString() || app.toString() != app_id)
        throw verify_error(QStringLiteral("別の製品の更新情報です: ") + value_text(app));

    // Anchored to the whole text: a plain "$" would also accept a trailing line feed.
    static const QRegularExpression version_rule(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(\\.[0-9]+){0,3}(-[A-Za-z0-9]+)?")));
    if (!version.isString() || !version_rule.match(version.toString()).hasMatch())
        throw verify_error(QStringLiteral("版数が正しくありません: ") + value_text(version));

    static const QRegularExpression sha256_rule(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    if (!sha256.isString() || !sha256_rule.match(sha256.toString()).hasMatch())
        throw verify_error(QStringLiteral("SHA-256 が正しくありません"));

    const auto size_value = json_integer(size);
    if (!size_value || *size_value < 1 || *size_value > INSTALLER_MAX_BYTES)
        throw verify_error(QStringLiteral("サイズが正しくありません: ") + value_text(size));

    const QString unexpected_url = QStringLiteral("ダウンロード先が想定外です: ") + value_text(url);
    const QString offered = version.toString();
    if (!url.isString() || url.toString() != expected_url(releases_url, installer_name, offered))
        throw verify_error(unexpected_url);
    const QUrl parsed(url.toString(), QUrl::StrictMode);
    const QString update_host = QUrl(releases_url).host();
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("https") || update_host.isEmpty() ||
        parsed.host() != update_host || parsed.port() != -1 || !parsed.userName().isEmpty() ||
        !parsed.password().isEmpty() || parsed.hasQuery() || parsed.hasFragment())
        throw verify_error(unexpected_url);

    // 11.
    if (!is_newer_version(offered, current_version))
        return std::nullopt;
    UpdateInfo info;
    info.version = offered;
    info.url = url.toString();
    info.sha256 = sha256.toString();
    info.size = *size_value;
    info.file_name = installer_file_name(installer_name, offered);
    return info;
}

QString installer_file_name(const QString &installer_name, const QString &version)
{
    QString name = installer_name;
    return name.replace(QLatin1String("{version}"), version);
}

QString expected_url(const QString &releases_url, const QString &installer_name, const QString &version)
{
    // Unreserved characters of RFC 3986 stay, every other UTF-8 byte becomes %XX in upper case.
    const QByteArray encoded = installer_file_name(installer_name, version).toUtf8().toPercentEncoding();
    return releases_url + QString::fromLatin1(encoded);
}

QList<quint64> parse_version(const QString &text)
{
    // A plain number and a flag rather than std::optional: g++ 12 at -O3 takes the optional's value
    // for uninitialised once it is inlined into QList::append.
    QList<quint64> numbers;
    quint64 current = 0;
    bool in_number = false;
    constexpr quint64 MAX = std::numeric_limits<quint64>::max();
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            const quint64 digit = quint64(c.unicode() - '0');
            // A run too long for 64 bits counts as the largest number.
            current = (current > (MAX - digit) / 10) ? MAX : current * 10 + digit;
            in_number = true;
        } else if (in_number) {
            numbers.append(current);
            current = 0;
            in_number = false;
        }
    }
    if (in_number)
        numbers.append(current);
    return numbers;
}

bool is_newer_version(const QString &offered, const QString &current)
{
    const QList<quint64> a = parse_version(offered);
    const QList<quint64> b = parse_version(current);
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

QString updates_dir(const QString &app_id)
{
    QString base = config::paths().local_app_data;
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir::cleanPath(QDir(base).filePath(QStringLiteral("Kestova/updates/") + app_id));
}

namespace {

// file_matches that asks should_stop before each block; a stop throws "cancelled".
bool file_matches_unless_stopped(const QString &path, qint64 size, const QString &sha256,
                                 const StopRequested &should_stop)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != size)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 total = 0;
    while (!file.atEnd()) {
        if (should_stop && should_stop())
            throw UpdateError(KIND_CANCELLED, QStringLiteral("照合を中止しました"));
        const QByteArray block = file.read(DOWNLOAD_BLOCK_BYTES);
        if (block.isEmpty())
            return false; // a read error
        total += block.size();
        if (total > size)
            return false;
        hash.addData(block);
    }
    if (total != size)
        return false;
    return constant_time_equal(hash.result().toHex(), sha256.toLatin1());
}

} // namespace

bool file_matches(const QString &path, qint64 size, const QString &sha256)
{
    return file_matches_unless_stopped(path, size, sha256, {});
}

QString download_installer(const UpdateInfo &info, const QString &folder, const QString &user_agent,
                           const DownloadProgress &progress, const StopRequested &should_stop,
                           std::chrono::milliseconds timeout, const QString &allowed_base,
                           std::chrono::milliseconds total_limit)
{
    // The address and name come from a verified manifest; refuse anything else all the same, since
    // the name becomes a path and the address is where the program to be run comes from.
    if (!is_plain_file_name(info.file_name) || allowed_base.isEmpty() ||
        info.url != allowed_base + QString::fromLatin1(info.file_name.toUtf8().toPercentEncoding()))
        throw verify_error(QStringLiteral("ダウンロード先が想定外です: ") + info.url);

    // 1. and 2.
    const QString download_error = QStringLiteral("ダウンロードできませんでした: ");
    if (!QDir().mkpath(folder))
        throw UpdateError(KIND_NETWORK,
                          download_error + QStringLiteral("フォルダーを作成できません: ") + folder);
    const QDir dir(folder);
    const QString target = dir.filePath(info.file_name);
    if (QFileInfo::exists(target) && file_matches_unless_stopped(target, info.size, info.sha256, should_stop))
        return target;

    // 3. Old installers and abandoned downloads go; only the verified one may stay.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) ||
            name.endsWith(QLatin1String(".part"), Qt::CaseInsensitive))
            QFile::remove(entry.absoluteFilePath());
    }

    // 4. to 7.
    const QString part_path = target + QStringLiteral(".part");
    PartFileGuard guard(part_path);
    try {
        QFile part(part_path);
        if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw TransferFailure{part.errorString()};
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 received = 0;
        auto check_stop = [&should_stop] {
            if (should_stop && should_stop())
                throw UpdateError(KIND_CANCELLED, QStringLiteral("ダウンロードを中止しました"));
        };
        const auto total =
            total_limit > std::chrono::milliseconds::zero() ? total_limit : download_time_limit(info.size);
        http_get(
            info.url, user_agent, timeout, total, 4 * DOWNLOAD_BLOCK_BYTES,
            [&](QNetworkReply &reply) {
                while (reply.bytesAvailable() > 0) {
                    check_stop();
                    const QByteArray block = reply.read(DOWNLOAD_BLOCK_BYTES);
                    if (block.isEmpty())
                        break;
                    received += block.size();
                    if (received > info.size)
                        throw UpdateError(
                            KIND_MISMATCH,
                            QStringLiteral("ダウンロードしたファイルが、署名されたサイズより大きいです"));
                    hash.addData(block);
                    if (part.write(block) != block.size())
                        throw TransferFailure{part.errorString()};
                    if (progress)
                        progress(received, info.size);
                }
            },
            check_stop);
        if (!part.flush())
            throw TransferFailure{part.errorString()};
        part.close();
        if (received != info.size || !constant_time_equal(hash.result().toHex(), info.sha256.toLatin1()))
            throw UpdateError(KIND_MISMATCH,
                              QStringLiteral("ダウンロードしたファイルが、署名された内容と一致しません"));

        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(part_path.toStdU16String()),
                                std::filesystem::path(target.toStdU16String()), ec);
        if (ec)
            throw TransferFailure{QString::fromLocal8Bit(ec.message())};
    } catch (const TransferFailure &f) {
        throw UpdateError(KIND_NETWORK, download_error + f.reason);
    }
    guard.release();
    return target;
}

void verify_saved_installer(const QString &path, const UpdateInfo &info, const StopRequested &should_stop)
{
    if (!file_matches_unless_stopped(path, info.size, info.sha256, should_stop)) {
        QFile::remove(path);
        throw UpdateError(KIND_MISMATCH, QStringLiteral("保存したファイルが、署名された内容と一致しません"));
    }
}

void launch_installer(const QString &path, const UpdateInfo &info, const InstallerOpener &open)
{
    verify_saved_installer(path, info);
    open_installer(path, open);
}

void open_installer(const QString &path, const InstallerOpener &open)
{
    // The desktop's default action for the file, with no command line and no shell in between.
    const bool opened = open ? open(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!opened)
        throw UpdateError(QStringLiteral("launch"),
                          QStringLiteral("既定の方法でファイルを開けませんでした: ") + path);
}

QString seconds_text(std::chrono::milliseconds ms)
{
    // Whole seconds, rounded, and never "0" for a limit that is not zero.
    const qint64 seconds = (ms.count() + 500) / 1000;
    return QString::number(ms.count() > 0 ? std::max<qint64>(1, seconds) : 0);
}

} // namespace orvane
