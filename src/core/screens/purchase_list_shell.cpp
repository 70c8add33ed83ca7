#include "screens/purchase_list_shell.h"

#include "screens/list_table.h"
#include "screens/page_resources.h"

namespace orvane {

QString render_purchase_list_shell(const PurchaseListShell &shell, const ThemeChoice &theme)
{
    QString body = QStringLiteral("<div class=\"list-screen page\" id=\"") + shell.screen_id +
                   QStringLiteral("\">\n<div class=\"title-row\"><h1>") + shell.title +
                   QStringLiteral("</h1><div class=\"summary\">");
    bool first = true;
    for (const PurchaseListShell::Figure &f : shell.figures) {
        body += QStringLiteral("<span class=\"figure\"><span class=\"label\">") + f.label;
        if (first)
            body += QStringLiteral("<span id=\"periodSuffix\"></span>");
        first = false;
        body += QStringLiteral("</span><span class=\"value") +
                (f.profit ? QStringLiteral(" profit") : QString()) + QStringLiteral("\" id=\"") + f.value_id +
                QStringLiteral("\">") + f.initial + QStringLiteral("</span></span>");
    }
    body += QStringLiteral("</div></div>\n") + shell.notes_html;
    if (!shell.about_summary.isEmpty())
        body += QStringLiteral("<details class=\"fold hint\" id=\"aboutFold\"><summary>") +
                shell.about_summary + QStringLiteral("</summary><div class=\"fold-body\">") +
                shell.lead_html + shell.hint_html + QStringLiteral("</div></details>\n");
    body += QStringLiteral("<details class=\"fold warn-box\" id=\"pendingBanner\" hidden><summary>"
                           "<b id=\"pendingTitle\"></b></summary><div class=\"fold-body\">") +
            shell.pending_html + QStringLiteral("</div></details>\n");
    body +=
        QStringLiteral("<div class=\"top-row\">\n<input type=\"search\" id=\"searchInput\" placeholder=\"") +
        shell.search_placeholder +
        QStringLiteral("\" autocomplete=\"off\">\n"
                       "<select id=\"yearFilter\"><option value=\"\">年：すべて</option></select>\n"
                       "<select id=\"monthFilter\"><option value=\"\">月：すべて</option>");
    for (int m = 1; m <= 12; ++m)
        body += QStringLiteral("<option value=\"%1\">%2月</option>").arg(m, 2, 10, QLatin1Char('0')).arg(m);
    body +=
        QStringLiteral("</select>\n<select id=\"regFilter\" title=\"") + shell.reg_filter_title +
        QStringLiteral(
            "\"><option value=\"\">登録番号：すべて</option><option value=\"0\">登録番号：未入力のみ</option>"
            "<option value=\"1\">登録番号：入力済みのみ</option></select>\n"
            "<div class=\"spacer\"></div>\n") +
        shell.buttons_html +
        QStringLiteral(
            "<button type=\"button\" class=\"btn\" id=\"refreshBtn\" "
            "title=\"Haverlitの仕入れ記録を今すぐ再同期します\">↻ 更新</button>\n"
            "<button type=\"button\" class=\"btn\" id=\"exportBtn\">CSVエクスポート</button>\n"
            "</div>\n"
            "<div class=\"card list-card\"><div class=\"table-scroll list-scroll\" id=\"listScroll\">\n") +
        shell.list_html + QStringLiteral("</div></div>\n") + shell.after_list_html +
        QStringLiteral("</div>\n") + shell.menus_html;

    ScreenPage page;
    page.title = shell.title;
    page.theme = theme;
    page.style = list_table_css() + page_resource(QStringLiteral("purchase_lists.css"));
    page.body = body;
    page.script = list_table_script() + page_resource(QStringLiteral("purchase_lists.js")) +
                  page_resource(shell.script);
    return render_screen_page(page);
}

} // namespace orvane
