// The frame the sales and inventory pages share: the heading with the three summary figures on one
// line, the explanations and the pending banner folded to a line each (a click opens them), the
// filter bar and the list card, so that beside the quote panel at 1280 × 800 the list keeps ten
// rows. Each page gives its own texts, table and menus; the
// rows arrive later by script.
#pragma once

#include "screens/web_theme.h"

#include <QString>
#include <vector>

namespace orvane {

struct PurchaseListShell
{
    struct Figure
    {
        QString label;
        QString value_id;
        QString initial; // the text shown before the rows arrive
        bool profit = false;
    };

    QString screen_id;
    QString title;               // page title and heading
    QString about_summary;       // the folded explanation's one line; empty: no such fold
    QString lead_html;           // the explanation, opened under that line
    QString hint_html;           // more of it, after the lead
    QString notes_html;          // whole blocks between the heading and the explanation
    QString pending_html;        // the banner's text, opened under its title
    std::vector<Figure> figures; // the first carries the chosen period after its label
    QString search_placeholder;
    QString reg_filter_title;
    QString buttons_html;    // whole buttons before 更新 and CSV export
    QString list_html;       // the table inside the list card
    QString after_list_html; // blocks after the list card, inside the screen
    QString menus_html;      // the row menus, after the screen
    QString script;          // the page's own script resource, loaded after purchase_lists.js
};

QString render_purchase_list_shell(const PurchaseListShell &shell, const ThemeChoice &theme);

} // namespace orvane
