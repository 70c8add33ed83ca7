// The resizable-column tables of the list screens: the style and the script that every list screen
// pastes into its page. A screen wraps its table in <div class="table-scroll">, gives the table the
// class "resizable" and an id, sets initial widths on the header cells, and calls
// makeColumnsResizable(id) once the table exists.
#pragma once

#include <QString>

namespace orvane {

const QString &resizable_table_css();
const QString &resizable_table_script();

} // namespace orvane
