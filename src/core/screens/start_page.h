// The start page ("ホーム"): the three steps of a quote, the main lists, the banner of purchase
// matches that wait for the user, and the user's shortcut tiles. A pure function of its data.
#pragma once

#include "db/database.h"
#include "db/records.h"
#include "payments/payment_status.h"
#include "screens/web_theme.h"

#include <QMap>
#include <QString>

namespace orvane {

// The network location shown and looked up for a shortcut: host and port, or the whole address when
// it has no host. Credentials in the address are left out, so they are neither shown nor sent to the
// icon service.
QString shortcut_location(const QString &url);

// The start page. shortcuts: the registered slots as list_shortcuts gives them, slot → shortcut
// (slots outside 0..SHORTCUT_SLOT_COUNT-1 are not shown); pending_matches: purchases waiting for a
// match decision (0 or less shows no banner; callers count a failed count as 0); overdue: the
// invoices past their due date with something owed (none: no line), linking to 「入金管理」;
// purchases_syncing: the purchase sync after start-up is still running (its banner instead of the
// count).
QString render_start_page_html(const QMap<int, Shortcut> &shortcuts, int pending_matches,
                               const ThemeChoice &theme, const OverdueSummary &overdue = {},
                               bool purchases_syncing = false);

} // namespace orvane
