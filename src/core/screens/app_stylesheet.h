// The application style sheet: the one Qt style sheet with selectors, set on the application object,
// that gives every native widget the colours of the theme and the sizes of the font-size preset.
#pragma once

#include "screens/design_tokens.h"

#include <QString>

namespace orvane {

// The QSS text for a theme (unknown names give the dark theme) and a font-size preset key (empty or
// unknown give 100 %).
QString build_app_stylesheet(const QString &theme = DEFAULT_THEME, const QString &font_scale_key = {});

// The message boxes' rules of that style sheet alone, to be set on a box itself.
QString build_message_box_stylesheet(const QString &theme = DEFAULT_THEME,
                                     const QString &font_scale_key = {});

} // namespace orvane
