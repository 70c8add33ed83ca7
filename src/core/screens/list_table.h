// The tables of the list screens: resizable columns and the list that draws only the rows in
// view (VirtualList). A screen puts the style and the script into its page, wraps its table in
// an element that scrolls, and hands its rows to a VirtualList.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace orvane {

// Resizable columns alone: the table gets the class "resizable", the page calls
// makeColumnsResizable(id).
const QString &resizable_table_css();
const QString &resizable_table_script();

// Resizable columns and VirtualList together, as the list screens use them.
const QString &list_table_css();
const QString &list_table_script();

// The rows of a list screen as a JSON array of arrays, written straight into one text (tens of
// thousands of rows: no document tree in between). Texts are escaped so that the result is also
// safe inside a script element ("<" is written \u003c, the line separators as escapes).
class ListRowsJson
{
public:
    ListRowsJson();
    void begin_row();
    void end_row();
    void add(qint64 number);
    void add_flag(bool flag); // 1 or 0
    void add(const QString &text);
    QString take();

private:
    void separate();

    QString m_text;
    bool m_first_row = true;
    bool m_first_cell = true;
};

// What a list page's patch takes after a change (VirtualList.patch): the changed rows (the JSON of
// ListRowsJson, in the list's order), for each the id of the row it follows in that order (nothing:
// it comes first), and the ids to take out. {"rows":[...],"after":[...],"removed":[...]}
QString list_patch_json(const QString &rows_json, const std::vector<std::optional<qint64>> &after,
                        const QList<qint64> &removed);

} // namespace orvane
