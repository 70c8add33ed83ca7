// Replacing the whole data folder at once: a restore stages the new folder beside the current one
// and swaps the two by renaming, with a marker that lets the next start finish or undo a swap
// that was cut off. Also the places beside the data folder that backups and restores work in.
#pragma once

#include <QString>
#include <functional>

namespace orvane {

// The places beside a data folder D, all on D's file system so that renames never copy.
struct DataSwapPlaces
{
    QString data;   // D
    QString staged; // D.restore-new: the complete new folder, before it goes in
    QString old;    // D.restore-old: the replaced folder, until it is removed
    QString marker; // D.restore-swap: there from before the first rename until the swap is over
};
DataSwapPlaces data_swap_places(const QString &data_dir);

// The template of a temporary folder for a backup's database snapshot, beside the data folder
// (never in the data folder, never in the backup folder, which may be synchronised).
QString backup_work_dir_template(const QString &data_dir);

// Puts the staged folder in place of the data folder. Throws orvane::Error; the message says
// whether the current data is still in place. Called only once the staged folder is complete.
void swap_in_staged_data(const DataSwapPlaces &places);

// At start, before the data folder is used or created: finishes a swap that a killed restore
// left under way (or undoes it, when its new folder is gone), and removes what killed restores
// and backups left beside and inside the data folder (only folders of the names they make). Never
// throws; false when a swap could not be settled (the marker then stays for the next start), and
// false without touching anything for an empty data folder path or the root.
bool settle_data_folder(const QString &data_dir);

// Whether a name beside the data folder (named data_dir_name) is one of the backups' snapshot
// folders, exactly as backup_work_dir_template makes them; never for an empty data_dir_name.
bool is_backup_work_dir_name(const QString &data_dir_name, const QString &name);
// Whether a name inside the data folder is a staging folder of an earlier version's restore.
bool is_old_staging_dir_name(const QString &name);

// Removes a folder and everything in it without following links; each removal is a step.
bool remove_tree(const QString &path);

// Test seam: called with a short name at every step of a backup or restore that changes files,
// so a test can stop the process there. Empty by default.
using MaintenanceStepHook = std::function<void(const char *step)>;
void set_maintenance_step_hook(MaintenanceStepHook hook);
void maintenance_step(const char *step);

} // namespace orvane
