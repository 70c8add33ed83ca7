// Placing the main window within the screen.
#include "window/window_placement.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QJsonObject>
#include <algorithm>

namespace orvane {

namespace {

constexpr int MIN_WIDTH = 200;
constexpr int MIN_HEIGHT = 150;
// Wider than any window manager's border or title bar.
constexpr int MAX_FRAME_MARGIN = 200;

qint64 overlap(const QRect &a, const QRect &b)
{
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

} // namespace

QRect fit_into(const QRect &wanted, const QRect &available)
{
    if (available.isEmpty())
        return wanted;
    if (wanted.isEmpty())
        return available;
    QRect fitted(wanted.topLeft(), QSize(std::min(wanted.width(), available.width()),
                                         std::min(wanted.height(), available.height())));
    if (fitted.right() > available.right())
        fitted.moveRight(available.right());
    if (fitted.bottom() > available.bottom())
        fitted.moveBottom(available.bottom());
    if (fitted.left() < available.left())
        fitted.moveLeft(available.left());
    if (fitted.top() < available.top())
        fitted.moveTop(available.top());
    return fitted;
}

QRect choose_frame(const std::optional<WindowState> &kept, const QList<QRect> &available_areas,
                   const QSize &preferred)
{
    if (kept && !kept->frame.isEmpty()) {
        if (available_areas.isEmpty())
            return kept->frame;
        const QPoint centre = kept->frame.center();
        const QRect *best = &available_areas.first();
        qint64 best_overlap = -1;
        for (const QRect &area : available_areas) {
            if (area.contains(centre)) {
                best = &area;
                break;
            }
            const qint64 o = overlap(area, kept->frame);
            if (o > best_overlap) {
                best_overlap = o;
                best = &area;
            }
        }
        return fit_into(kept->frame, *best);
    }
    QRect wanted(QPoint(0, 0), preferred);
    if (available_areas.isEmpty())
        return wanted;
    const QRect &primary = available_areas.first();
    wanted.moveCenter(primary.center());
    return fit_into(wanted, primary);
}

QRect choose_client_rect(const std::optional<WindowState> &kept, const QList<QRect> &available_areas,
                         const QSize &preferred, const QMargins &assumed_margins)
{
    const QRect frame = choose_frame(kept, available_areas, preferred);
    const QMargins margins = kept && kept->frame_margins ? *kept->frame_margins : assumed_margins;
    return frame.marginsRemoved(margins);
}

QByteArray window_state_json(const WindowState &state)
{
    QJsonObject o;
    o.insert(QStringLiteral("x"), state.frame.x());
    o.insert(QStringLiteral("y"), state.frame.y());
    o.insert(QStringLiteral("width"), state.frame.width());
    o.insert(QStringLiteral("height"), state.frame.height());
    o.insert(QStringLiteral("maximized"), state.maximized);
    if (state.frame_margins) {
        const QMargins &m = *state.frame_margins;
        o.insert(QStringLiteral("frame_margins"), QJsonArray{m.left(), m.top(), m.right(), m.bottom()});
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<WindowState> parse_window_state(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    int values[4] = {};
    const char *keys[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const QJsonValue v = o.value(QLatin1String(keys[i]));
        // Whole numbers within what a screen can be; anything else is a damaged file.
        if (!v.isDouble() || v.toDouble() != double(v.toInt()) || std::abs(v.toInt()) > 100000)
            return std::nullopt;
        values[i] = v.toInt();
    }
    if (values[2] < MIN_WIDTH || values[3] < MIN_HEIGHT)
        return std::nullopt;
    WindowState state;
    state.frame = QRect(values[0], values[1], values[2], values[3]);
    state.maximized = o.value(QStringLiteral("maximized")).toBool(false);
    // Margins that are not four small whole numbers are forgotten, not the whole state: the place
    // is still good with an assumed frame.
    const QJsonArray margins = o.value(QStringLiteral("frame_margins")).toArray();
    if (margins.size() == 4) {
        int m[4] = {};
        bool sound = true;
        for (int i = 0; i < 4; ++i) {
            const QJsonValue v = margins.at(i);
            sound = sound && v.isDouble() && v.toDouble() == double(v.toInt()) && v.toInt() >= 0 &&
                    v.toInt() <= MAX_FRAME_MARGIN;
            m[i] = v.toInt();
        }
        if (sound && m[0] + m[2] < state.frame.width() && m[1] + m[3] < state.frame.height())
            state.frame_margins = QMargins(m[0], m[1], m[2], m[3]);
    }
    return state;
}

std::optional<WindowState> read_window_state(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file is a few dozen bytes; anything much larger is not ours.
    return parse_window_state(file.read(4096));
}

bool write_window_state(const QString &path, const WindowState &state)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = window_state_json(state);
    return file.write(bytes) == bytes.size() && file.commit();
}

} // namespace orvane
