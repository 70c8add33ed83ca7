// The look of the HTML screens: the block of CSS custom properties of a theme, the choice of theme and
// font size for a screen, the common page frame, and the safe way of putting data into page scripts.
#pragma once

#include "db/records.h"
#include "screens/design_tokens.h"

#include <QJsonValue>
#include <QString>
#include <functional>

namespace orvane {

// The theme and font-size preset a screen is rendered with.
struct ThemeChoice
{
    QString theme;
    QString font_scale_key;

    bool operator==(const ThemeChoice &) const = default;
};

// Given values win; an empty one is taken from the stored settings ("theme", "font_scale"), and
// when that is empty too from the defaults ("dark", "100").
ThemeChoice resolve_theme_settings(const QString &theme, const QString &font_scale_key,
                                   const Settings &stored);

// As above, reading the settings only when a value is missing. Errors of the reader reach the caller.
ThemeChoice resolve_theme_settings(const QString &theme, const QString &font_scale_key,
                                   const std::function<Settings()> &read_settings);

// As above with the stored settings of the data store, read only when a value is missing.
ThemeChoice resolve_theme_settings(const QString &theme = {}, const QString &font_scale_key = {});

// A ":root { ... }" rule with the theme's colours as custom properties and --font-scale, the first
// thing in every screen's style.
// A script that gives an open screen the colours and font size of another theme in place: the
// theme block's variables set on the document's root.
QString theme_update_script(const QString &theme, const QString &font_scale_key);

QString get_theme_style_block(const QString &theme = DEFAULT_THEME, const QString &font_scale_key = {});

// A screen's own parts, put into the common frame by render_screen_page.
struct ScreenPage
{
    QString title; // plain text, escaped by the frame
    ThemeChoice theme;
    QString style;  // the screen's CSS, placed after the common rules
    QString body;   // HTML of the body
    QString script; // the page script, placed at the end of the body
};

// The whole HTML page: head with the web font, the theme block, the common rules, then the screen.
QString render_screen_page(const ScreenPage &page);

// A value as JSON text for a page script. "</" is written "<\/", "<!--" as "\u003c!--" and the line
// separators U+2028/U+2029 as escapes, so that no text can end the script element or the literal.
QString script_json(const QJsonValue &value);

// A script expression that gives the value of a JSON text: JSON.parse over the text as one string
// literal. For rows of years of data the engine reads a long string and parses JSON far faster
// than it compiles the same data written as a literal of the script.
QString script_json_parse(const QString &json_text);

} // namespace orvane
