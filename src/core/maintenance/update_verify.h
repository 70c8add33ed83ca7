// The signed update: fetching and verifying the manifest, downloading the installer and checking it
// against the signed size and SHA-256 digest before it is started. Failures are UpdateError with
// kind "network", "verify", "mismatch", "cancelled" or "launch".
#pragma once

#include "config/config.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

namespace orvane {

inline constexpr qint64 MANIFEST_MAX_BYTES = 16384;
inline constexpr qint64 INSTALLER_MAX_BYTES = 1073741824; // 1 GiB
inline constexpr qint64 DOWNLOAD_BLOCK_BYTES = 262144;

// The silence limits count only the time without data; a server that sends a byte now and then
// would keep a request alive for hours, so every request has a total limit as well.
inline constexpr std::chrono::milliseconds MANIFEST_TOTAL_LIMIT = std::chrono::seconds(20);
// A download may last two minutes plus its size at 32 KiB/s (a slow mobile line): 100 MB about
// 53 minutes, the largest installer about 9 hours.
inline constexpr qint64 DOWNLOAD_MIN_BYTES_PER_SECOND = 32768;
inline constexpr std::chrono::milliseconds DOWNLOAD_BASE_LIMIT = std::chrono::minutes(2);
std::chrono::milliseconds download_time_limit(qint64 size);
// A limit as the messages give it: whole seconds ("123", never "123.051").
QString seconds_text(std::chrono::milliseconds ms);

// What a verified manifest offers.
struct UpdateInfo
{
    QString version;
    QString url;
    QString sha256; // 64 lower-case hexadecimal characters
    qint64 size = 0;
    QString file_name;
};

// "VelorandeApp/" and the version of this build; sent with every request.
QString update_user_agent();

using DownloadProgress = std::function<void(qint64 received, qint64 total)>;
// Polled while a request waits; true ends the request as "cancelled".
using StopRequested = std::function<bool()>;

// One GET of the manifest, at most MANIFEST_MAX_BYTES + 1 bytes read. A transport error, an error
// status, a redirect (never followed), an invalid address, timeout without data or total_limit in
// all is a "network" error; a larger file a "verify" error; a stop "cancelled".
QByteArray fetch_manifest(const QString &url, const QString &user_agent,
                          std::chrono::milliseconds timeout = std::chrono::seconds(8),
                          std::chrono::milliseconds total_limit = MANIFEST_TOTAL_LIMIT,
                          const StopRequested &should_stop = {});

// Checks format, signature (either key) and every value of the manifest. Returns the update when the
// offered version is newer than current_version, nothing when it is not; a "verify" error otherwise.
// public_keys are unpadded base64url texts of 32-byte Ed25519 keys; the signed message is the
// domain prefix, app_id, a line feed and the payload as written in the token.
std::optional<UpdateInfo> verify_manifest(const QByteArray &raw, const QString &app_id,
                                          const QStringList &public_keys, const QString &releases_url,
                                          const QString &installer_name, const QString &current_version,
                                          const QString &signature_domain = config::UPDATE_SIGNATURE_DOMAIN);

// The installer name for version ("{version}" replaced) as it is percent-encoded in its address.
QString installer_file_name(const QString &installer_name, const QString &version);

// releases_url followed by the percent-encoded installer file name: the only acceptable address.
QString expected_url(const QString &releases_url, const QString &installer_name, const QString &version);

// Every run of decimal digits, in order ("3.3.19-beta" gives 3, 3, 19).
QList<quint64> parse_version(const QString &text);

// True when offered is strictly newer than current; a shorter version is older on an equal prefix.
bool is_newer_version(const QString &offered, const QString &current);

// "Kestova/updates/<app_id>" under LOCALAPPDATA (the home folder when that is unknown).
QString updates_dir(const QString &app_id);

// True when the file has exactly the signed size and SHA-256 digest; an unreadable file does not match.
bool file_matches(const QString &path, qint64 size, const QString &sha256);

// Downloads info.url into folder and returns the path of the verified installer (an installer that
// is already there and matches is returned without a download). The url must be allowed_base
// followed by the encoded file name; the product passes the configured releases folder. timeout
// counts time without data, total_limit the whole transfer (zero: download_time_limit(info.size)).
QString download_installer(const UpdateInfo &info, const QString &folder, const QString &user_agent,
                           const DownloadProgress &progress, const StopRequested &should_stop,
                           std::chrono::milliseconds timeout = std::chrono::seconds(30),
                           const QString &allowed_base = config::UPDATE_RELEASES_URL,
                           std::chrono::milliseconds total_limit = std::chrono::milliseconds::zero());

// Opens a file with the operating system's default action, without a shell; false when it could not.
using InstallerOpener = std::function<bool(const QString &path)>;

// Checks the saved installer again, since it could have been replaced since it was saved, and deletes
// it on a mismatch ("mismatch"). Reads the whole file: for the worker thread. A stop ends it as
// "cancelled" and leaves the file.
void verify_saved_installer(const QString &path, const UpdateInfo &info,
                            const StopRequested &should_stop = {});

// Opens the file with the opener, by default the desktop's default action ("launch" on failure).
void open_installer(const QString &path, const InstallerOpener &open = {});

// verify_saved_installer, then open_installer.
void launch_installer(const QString &path, const UpdateInfo &info, const InstallerOpener &open = {});

} // namespace orvane

Q_DECLARE_METATYPE(orvane::UpdateInfo)
