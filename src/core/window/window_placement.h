// Where the main window goes on the screen: inside the screen's available area (its title bar
// included), at the size and place the user left it when that still fits.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace orvane {

// What is kept between runs: the window's outer rectangle (title bar and border included),
// whether it was maximized, and the window manager's frame round the window's own area as it was
// then (nothing in files of earlier versions). The window is placed by its own area, and only the
// frame it really had gives that area back to the pixel: a guessed title bar puts it a few pixels
// off the place it was left at.
struct WindowState
{
    QRect frame;
    bool maximized = false;
    std::optional<QMargins> frame_margins = std::nullopt;
    bool operator==(const WindowState &) const = default;
};

// The rectangle at most as large as available, moved as little as needed to lie inside it. An
// empty wanted rectangle gives available itself.
QRect fit_into(const QRect &wanted, const QRect &available);

// The outer rectangle to open with. A kept rectangle goes on the screen that holds its centre (else
// the one it overlaps most, else the first), fitted into that screen's available area; without one,
// preferred is centred on the first screen (the primary) and fitted there. Screens are given by their
// available areas, the primary first; with none, the kept or preferred rectangle is returned as is.
QRect choose_frame(const std::optional<WindowState> &kept, const QList<QRect> &available_areas,
                   const QSize &preferred);

// The window's own area (without the window manager's frame) to open with: choose_frame's
// rectangle less the kept frame margins, or less assumed ones when none were kept.
QRect choose_client_rect(const std::optional<WindowState> &kept, const QList<QRect> &available_areas,
                         const QSize &preferred, const QMargins &assumed_margins);

// The kept state as the file stores it, and back; nothing for text that is not a whole, sensible
// state (a rectangle of at least 200 × 150).
QByteArray window_state_json(const WindowState &state);
std::optional<WindowState> parse_window_state(const QByteArray &json);

// The kept state in a file of its own; nothing when it is missing or damaged. Writing replaces
// the file only once complete; a failure is reported by false, never thrown (losing the window's
// place must not stop the application from closing).
std::optional<WindowState> read_window_state(const QString &path);
bool write_window_state(const QString &path, const WindowState &state);

} // namespace orvane
