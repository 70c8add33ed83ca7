// Design tokens: palettes and font-size presets.
#include "screens/design_tokens.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace orvane {

const QMap<QString, QString> LIGHT = {
    {QStringLiteral("bg"), QStringLiteral("#F2EEE4")},
    {QStringLiteral("panel"), QStringLiteral("#F6F1E6")},
    {QStringLiteral("surface"), QStringLiteral("#FBF8F1")},
    {QStringLiteral("surface2"), QStringLiteral("#F1EBDD")},
    {QStringLiteral("input_bg"), QStringLiteral("#EFEADD")},
    {QStringLiteral("border"), QStringLiteral("#DED7C6")},
    {QStringLiteral("border2"), QStringLiteral("#C4BBA6")},
    {QStringLiteral("fc"), QStringLiteral("#2A2520")},
    {QStringLiteral("muted"), QStringLiteral("#5C5344")},
    {QStringLiteral("faint"), QStringLiteral("#6E6556")},
    {QStringLiteral("hover"), QStringLiteral("#ECE6D8")},
    {QStringLiteral("danger"), QStringLiteral("#A5443A")},
    {QStringLiteral("ng_bg"), QStringLiteral("#F5E3DE")},
};

QString darken(const QString &hex, double factor)
{
    const QString digits = hex.startsWith(QLatin1Char('#')) ? hex.mid(1) : hex;
    if (digits.size() != 6 || !std::isfinite(factor))
        return hex;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    // toUInt accepts a sign or a "0x" prefix; a colour is six hexadecimal digits and nothing else.
    const bool all_hex = std::all_of(digits.begin(), digits.end(), [](QChar c) {
        return c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'));
    });
    if (!ok || !all_hex)
        return hex;
    auto channel = [&](int shift) {
        const double scaled = std::trunc(double((value >> shift) & 0xff) * factor);
        return int(std::clamp(scaled, 0.0, 255.0));
    };
    return QStringLiteral("#%1%2%3")
        .arg(channel(16), 2, 16, QLatin1Char('0'))
        .arg(channel(8), 2, 16, QLatin1Char('0'))
        .arg(channel(0), 2, 16, QLatin1Char('0'));
}

Palette as_velorande(const QMap<QString, QString> &palette, const QString &accent)
{
    auto key = [&](const char *name) { return palette.value(QString::fromLatin1(name)); };
    Palette p;
    p.bg = key("bg");
    p.panel_bg = key("panel");
    p.surface = key("surface");
    p.surface_alt = key("input_bg");
    p.border = key("border");
    p.border_strong = key("border2");
    p.text = key("fc");
    p.text_muted = key("muted");
    p.text_faint = key("faint");
    p.accent = accent;
    p.accent_hover = darken(accent, 0.85);
    p.accent_pressed = darken(accent, 0.72);
    p.accent_text = darken(accent, 0.82);
    p.danger_text = key("danger");
    p.danger_border = key("ng_bg");
    p.hover_bg = key("hover");
    p.pressed_bg = key("surface2");
    return p;
}

namespace {

Palette white_palette()
{
    Palette p = as_velorande(LIGHT, QStringLiteral("#2563eb"));
    p.hint_bg = QStringLiteral("#ECEFF6");
    p.hint_border = QStringLiteral("#C6D3EA");
    p.warn_bg = QStringLiteral("#F6EAD2");
    p.warn_border = QStringLiteral("#EFDCBB");
    p.warn_text = QStringLiteral("#856324");
    p.positive_text = QStringLiteral("#0f6e4c");
    p.info_text = QStringLiteral("#1d4ed8");
    p.own_text = QStringLiteral("#6d28d9");
    p.manual_text = QStringLiteral("#8a4b0b");
    return p;
}

// Written in the order of the Palette members.
Palette palette_of(std::array<const char *, 26> colours)
{
    auto c = [&](int i) { return QString::fromLatin1(colours[i]); };
    return Palette{c(0),  c(1),  c(2),  c(3),  c(4),  c(5),  c(6),  c(7),  c(8),  c(9),  c(10), c(11), c(12),
                   c(13), c(14), c(15), c(16), c(17), c(18), c(19), c(20), c(21), c(22), c(23), c(24), c(25)};
}

} // namespace

const QMap<QString, Palette> THEMES = {
    {QStringLiteral("dark"),
     palette_of({"#14161b", "#181b21", "#1c1f26", "#20242c", "#2a2e37", "#333844", "#e8eaed",
                 "#9aa0ac", "#8b909d", "#2563eb", "#1f54c7", "#1a47a9", "#93b7fb", "#f87171",
                 "#3a2a2c", "#242931", "#181b21", "#1a2436", "#2c3e5c", "#2b2418", "#372e1f",
                 "#d9b473", "#34d399", "#60a5fa", "#a78bfa", "#f59e0b"})},
    {QStringLiteral("default"),
     palette_of({"#3c414b", "#42474f", "#484d57", "#4f545e", "#5c6270", "#6d7381", "#f2f3f5",
                 "#cbced4", "#c8cbd1", "#2f6fdb", "#275eba", "#214f9d", "#bcd6fc", "#ffbaba",
                 "#6b3a3d", "#50555f", "#383c44", "#3d4560", "#525c7d", "#4a4020", "#5c4f28",
                 "#e6c477", "#86efac", "#bfdbfe", "#ddd6fe", "#fcd34d"})},
    {QStringLiteral("white"), white_palette()},
};

