// The spreadsheet viewer's page: sheet tabs over the tables of a workbook read before.
#include "screens/excel_viewer.h"

#include "screens/page_resources.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace orvane {

namespace {

QString cell_style(const SheetCell *cell)
{
    if (!cell)
        return {};
    QStringList parts;
    if (cell->bold)
        parts << QStringLiteral("font-weight:bold");
    if (!cell->fill.isEmpty()) {
        parts << QStringLiteral("background:#") + cell->fill;
        // The page's text colour follows the theme and is light in the dark themes; on the light
        // fills that spreadsheets mostly use it would be unreadable, so a filled cell gets the text
        // colour that contrasts with its fill.
        const uint rgb = cell->fill.toUInt(nullptr, 16);
        const double luminance =
            0.299 * ((rgb >> 16) & 0xff) + 0.587 * ((rgb >> 8) & 0xff) + 0.114 * (rgb & 0xff);
        parts << (luminance > 140 ? QStringLiteral("color:#1a1a1a") : QStringLiteral("color:#ffffff"));
    }
    if (cell->numeric)
        parts << QStringLiteral("text-align:right");
    return parts.join(QLatin1Char(';'));
}

void append_sheet_table(QString &html, const WorkbookSheet &sheet)
{
    const int rows = std::min(sheet.max_row, MAX_ROWS);
    const int cols = std::min(sheet.max_col, MAX_COLS);
    // 0: an ordinary cell, 1: covered by a merged range, 2: the top-left cell of a merged range.
    std::vector<quint8> state(size_t(rows) * size_t(cols), 0);
    QHash<quint64, std::pair<int, int>> spans;
    auto index = [&](int r, int c) { return size_t(r - 1) * size_t(cols) + size_t(c - 1); };
    for (const MergedRange &m : sheet.merges) {
        if (m.top > rows || m.left > cols)
            continue;
        const int bottom = std::min(m.bottom, rows), right = std::min(m.right, cols);
        // Ranges that overlap an earlier one are broken files; the earlier range wins.
        if (state[index(m.top, m.left)] != 0)
            continue;
        spans.insert(sheet_cell_key(m.top, m.left), {bottom - m.top + 1, right - m.left + 1});
        for (int r = m.top; r <= bottom; ++r) {
            for (int c = m.left; c <= right; ++c) {
                if (state[index(r, c)] == 0)
                    state[index(r, c)] = 1;
            }
        }
        state[index(m.top, m.left)] = 2;
    }

    html += QStringLiteral("<table class=\"xlsx-table\">\n");
    for (int r = 1; r <= rows; ++r) {
        html += QStringLiteral("<tr>");
        for (int c = 1; c <= cols; ++c) {
            const quint8 s = state[index(r, c)];
            if (s == 1)
                continue;
            const SheetCell *cell = sheet.cell(r, c);
            html += QStringLiteral("<td style=\"%1\"").arg(cell_style(cell));
            if (s == 2) {
                const auto [row_span, col_span] = spans.value(sheet_cell_key(r, c));
                if (row_span > 1)
                    html += QStringLiteral(" rowspan=\"%1\"").arg(row_span);
                if (col_span > 1)
                    html += QStringLiteral(" colspan=\"%1\"").arg(col_span);
            }
            html += QLatin1Char('>');
            if (cell)
                html += cell->text.toHtmlEscaped();
            html += QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>");
}

} // namespace

QString render_workbook_html(const Workbook &workbook, const QString &file_name, const ThemeChoice &theme)
{
    QString tabs, panels;
    bool cut = false;
    for (size_t i = 0; i < workbook.sheets.size(); ++i) {
        const WorkbookSheet &sheet = workbook.sheets[i];
        const QString active = i == 0 ? QStringLiteral(" active") : QString();
        tabs += QStringLiteral("<button class=\"sheet-tab%1\" onclick=\"showSheet(%2)\">%3</button>")
                    .arg(active)
                    .arg(i)
                    .arg(sheet.name.toHtmlEscaped());
        panels += QStringLiteral("<div class=\"sheet-panel%1\" id=\"sheet-%2\">").arg(active).arg(i);
        append_sheet_table(panels, sheet);
        panels += QStringLiteral("</div>\n");
        cut = cut || sheet.is_cut();
    }

    QString body;
    body.reserve(panels.size() + tabs.size() + 1024);
    body += QStringLiteral("<h1>%1</h1>\n").arg(file_name.toHtmlEscaped());
    body += QStringLiteral("<p "
                           "class=\"hint\">"
                           "参照専用です（このアプリからExcel自体は編集できません）。ドラッグ選択・右クリック"
                           "で見積パネルの各欄へ取り込めます。</p>\n");
    if (cut) {
        body +=
            QStringLiteral(
                "<p class=\"note\">※行数・列数が多いため、先頭%1行・%2列までの表示に省略しています。</p>\n")
                .arg(MAX_ROWS)
                .arg(MAX_COLS);
    }
    body += QStringLiteral("<div class=\"sheet-tabs\">") + tabs + QStringLiteral("</div>\n");
    body += panels;

    ScreenPage page;
    page.title = file_name;
    page.theme = theme;
    page.style = page_resource(QStringLiteral("excel_viewer.css"));
    page.body = std::move(body);
    page.script = page_resource(QStringLiteral("excel_viewer.js"));
    return render_screen_page(page);
}

QString render_excel_html(const QString &path, const ThemeChoice &theme)
{
    return render_workbook_html(read_workbook(path), QFileInfo(path).fileName(), theme);
}

} // namespace orvane
