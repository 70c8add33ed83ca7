// The frame the sales and inventory pages share: heading, lead, pending banner, the three summary
// figures, the filter bar and the list card. Each page gives its own texts, table and menus; the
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
    QString lead_html;           // the line under the heading
    QString notes_html;          // whole blocks between the lead and the pending banner
    QString pending_html;        // the banner's text under its title
    QString hint_html;           // whole blocks between the banner and the figures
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