const std::vector<TextColourPair> TEXT_COLOUR_PAIRS = {
    {"TEXT", "BG"},
    {"TEXT", "PANEL_BG"},
    {"TEXT", "SURFACE"},
    {"TEXT", "SURFACE_ALT"},
    {"TEXT", "HOVER_BG"},
    {"TEXT", "PRESSED_BG"},
    {"TEXT", "HINT_BG"},
    {"TEXT_MUTED", "BG"},
    {"TEXT_MUTED", "PANEL_BG"},
    {"TEXT_MUTED", "SURFACE"},
    {"TEXT_MUTED", "SURFACE_ALT"},
    {"TEXT_FAINT", "BG"},
    {"TEXT_FAINT", "PANEL_BG"},
    {"TEXT_FAINT", "SURFACE"},
    {"TEXT_FAINT", "SURFACE_ALT"},
    {"ACCENT_TEXT", "BG"},
    {"ACCENT_TEXT", "SURFACE"},
    {"ACCENT_TEXT", "HINT_BG"},
    {"ON_ACCENT", "ACCENT"},
    {"ON_ACCENT", "ACCENT_HOVER"},
    {"ON_ACCENT", "ACCENT_PRESSED"},
    {"DANGER_TEXT", "BG"},
    {"DANGER_TEXT", "SURFACE"},
    {"DANGER_TEXT", "SURFACE_ALT"},
    {"WARN_TEXT", "WARN_BG"},
    {"BG", "WARN_TEXT"},
    // The lists' links, figures and badges, on the table, its header and a row under the pointer.
    {"ACCENT_TEXT", "SURFACE_ALT"},
    {"ACCENT_TEXT", "HOVER_BG"},
    {"TEXT_MUTED", "HOVER_BG"},
    {"DANGER_TEXT", "HOVER_BG"},
    {"POSITIVE_TEXT", "SURFACE"},
    {"POSITIVE_TEXT", "HOVER_BG"},
    {"INFO_TEXT", "SURFACE"},
    {"INFO_TEXT", "HOVER_BG"},
    {"OWN_TEXT", "SURFACE"},
    {"OWN_TEXT", "HOVER_BG"},
    {"MANUAL_TEXT", "SURFACE"},
    {"MANUAL_TEXT", "HOVER_BG"},
};

QString palette_colour(const Palette &p, QStringView key)
{
    const std::pair<const char *, const QString *> keys[] = {
        {"BG", &p.bg},
        {"PANEL_BG", &p.panel_bg},
        {"SURFACE", &p.surface},
        {"SURFACE_ALT", &p.surface_alt},
        {"BORDER", &p.border},
        {"BORDER_STRONG", &p.border_strong},
        {"TEXT", &p.text},
        {"TEXT_MUTED", &p.text_muted},
        {"TEXT_FAINT", &p.text_faint},
        {"ACCENT", &p.accent},
        {"ACCENT_HOVER", &p.accent_hover},
        {"ACCENT_PRESSED", &p.accent_pressed},
        {"ACCENT_TEXT", &p.accent_text},
        {"DANGER_TEXT", &p.danger_text},
        {"DANGER_BORDER", &p.danger_border},
        {"HOVER_BG", &p.hover_bg},
        {"PRESSED_BG", &p.pressed_bg},
        {"HINT_BG", &p.hint_bg},
        {"HINT_BORDER", &p.hint_border},
        {"WARN_BG", &p.warn_bg},
        {"WARN_BORDER", &p.warn_border},
        {"WARN_TEXT", &p.warn_text},
        {"POSITIVE_TEXT", &p.positive_text},
        {"INFO_TEXT", &p.info_text},
        {"OWN_TEXT", &p.own_text},
        {"MANUAL_TEXT", &p.manual_text},
    };
    if (key == u"ON_ACCENT")
        return ON_ACCENT;
    for (const auto &[name, colour] : keys)
        if (key == QLatin1String(name))
            return *colour;
    return {};
}

double contrast_ratio(const QString &a, const QString &b)
{
    // WCAG 2.x: relative luminance of the sRGB channels, then (lighter + 0.05) / (darker + 0.05).
    const auto luminance = [](const QString &hex) {
        const QColor c = QColor::fromString(hex);
        const auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

const Palette &theme_palette(const QString &theme)
{
    const auto it = THEMES.constFind(theme);
    return it != THEMES.constEnd() ? *it : *THEMES.constFind(DEFAULT_THEME);
}

namespace {
const FontScalePreset *find_preset(const QString &key)
{
    const QString k = key.isEmpty() ? DEFAULT_FONT_SCALE : key;
    for (const FontScalePreset &p : FONT_SCALE_PRESETS) {
        if (k == QLatin1String(p.key))
            return &p;
    }
    return nullptr;
}
} // namespace

double resolve_font_scale(const QString &key)
{
    const FontScalePreset *p = find_preset(key);
    return p ? p->factor : 1.0;
}

QString font_scale_css(const QString &key)
{
    const FontScalePreset *p = find_preset(key);
    return QString::fromLatin1(p ? p->css : "1.0");
}

int scaled_size(int n, double factor)
{
    // nearbyint follows the current rounding mode, which is round-half-to-even unless changed.
    return int(std::nearbyint(double(n) * factor));
}

} // namespace orvane
