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

} // namespace orvane
