// Shared message boxes and the default folder of save dialogs.
#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace orvane {

// The theme and font size of the native widgets: the application's style sheet for every window
// and dialog, open or still to come, and the look of the message boxes below. Applied at start
// and whenever the user chooses another theme; until then the default theme.
void apply_app_theme(const QString &theme, const QString &font_scale_key);

// The look of the application's message boxes in the theme applied last; set on each box itself
// so that no ancestor's style sheet makes it unreadable.
QString message_box_style();

// Returns once every box of show_info and show_warning that is waiting to be shown or on show has
// been closed (at once when there is none), the events running meanwhile. A file dialog opened
// right after a step that told the user something comes after that box, not on top of it.
void wait_until_boxes_closed();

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
