// Build constants and the data locations of the application.
// Paths are resolved once, before anything else at start, from the environment.
#pragma once

#include <QString>
#include <QStringList>

namespace orvane::config {

inline const QString APP_NAME = QStringLiteral("Orvane");
extern const QString APP_VERSION;         // "1.1.29"
extern const QString UPDATE_HOST;         // host of the maker's web server
extern const QString UPDATE_MANIFEST_URL; // https://HOST/velorande/update.json
inline const QString UPDATE_APP_ID = QStringLiteral("velorande");
extern const QString UPDATE_RELEASES_URL; // https://HOST/velorande/releases/
inline const QString UPDATE_INSTALLER_NAME = QStringLiteral("VelorandeApp_Setup_{version}.exe");
extern const QStringList UPDATE_PUBLIC_KEYS;  // two base64url Ed25519 keys, 43 characters each
extern const QString UPDATE_SIGNATURE_DOMAIN; // prefix signed in front of every manifest payload
extern const QString SUPPORT_EMAIL;
// Host of the National Tax Agency's public lookup of qualified-invoice issuers (登録番号).
inline const QString NTA_INVOICE_HOST = QStringLiteral("www.invoice-kohyo.nta.go.jp");
inline constexpr int RIGHT_PANE_MIN_WIDTH = 380;
inline constexpr int RIGHT_PANE_DEFAULT_WIDTH = 440;

// Every location of the application's files.
struct Paths
{
    bool packaged = false;
    QString base_dir;
    QString data_dir;
    QString db_path;
    QString assets_dir;
    QString backup_dir;
    QString last_version_marker;
    QString last_daily_backup_marker;
    QString resources_dir;
    QString icon_path;
    QString zipcode_db_path;
    QString local_app_data; // LOCALAPPDATA or its stand-in on this platform
    QString app_data;       // APPDATA or its stand-in on this platform
};

// What the locations are derived from; normally read from the environment.
struct Environment
{
    bool packaged = false;
    QString base_dir;       // packaged: the executable's folder; development: the project folder
    QString resources_dir;  // empty: derived from base_dir
    QString local_app_data; // empty: falls back to base_dir for the data folders
    QString app_data;
};

// The environment of this process (LOCALAPPDATA/APPDATA when set, otherwise the XDG folders).
Environment environment_from_process();

// Derives the paths from an environment without touching the disk.
Paths resolve_paths(const Environment &env);

// Resolves the paths, runs the folder migrations and creates the folders, and makes them the
// process's locations. Called once at start; tests call it with their own temporary folders.
const Paths &initialize(const Environment &env);

// The locations; the first call without initialize() loads them from the process environment.
const Paths &paths();

// Short accessors.
inline const QString &data_dir()
{
    return paths().data_dir;
}
inline const QString &db_path()
{
    return paths().db_path;
}
inline const QString &assets_dir()
{
    return paths().assets_dir;
}
inline const QString &backup_dir()
{
    return paths().backup_dir;
}

} // namespace orvane::config
