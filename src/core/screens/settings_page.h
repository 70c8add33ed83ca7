// The settings screen ("基本設定"): display, quote defaults, mail and fax-cover templates, company and
// bank details, seal image and backup folder, as one page whose buttons send their requests over the
// page bridge. The template editors show placeholders as chips and read them back as "{key}".
#pragma once

#include "db/records.h"

#include <QString>
#include <utility>
#include <vector>

namespace orvane {

// The choices of the two display settings, stored key and label, in the order offered.
extern const std::vector<std::pair<QString, QString>> THEME_LABELS;
extern const std::vector<std::pair<QString, QString>> FONT_SCALE_LABELS;

// The placeholders a template may contain (key without braces, chip label), in chip order.
extern const std::vector<std::pair<QString, QString>> TEMPLATE_PLACEHOLDERS;

// The editor content for a stored template: text parts escaped with line breaks as <br>, each known
// placeholder as a chip; unknown brace texts stay text.
QString template_editor_html(const QString &text);

// The page for the given settings; the page's own theme and font size are taken from them ("dark"
// and "100" when empty). The seal image, when set and present, is read and embedded.
QString render_settings_page_html(const Settings &settings);

// The page for the stored settings.
QString render_settings_page_html();

} // namespace orvane
