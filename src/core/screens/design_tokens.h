// Design tokens: the colour palettes of the three themes and the font-size presets that the native
// widgets and the HTML screens share.
#pragma once

#include <QMap>
#include <QString>
#include <array>
#include <vector>

namespace orvane {

// The 26 colours of one theme, each "#rrggbb". The last four mark figures and badges in the lists
// (a profit, a matched cost, a per-item number, a manual entry) and are text colours, readable on
// the theme's surfaces.
struct Palette
{
    QString bg;
    QString panel_bg;
    QString surface;
    QString surface_alt;
    QString border;
    QString border_strong;
    QString text;
    QString text_muted;
    QString text_faint;
    QString accent;
    QString accent_hover;
    QString accent_pressed;
    QString accent_text;
    QString danger_text;
    QString danger_border;
    QString hover_bg;
    QString pressed_bg;
    QString hint_bg;
    QString hint_border;
    QString warn_bg;
    QString warn_border;
    QString warn_text;
    QString positive_text;
    QString info_text;
    QString own_text;
    QString manual_text;

    bool operator==(const Palette &) const = default;
};

// The shared light palette (lower-case keys, a warm off-white scheme) that the "white" theme is
// derived from.
extern const QMap<QString, QString> LIGHT;

// Theme name → palette: "dark", "default", "white".
extern const QMap<QString, Palette> THEMES;
inline const QString DEFAULT_THEME = QStringLiteral("dark");
inline constexpr std::array<const char *, 3> THEME_NAMES = {"dark", "default", "white"};

// The text colour on an ACCENT fill (buttons, selected items, step numbers) in every theme.
inline const QString ON_ACCENT = QStringLiteral("#ffffff");

// A text colour and the background it is written on somewhere in the style sheet or the screens,
// both by palette key ("TEXT", "SURFACE_ALT", ...; "ON_ACCENT" for the text on an accent fill).
// Every such pair must stay readable: at least 4.5 : 1 (WCAG AA for body text) in every theme.
struct TextColourPair
{
    const char *text;
    const char *background;
};
extern const std::vector<TextColourPair> TEXT_COLOUR_PAIRS;

// The colour of a palette key as named above; empty for a name that is not a key.
QString palette_colour(const Palette &palette, QStringView key);

// The WCAG contrast ratio of two "#rrggbb" colours, from 1 (same) to 21 (black on white).
double contrast_ratio(const QString &a, const QString &b);

// The palette of a theme; any name that is not a theme gives the dark palette.
const Palette &theme_palette(const QString &theme);

// Each channel of a "#rrggbb" colour multiplied by factor (truncated, kept within 0..255), as
// lower-case "#rrggbb"; a colour that is not six hexadecimal digits comes back unchanged.
QString darken(const QString &hex, double factor);

// The palette of this program from a shared palette with lower-case keys and an accent colour.
Palette as_velorande(const QMap<QString, QString> &palette, const QString &accent);

struct FontScalePreset
{
    const char *key;
    double factor;
    const char *css; // the factor as written into the screens' CSS
};

// The four font sizes offered, smallest first. 1.3 is the cap: larger text no longer fits into the
// buttons and tabs.
inline constexpr std::array<FontScalePreset, 4> FONT_SCALE_PRESETS = {{
    {"90", 0.9, "0.9"},
    {"100", 1.0, "1.0"},
    {"115", 1.15, "1.15"},
    {"130", 1.3, "1.3"},
}};
inline const QString DEFAULT_FONT_SCALE = QStringLiteral("100");

// The factor of a preset key; empty counts as "100", an unknown key gives 1.0.
double resolve_font_scale(const QString &key);

// The factor as the screens' CSS writes it ("0.9", "1.0", "1.15", "1.3").
QString font_scale_css(const QString &key);

// A pixel size scaled by a factor: n × factor rounded half to even.
int scaled_size(int n, double factor);

} // namespace orvane
