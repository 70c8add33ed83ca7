// The look of the HTML screens.
#include "screens/web_theme.h"

#include "db/masters.h"
#include "screens/page_resources.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <utility>
#include <vector>

namespace orvane {

ThemeChoice resolve_theme_settings(const QString &theme, const QString &font_scale_key,
                                   const Settings &stored)
{
    ThemeChoice choice{theme, font_scale_key};
    if (choice.theme.isEmpty())
        choice.theme = stored.value(QStringLiteral("theme"));
    if (choice.theme.isEmpty())
        choice.theme = DEFAULT_THEME;
    if (choice.font_scale_key.isEmpty())
        choice.font_scale_key = stored.value(QStringLiteral("font_scale"));
    if (choice.font_scale_key.isEmpty())
        choice.font_scale_key = DEFAULT_FONT_SCALE;
    return choice;
}

ThemeChoice resolve_theme_settings(const QString &theme, const QString &font_scale_key,
                                   const std::function<Settings()> &read_settings)
{
    if (!theme.isEmpty() && !font_scale_key.isEmpty())
        return {theme, font_scale_key};
    return resolve_theme_settings(theme, font_scale_key, read_settings ? read_settings() : Settings{});
}

ThemeChoice resolve_theme_settings(const QString &theme, const QString &font_scale_key)
{
    return resolve_theme_settings(theme, font_scale_key,
                                  std::function<Settings()>([] { return get_settings(); }));
}

namespace {

std::vector<std::pair<QString, QString>> theme_variables(const QString &theme, const QString &font_scale_key)
{
    const Palette &p = theme_palette(theme);
    const std::pair<const char *, const QString *> vars[] = {
        {"--bg", &p.bg},
        {"--panel-bg", &p.panel_bg},
        {"--surface", &p.surface},
        {"--surface-alt", &p.surface_alt},
        {"--border", &p.border},
        {"--border-strong", &p.border_strong},
        {"--text", &p.text},
        {"--text-muted", &p.text_muted},
        {"--text-faint", &p.text_faint},
        {"--accent", &p.accent},
        {"--accent-hover", &p.accent_hover},
        {"--accent-text", &p.accent_text},
        {"--danger-text", &p.danger_text},
        {"--hover-bg", &p.hover_bg},
        {"--hint-bg", &p.hint_bg},
        {"--hint-border", &p.hint_border},
        {"--warn-bg", &p.warn_bg},
        {"--warn-border", &p.warn_border},
        {"--warn-text", &p.warn_text},
        {"--positive-text", &p.positive_text},
        {"--info-text", &p.info_text},
        {"--own-text", &p.own_text},
        {"--manual-text", &p.manual_text},
    };
    std::vector<std::pair<QString, QString>> out;
    for (const auto &[name, value] : vars)
        out.emplace_back(QLatin1String(name), *value);
    out.emplace_back(QStringLiteral("--font-scale"), font_scale_css(font_scale_key));
    return out;
}

} // namespace

QString get_theme_style_block(const QString &theme, const QString &font_scale_key)
{
    QString css = QStringLiteral(":root {\n");
    for (const auto &[name, value] : theme_variables(theme, font_scale_key))
        css += QStringLiteral("  %1: %2;\n").arg(name, value);
    css += QStringLiteral("}\n");
    return css;
}

QString theme_update_script(const QString &theme, const QString &font_scale_key)
{
    QJsonObject vars;
    for (const auto &[name, value] : theme_variables(theme, font_scale_key))
        vars.insert(name, value);
    // The lists measure their rows once; a resize makes them measure and draw again.
    return QStringLiteral("(function(){var v=") + script_json(vars) +
           QStringLiteral(";var s=document.documentElement.style;for(var k in v)s.setProperty(k,v[k]);"
                          "window.dispatchEvent(new Event('resize'));return true;})()");
}

QString render_screen_page(const ScreenPage &page)
{
    QString html;
    html.reserve(page.body.size() + page.style.size() + page.script.size() + 2048);
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n<title>");
    html += page.title.toHtmlEscaped();
    html += QStringLiteral("</title>\n"
                           "<link rel=\"preconnect\" href=\"https://fonts.googleapis.com\">\n"
                           "<link rel=\"stylesheet\" "
                           "href=\"https://fonts.googleapis.com/"
                           "css2?family=Noto+Sans+JP:wght@400;500;700;900&amp;display=swap\">\n"
                           "<style>\n");
    html += get_theme_style_block(page.theme.theme, page.theme.font_scale_key);
    html += page_resource(QStringLiteral("web_theme.css"));
    html += page.style;
    html += QStringLiteral("\n</style>\n</head>\n<body>\n");
    html += page.body;
    if (!page.script.isEmpty()) {
        html += QStringLiteral("\n<script>\n");
        html += page.script;
        html += QStringLiteral("\n</script>");
    }
    html += QStringLiteral("\n</body>\n</html>\n");
    return html;
}

QString script_json_parse(const QString &json_text)
{
    QString out;
    out.reserve(json_text.size() + json_text.size() / 8 + 16);
    out += QStringLiteral("JSON.parse('");
    for (const QChar c : json_text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\'':
            out += QStringLiteral("\\'");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '<': // no "</script>" or "<!--" in the script text, wherever it is put
            out += QStringLiteral("\\x3c");
            break;
        case 0x2028:
            out += QStringLiteral("\\u2028");
            break;
        case 0x2029:
            out += QStringLiteral("\\u2029");
            break;
        default:
            out += c;
        }
    }
    out += QStringLiteral("')");
    return out;
}

QString script_json(const QJsonValue &value)
{
    // QJsonDocument writes only arrays and objects: wrap the value and take the brackets off again.
    QString text = QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
    text = text.mid(1, text.size() - 2);
    text.replace(QStringLiteral("</"), QStringLiteral("<\\/"));
    text.replace(QStringLiteral("<!--"), QStringLiteral("\\u003c!--"));
    // JSON allows the two line separators raw; script engines before ES2019 end a literal there.
    text.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    text.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return text;
}

} // namespace orvane
