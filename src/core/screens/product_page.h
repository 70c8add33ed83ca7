// The product master ("商品マスタ"): the list of fixed-price items and the form that creates, edits
// and deletes them; the page sends its actions over the bridge. A pure function of its data, with a
// form that reads the current database state.
#pragma once

#include "db/records.h"
#include "screens/web_theme.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

// The page for the given products (in list order); the selected product is marked and loaded into
// the form when the page opens. Nothing is read.
QString render_product_page_html(const std::vector<Product> &products,
                                 std::optional<std::int64_t> selected_id, const ThemeChoice &theme);

// The page from the current database state; an empty theme or font scale is taken from the settings.
QString render_product_page_html(std::optional<std::int64_t> selected_id = std::nullopt,
                                 const QString &theme = {}, const QString &font_scale_key = {});

} // namespace orvane
