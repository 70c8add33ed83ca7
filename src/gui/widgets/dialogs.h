// Shared message boxes and the default folder of save dialogs.
#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace orvane {

// The fixed look of the application's message boxes, the same in every theme; set on the box
// itself so that no ancestor's style sheet overrides it.
inline const QString MESSAGE_BOX_STYLE =
    QStringLiteral("QMessageBox { background-color: #2b2d33; }\n"
                   "QMessageBox QLabel { color: #f0f0f0; }\n"
                   "QMessageBox QPushButton { background-color: #2f6fed; color: #ffffff; border: none;"
                   " border-radius: 4px; padding: 6px 16px; }\n"
                   "QMessageBox QPushButton:hover { background-color: #2559c9; }\n");

// An information box with one OK button, shown one event-loop turn later: a box opened inside a
// click handler could take the end of that click on its default button and vanish at once.
// Returns at once; on_closed runs after the user closed the box. Not for use while the window
// is closing (the box would never be seen): show a synchronous box there.
void show_info(QWidget *parent, const QString &title, const QString &text,
               std::function<void()> on_closed = {});

// The same with the warning icon.
void show_warning(QWidget *parent, const QString &title, const QString &text);

// The folder save dialogs start in: the Desktop, else Documents, as the platform reports them
// and where they exist, else the home folder.
QString default_save_dir();

// default_save_dir() joined with the file name: the initial selection of a save dialog (a bare
// name would open it in the working folder, the installation folder of an installed copy).
QString default_save_path(const QString &file_name);

// Where a file dialog starts: the folder of the file last chosen in any dialog during this run,
// else Documents, else the home folder; never the process's working folder (for an installed copy
// the installation folder). start_in resolves a dialog's proposed start: empty gives this folder,
// a bare file name is put into it, an absolute path stays. remember_dialog_choice records the
// folder of a chosen path (an empty one, a cancelled dialog, changes nothing).
QString dialog_start_dir();
QString start_in(const QString &proposed);
void remember_dialog_choice(const QString &chosen);

} // namespace orvane
