#include "maintenance/data_swap.h"

#include "errors.h"
#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(lc_swap, "backup")

// Staging folders of restores made by earlier versions, inside the data folder.
const QString OLD_STAGING_PREFIX = QStringLiteral(".restore_staging");
const QString WORK_DIR_INFIX = QStringLiteral(".backup-");

MaintenanceStepHook &step_hook()
{
    static MaintenanceStepHook hook;
    return hook;
}

bool write_marker(const QString &path)
{
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write("A restore is replacing the data folder; the next start completes it.\n") > 0 &&
           f.commit();
}

bool remove_path(const QString &path)
{
    if (!platform::exists_no_follow(path))
        return true;
    return platform::is_real_dir(path) ? remove_tree(path) : QFile::remove(path);
}

} // namespace

void set_maintenance_step_hook(MaintenanceStepHook hook)
{
    step_hook() = std::move(hook);
}

void maintenance_step(const char *step)
{
    if (step_hook())
        step_hook()(step);
}

DataSwapPlaces data_swap_places(const QString &data_dir)
{
    const QString d = QDir::cleanPath(data_dir);
    return {d, d + QStringLiteral(".restore-new"), d + QStringLiteral(".restore-old"),
            d + QStringLiteral(".restore-swap")};
}

QString backup_work_dir_template(const QString &data_dir)
{
    return QDir::cleanPath(data_dir) + WORK_DIR_INFIX + QStringLiteral("XXXXXX");
}

bool remove_tree(const QString &path)
{
    if (!platform::is_real_dir(path))
        return !platform::exists_no_follow(path) || QFile::remove(path);
    bool ok = true;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : entries) {
        const QString entry = fi.absoluteFilePath();
        // A link is removed itself; what it points to is never touched.
        ok = (platform::is_real_dir(entry) ? remove_tree(entry) : QFile::remove(entry)) && ok;
        maintenance_step("remove-entry");
    }
    return QDir().rmdir(path) && ok;
}

void swap_in_staged_data(const DataSwapPlaces &places)
{
    QString error;
    // Remains of an earlier run stand in the way of the renames; nothing in them is current.
    if (platform::exists_no_follow(places.old) && !remove_path(places.old))
        throw Error(QStringLiteral("%1 を片付けられませんでした").arg(QDir::toNativeSeparators(places.old)));
    if (!write_marker(places.marker))
        throw Error(QStringLiteral("%1 を書き込めませんでした").arg(QDir::toNativeSeparators(places.marker)));
    maintenance_step("swap-marker-written");

    if (!platform::rename_replacing(places.data, places.old, &error)) {
        QFile::remove(places.marker);
        throw Error(error);
    }
    maintenance_step("swap-old-moved-aside");

    if (!platform::rename_replacing(places.staged, places.data, &error)) {
        QString back_error;
        if (platform::rename_replacing(places.old, places.data, &back_error)) {
            QFile::remove(places.marker);
            throw Error(error);
        }
        // Neither folder is in place; the marker stays, so the next start tries again.
        throw Error(QStringLiteral("%1（%2）").arg(error, back_error));
    }
    maintenance_step("swap-new-moved-in");

    if (!remove_tree(places.old))
        qCWarning(lc_swap) << "replaced data folder not fully removed:" << places.old;
    maintenance_step("swap-old-removed");
    QFile::remove(places.marker);
    maintenance_step("swap-done");
}

bool settle_data_folder(const QString &data_dir)
{
    const DataSwapPlaces p = data_swap_places(data_dir);
    bool settled = true;
    QString error;
    if (platform::exists_no_follow(p.marker)) {
        // The marker is written only once the staged folder is complete and checked and the
        // current data has been backed up: a staged folder that is still there goes in.
        if (platform::is_real_dir(p.staged)) {
            if (platform::exists_no_follow(p.data) && platform::exists_no_follow(p.old)) {
                qCCritical(lc_swap)
                    << "interrupted restore: data, old and new folders all present; left as is";
                return false;
            }
            if (platform::exists_no_follow(p.data) && !platform::rename_replacing(p.data, p.old, &error)) {
                qCCritical(lc_swap) << "interrupted restore: cannot move the data folder aside:" << error;
                return false;
            }
            if (!platform::rename_replacing(p.staged, p.data, &error)) {
                qCCritical(lc_swap) << "interrupted restore: cannot move the new folder in:" << error;
                if (!platform::exists_no_follow(p.data))
                    platform::rename_replacing(p.old, p.data, &error);
                return false;
            }
        } else if (!platform::exists_no_follow(p.data) && platform::exists_no_follow(p.old)) {
            // The new folder is gone: the old data comes back.
            if (!platform::rename_replacing(p.old, p.data, &error)) {
                qCCritical(lc_swap) << "interrupted restore: cannot move the old folder back:" << error;
                return false;
            }
        }
        if (platform::exists_no_follow(p.old) && !remove_path(p.old))
            qCWarning(lc_swap) << "replaced data folder not fully removed:" << p.old;
        QFile::remove(p.marker);
    } else {
        // Without the marker no swap had begun (or it was over): a staged folder is unfinished, and
        // an old folder is one whose removal was cut off after the new one was in place.
        if (platform::exists_no_follow(p.staged))
            settled = remove_path(p.staged) && settled;
        if (platform::exists_no_follow(p.old)) {
            if (platform::exists_no_follow(p.data))
                settled = remove_path(p.old) && settled;
            else
                settled = platform::rename_replacing(p.old, p.data, &error) && settled;
        }
    }

    // Snapshot folders of killed backups beside the data folder, and staging folders of restores
    // of earlier versions inside it.
    const QFileInfo data_info(p.data);
    const QFileInfoList beside =
        QDir(data_info.absolutePath())
            .entryInfoList({data_info.fileName() + WORK_DIR_INFIX + QLatin1Char('*')},
                           QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QFileInfo &fi : beside)
        remove_path(fi.absoluteFilePath());
    const QFileInfoList inside =
        QDir(p.data).entryInfoList({OLD_STAGING_PREFIX + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden);
    for (const QFileInfo &fi : inside)
        remove_path(fi.absoluteFilePath());
    return settled;
}

} // namespace orvane
