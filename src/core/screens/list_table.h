// The tables of the list screens: resizable columns and the list that draws only the rows in
// view (VirtualList). A screen puts the style and the script into its page, wraps its table in
// an element that scrolls, and hands its rows to a VirtualList.
#pragma once

#include <QString>

namespace orvane {

// Resizable columns alone: the table gets the class "resizable", the page calls
// makeColumnsResizable(id).
const QString &resizable_table_css();
const QString &resizable_table_script();

// Resizable columns and VirtualList together, as the list screens use them.
const QString &list_table_css();
const QString &list_table_script();

} // namespace orvane
