// The 「入金管理」 screen.
#include "payments/payments_page.h"

#include "db/database.h"
#include "db/sql_util.h"
#include "screens/list_table.h"
#include "screens/page_resources.h"

namespace orvane {

QString payments_rows_json(const std::vector<InvoiceBalance> &open)
{
    ListRowsJson json;
    for (const InvoiceBalance &b : open) {
        json.begin_row();
        json.add(static_cast<qint64>(b.id));
        json.add(b.number);
        json.add(b.customer_name);
        json.add(b.project_name);
        json.add(b.issued_on);
        json.add(b.due_date.value_or(QString()));
        json.add(payment_state_key(b.status.state));
        json.add(payment_status_label(b.status));
        json.add(static_cast<qint64>(b.status.total));
        json.add(static_cast<qint64>(b.status.left));
        json.add(static_cast<qint64>(b.status.overdue_days));
        json.add(b.last_reminder.left(10));
        json.add(static_cast<qint64>(b.status.settled));
        json.end_row();
    }
    return json.take();
}

QString payments_set_data_script(const QString &rows_json)
{
    return QStringLiteral("if(!window.paymentsList)return false;window.paymentsList.setData(") + rows_json +
           QStringLiteral(");return true;");
}

QString read_payments_set_data_script(const QDate &today)
{
    return payments_set_data_script(payments_rows_json(read_open_invoice_balances(today)));
}

QString render_payments_shell(const ThemeChoice &theme)
{
    QString body = QStringLiteral(
        "<div class=\"list-screen page\" id=\"paymentsScreen\">\n<h1>入金管理</h1>\n"
        "<div "
        "class=\"hint\">"
        "未回収の請求書です（お支払期限を過ぎたものが先頭）。入金を確認したら「入金」で記録します。"
        "まとめて入金があったときは、チェックを付けて「選択を入金済にする」を押してください。</div>\n"
        "<div class=\"top-row\">\n"
        "<input type=\"search\" id=\"searchInput\" placeholder=\"番号・顧客名・案件名で検索...\" "
        "autocomplete=\"off\">\n"
        "<select id=\"groupSelect\" title=\"並べ方\"><option value=\"due\">お支払期限順</option>"
        "<option value=\"customer\">顧客別</option></select>\n"
        "<label class=\"overdue-only\"><input type=\"checkbox\" id=\"overdueOnly\"> 期限超過のみ</label>\n"
        "<div class=\"selection-actions\" id=\"selectionActions\" hidden>"
        "<span class=\"selection-count\" id=\"selectionCount\"></span>"
        "<button type=\"button\" class=\"btn primary\" id=\"markPaidBtn\">選択を入金済にする</button>"
        "<button type=\"button\" class=\"btn\" id=\"remindBtn\">選択の督促メール</button>"
        "</div>\n<div class=\"spacer\"></div>\n"
        "<span class=\"owed-sum\" id=\"owedSum\"></span>\n"
        "</div>\n<div class=\"card list-card\"><div class=\"table-scroll list-scroll\" id=\"listScroll\">\n"
        "<table id=\"paymentsTable\" class=\"resizable\">\n<thead><tr>"
        "<th class=\"c-check\"><input type=\"checkbox\" id=\"selectAll\" title=\"表示中をすべて選択\"></th>"
        "<th class=\"c-state\">状況</th><th class=\"c-due\">お支払期限</th><th "
        "class=\"c-number\">請求書番号</th>"
        "<th class=\"c-customer\">顧客名</th><th class=\"c-subject\">案件名</th>"
        "<th class=\"c-amount\">請求額</th><th class=\"c-left\">残額</th><th class=\"c-ops ops\">操作</th>"
        "</tr></thead>\n<tbody></tbody>\n</table>\n</div></div>\n</div>\n");

    ScreenPage page;
    page.title = QStringLiteral("入金管理");
    page.theme = theme;
    page.style = list_table_css() + page_resource(QStringLiteral("payments_page.css"));
    page.body = body;
    page.script = list_table_script() + page_resource(QStringLiteral("payments_page.js"));
    return render_screen_page(page);
}

QString render_payments_shell()
{
    return render_payments_shell(resolve_theme_settings({}, {}));
}

} // namespace orvane
