#include "config.h"

#include "config/build_settings.h"
#include "maintenance/data_swap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcessEnvironment>
#include <optional>

namespace orvane::config {

const QString APP_VERSION = QStringLiteral(ORVANE_BUILD_VERSION);
const QString UPDATE_HOST = QStringLiteral(ORVANE_BUILD_UPDATE_HOST);
const QString UPDATE_MANIFEST_URL =
    UPDATE_HOST.isEmpty() ? QString() : QStringLiteral("https://%1/velorande/update.json").arg(UPDATE_HOST);
const QString UPDATE_RELEASES_URL =
    UPDATE_HOST.isEmpty() ? QString() : QStringLiteral("https://%1/velorande/releases/").arg(UPDATE_HOST);
const QStringList UPDATE_PUBLIC_KEYS = {QStringLiteral(ORVANE_BUILD_UPDATE_PUBLIC_KEY_1),
                                        QStringLiteral(ORVANE_BUILD_UPDATE_PUBLIC_KEY_2)};
const QString UPDATE_SIGNATURE_DOMAIN = QStringLiteral(ORVANE_BUILD_UPDATE_SIGNATURE_DOMAIN);
const QString SUPPORT_EMAIL = QStringLiteral(ORVANE_BUILD_SUPPORT_EMAIL);

namespace {

QMutex s_mutex;
std::optional<Paths> s_paths;

QString executable_dir()
{
#if defined(Q_OS_LINUX)
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!exe.isEmpty())
        return QFileInfo(exe).absolutePath();
#endif
    return QDir::currentPath();
}

QString env_or(const QProcessEnvironment &env, const QString &name, const QString &fallback)
{
    const QString v = env.value(name);
    return v.isEmpty() ? fallback : v;
}

// Copies a folder with everything in it; false at the first entry that cannot be copied.
bool copy_tree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : entries) {
        const QString target = QDir(to).filePath(fi.fileName());
        const bool ok = fi.isSymLink() ? QFile::link(fi.symLinkTarget(), target)
                        : fi.isDir()   ? copy_tree(fi.absoluteFilePath(), target)
                                       : QFile::copy(fi.absoluteFilePath(), target);
        if (!ok)
            return false;
    }
    return true;
}

// Moves an old "data" folder beside the executable to the new data folder, once.
void migrate_old_data_folder(const Paths &p)
{
    const QString old_dir = QDir(p.base_dir).filePath(QStringLiteral("data"));
    if (!QFileInfo(old_dir).isDir() || QFileInfo::exists(p.data_dir))
        return;
    QDir().mkpath(QFileInfo(p.data_dir).absolutePath());
    if (QDir().rename(old_dir, p.data_dir))
        return;
    // A rename cannot cross file systems (the program and the user's folders may lie on different
    // ones): copy, and drop the old folder only once everything has arrived. A failed copy is taken
    // back, so the old folder stays the only one and the move is tried again at the next start.
    if (copy_tree(old_dir, p.data_dir))
        QDir(old_dir).removeRecursively();
    else
        QDir(p.data_dir).removeRecursively();
}

// Moves the files of an old "backups" folder beside the executable into the backup folder.
void migrate_old_backup_folder(const Paths &p)
{
    const QString old_dir = QDir(p.base_dir).filePath(QStringLiteral("backups"));
    if (!QFileInfo(old_dir).isDir())
        return;
    if (!QDir().mkpath(p.backup_dir))
        return;
    QDir old(old_dir);
    const QFileInfoList entries = old.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : entries) {
        if (fi.isSymLink() || !fi.isFile())
            continue;
        const QString target = QDir(p.backup_dir).filePath(fi.fileName());
        if (QFileInfo::exists(target))
            continue;
        if (!QFile::rename(fi.absoluteFilePath(), target))
            return; // the first error ends this step
    }
    if (old.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        QDir(p.base_dir).rmdir(QStringLiteral("backups"));
}

} // namespace

Environment environment_from_process()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    Environment e;
#ifdef ORVANE_PACKAGED
    e.packaged = true;
    e.base_dir = executable_dir();
    e.resources_dir = QDir::cleanPath(QDir(e.base_dir).filePath(QStringLiteral(ORVANE_RESOURCES_REL)));
#else
    e.packaged = false;
    e.base_dir = QStringLiteral(ORVANE_SOURCE_DIR);
    (void)executable_dir;
#endif
    const QString home = QDir::homePath();
#ifdef Q_OS_WIN
    e.local_app_data = env.value(QStringLiteral("LOCALAPPDATA"));
    e.app_data = env.value(QStringLiteral("APPDATA"));
#else
    e.local_app_data =
        env_or(env, QStringLiteral("LOCALAPPDATA"),
               env_or(env, QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share")));
    e.app_data = env_or(env, QStringLiteral("APPDATA"),
                        env_or(env, QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config")));
#endif
    return e;
}

Paths resolve_paths(const Environment &env)
{
    Paths p;
    p.packaged = env.packaged;
    p.base_dir = QDir::cleanPath(env.base_dir);
    p.local_app_data = env.local_app_data;
    p.app_data = env.app_data;
    const QDir base(p.base_dir);
    if (env.packaged) {
        const QDir local(env.local_app_data.isEmpty() ? p.base_dir : env.local_app_data);
        p.data_dir = QDir::cleanPath(local.filePath(QStringLiteral("VelorandeAppData")));
        p.backup_dir = QDir::cleanPath(local.filePath(QStringLiteral("VelorandeAppBackups")));
        p.resources_dir = env.resources_dir.isEmpty() ? p.base_dir : QDir::cleanPath(env.resources_dir);
    } else {
        p.data_dir = QDir::cleanPath(base.filePath(QStringLiteral("data")));
        p.backup_dir = QDir::cleanPath(base.filePath(QStringLiteral("backups")));
        p.resources_dir = env.resources_dir.isEmpty() ? p.base_dir : QDir::cleanPath(env.resources_dir);
    }
    const QDir data(p.data_dir);
    p.db_path = data.filePath(QStringLiteral("velorande.db"));
    p.assets_dir = data.filePath(QStringLiteral("assets"));
    p.last_version_marker = data.filePath(QStringLiteral(".last_version"));
    p.last_daily_backup_marker = data.filePath(QStringLiteral(".last_daily_backup"));
    const QDir res_assets(QDir(p.resources_dir).filePath(QStringLiteral("assets")));
    p.icon_path = res_assets.filePath(QStringLiteral("icon.ico"));
    p.zipcode_db_path = res_assets.filePath(QStringLiteral("zipcode.db"));
    return p;
}

const Paths &initialize(const Environment &env)
{
    QMutexLocker lock(&s_mutex);
    Paths p = resolve_paths(env);
    // A restore killed while it swapped the data folder is settled before anything looks at the
    // folder; when that fails with no data folder in place, none is made up here, so an empty
    // folder never passes for the user's data.
    if (settle_data_folder(p.data_dir) || QFileInfo::exists(p.data_dir)) {
        if (p.packaged)
            migrate_old_data_folder(p);
        QDir().mkpath(p.data_dir);
        QDir().mkpath(p.assets_dir);
    }
    if (p.packaged)
        migrate_old_backup_folder(p);
    QDir().mkpath(p.backup_dir);
    s_paths = std::move(p);
    return *s_paths;
}

const Paths &paths()
{
    {
        QMutexLocker lock(&s_mutex);
        if (s_paths)
            return *s_paths;
    }
    return initialize(environment_from_process());
}

} // namespace orvane::config
