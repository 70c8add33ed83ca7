// The main window's place on the screen: within the available area with its title bar, and where
// the user left it last time.
#include "shell/main_window.h"

#include "config/config.h"
#include "window/window_placement.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <utility>

namespace orvane {

namespace {

constexpr int PREFERRED_WIDTH = 1280;
constexpr int PREFERRED_HEIGHT = 800;
// Until the window manager has framed the window its title bar is unknown; this is a common one,
// corrected by fit_to_screen once the real frame is known.
const QMargins ASSUMED_FRAME(1, 30, 1, 1);
// The window manager frames and places the window a little after it is shown, sooner or later
// by its load: checked a few times over the first seconds.
constexpr int FRAME_CHECKS_MS[] = {150, 600, 1500, 3000};

QList<QRect> available_areas()
{
    QList<QRect> areas;
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        areas << primary->availableGeometry();
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            areas << screen->availableGeometry();
    return areas;
}

} // namespace

QString MainWindow::window_state_path()
{
    return QDir(config::data_dir()).filePath(QStringLiteral("window_state.json"));
}

void MainWindow::place_window()
{
    const std::optional<WindowState> kept = read_window_state(window_state_path());
    const QList<QRect> areas = available_areas();
    // Placed by its own area: on X11 Qt then asks the window manager to leave that area where it
    // is and to draw the frame round it, so a kept place comes back exactly.
    m_placed_rect = choose_client_rect(kept, areas, QSize(PREFERRED_WIDTH, PREFERRED_HEIGHT), ASSUMED_FRAME);
    setGeometry(m_placed_rect);
    const QRect primary = areas.value(0, QRect(0, 0, PREFERRED_WIDTH, PREFERRED_HEIGHT));
    const bool small_screen = primary.width() < PREFERRED_WIDTH || primary.height() < PREFERRED_HEIGHT;
    if (kept ? kept->maximized : small_screen)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::fit_nav_row_to_placed_width()
{
    // A window kept narrower than the navigation row's full labels allow opens with the short
    // ones: the layout's minimum width would otherwise widen it when it is shown, before the row
    // sees its width and shortens its labels.
    ensurePolished();
    if (minimumSizeHint().width() > geometry().width())
        set_nav_compact(true);
}

void MainWindow::restore_placed_size()
{
    // Showing the window settles its layout, and a minimum width computed before that can have
    // widened it past the size it was left at: given back once the real minimum allows it. Only a
    // window that grew is shrunk, once; a size set meanwhile is left alone.
    const QRect placed = std::exchange(m_placed_rect, QRect());
    if (isMaximized() || isFullScreen() || placed.isEmpty())
        return;
    const QSize now = geometry().size();
    if (now.width() < placed.width() || now.height() < placed.height() || now == placed.size())
        return;
    const QSize minimum = minimumSizeHint().expandedTo(minimumSize());
    if (placed.width() < minimum.width() || placed.height() < minimum.height())
        return;
    setGeometry(QRect(geometry().topLeft(), placed.size()));
}

void MainWindow::fit_to_screen()
{
    if (isMaximized() || isFullScreen())
        return;
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect outer = frameGeometry();
    const QRect fitted = fit_into(outer, screen->availableGeometry());
    if (fitted == outer)
        return;
    const QMargins frame(geometry().left() - outer.left(), geometry().top() - outer.top(),
                         outer.right() - geometry().right(), outer.bottom() - geometry().bottom());
    setGeometry(fitted.marginsRemoved(frame));
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_fitted_once)
        return;
    m_fitted_once = true;
    QTimer::singleShot(0, this, &MainWindow::restore_placed_size);
    for (const int ms : FRAME_CHECKS_MS)
        QTimer::singleShot(ms, this, &MainWindow::fit_to_screen);
}

void MainWindow::keep_window_state() const
{
    WindowState state;
    state.maximized = isMaximized();
    const QRect outer = frameGeometry();
    const QMargins frame(geometry().left() - outer.left(), geometry().top() - outer.top(),
                         outer.right() - geometry().right(), outer.bottom() - geometry().bottom());
    state.frame = (state.maximized ? normalGeometry() : geometry()).marginsAdded(frame);
    state.frame_margins = frame;
    if (!write_window_state(window_state_path(), state))
        qWarning("the window's place could not be kept");
}

} // namespace orvane
