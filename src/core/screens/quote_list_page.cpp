// The quote and invoice lists.
//
// A heavy user has ten thousand documents and more. The page carries no rows: they arrive as
// compact JSON and the list script draws only those in view, so the page answers at once and a
// change of the documents replaces the data without a reload. The three drop-down menus exist
// once in the page and are filled for the row whose trigger opened them.
#include "screens/quote_list_page.h"

#include "billing/combined_invoice.h"
#include "db/database.h"
#include "db/purchases.h"
#include "db/quotes.h"
#include "db/sql_util.h"
#include "documents/quote_render.h"
#include "errors.h"
#include "money/money.h"
#include "platform/run_in_parts.h"
#include "screens/list_table.h"
#include "screens/page_resources.h"

#include <algorithm>

namespace orvane {

namespace {

// A stored date that cannot be read must not take the whole list down: the row shows the id alone.
QString list_number(const QuoteSummary &q)
{
    const QString basis =
        q.document_type == DOCUMENT_TYPE_INVOICE ? q.issued_at.value_or(QString()) : q.created_at;
    if (basis.isEmpty()) // today's date, as for a document not stored yet
        return build_quote_number({}, q.id).number;
    return quote_number_text(basis, q.id).value_or(QStringLiteral("-") + QString::number(q.id));
}

void append_menu_item(QString &html, const char *action, const QString &label, const QString &tooltip = {},
                      const char *extra_class = nullptr, const char *when = nullptr)
{
    html += QStringLiteral("<button type=\"button\" class=\"menu-item");
    if (extra_class) {
        html += QLatin1Char(' ');
        html += QLatin1String(extra_class);
    }
    html += QLatin1Char('"');
    if (action) {
        html += QStringLiteral(" data-menu-action=\"");
        html += QLatin1String(action);
        html += QLatin1Char('"');
    } else {
        html += QStringLiteral(" disabled");
    }
    if (when) {
        html += QStringLiteral(" data-when=\"");
        html += QLatin1String(when);
        html += QLatin1Char('"');
    }
    if (!tooltip.isEmpty()) {
        html += QStringLiteral(" title=\"");
        html += tooltip.toHtmlEscaped();
        html += QLatin1Char('"');
    }
    html += QLatin1Char('>');
    html += label.toHtmlEscaped();
    html += QStringLiteral("</button>\n");
}

QString shared_menus()
{
    QString html;
    html += QStringLiteral("<div class=\"dropdown-menu\" id=\"pdfMenu\">\n");
    append_menu_item(html, "quote-pdf-save", QStringLiteral("名前を付けて保存..."));
    append_menu_item(html, "quote-pdf-open", QStringLiteral("アプリ内で開く"));
    append_menu_item(html, "quote-pdf-fax", QStringLiteral("FAX送付状を付けてアプリ内で開く"),
                     QStringLiteral("宛先・発信元・件名・枚数を記したFAX送付状を先頭に付けて開きます。"
                                    "FAXプリンタドライバへの印刷にお使いください。"));
    append_menu_item(html, "quote-pdf-email", QStringLiteral("メールで送る"));
    html += QStringLiteral("</div>\n<div class=\"dropdown-menu\" id=\"dnMenu\">\n");
    append_menu_item(html, "quote-dn-save", QStringLiteral("名前を付けて保存..."));
    append_menu_item(html, "quote-dn-open", QStringLiteral("アプリ内で開く"));
    append_menu_item(
        html, "quote-dn-fax", QStringLiteral("FAX送付状を付けてアプリ内で開く"),
        QStringLiteral("宛先・発信元・件名・枚数を記したFAX送付状を付けて、アプリ内で開きます。"));
    append_menu_item(html, "quote-dn-email", QStringLiteral("メールで送る"));
    html += QStringLiteral("</div>\n<div class=\"dropdown-menu\" id=\"moreMenu\">\n");
    append_menu_item(html, "quote-duplicate", QStringLiteral("複製"),
                     QStringLiteral("この内容を新しい1件として複製し、編集パネルへ読み込みます"
                                    "（保存するまでDBには反映されません）"));
    append_menu_item(html, "quote-open-urls", QStringLiteral("仕入先を開く"), {}, nullptr, "urls");
    append_menu_item(html, nullptr, QStringLiteral("仕入先を開く"),
                     QStringLiteral("仕入先URLが記録された明細がありません"), nullptr, "nourls");
    append_menu_item(html, "quote-invoice", QStringLiteral("請求書化"), {}, nullptr, "quote");
    append_menu_item(html, "quote-invoice-discount", QStringLiteral("⚠ 税込み価格で請求書化"),
                     QStringLiteral("消費税分(10%)を値引きして請求書化します。"
                                    "誤って押した場合は「税込み扱いを解除」で戻せます。"),
                     "warn", "quote");
    append_menu_item(
        html, "quote-revert-to-quote", QStringLiteral("見積に戻す（取り消し）"),
        QStringLiteral("請求書一覧から取り消し、明細・宛先はそのまま見積に戻します（削除はされません）。"),
        nullptr, "invoice");
    append_menu_item(
        html, "quote-clear-tax-included", QStringLiteral("税込み扱いを解除"),
        QStringLiteral("この見積・請求書の明細を、通常の税抜き計算（小計→消費税10%）へ戻します。"), "warn",
        "taxinc");
    html += QStringLiteral("<div class=\"menu-sep\"></div>\n");
    append_menu_item(html, "quote-delete", QStringLiteral("削除"), {}, "danger");
    html += QStringLiteral("</div>\n");
    // The payment badge's menu (invoices only).
    html += QStringLiteral("<div class=\"dropdown-menu\" id=\"payMenu\">\n");
    append_menu_item(html, "payment-record", QStringLiteral("入金を記録..."), {}, nullptr, "owed");
    append_menu_item(html, "payment-history", QStringLiteral("入金履歴・領収書..."));
    append_menu_item(
        html, "payment-remind", QStringLiteral("督促メールを作成..."),
        QStringLiteral("お支払期限を過ぎた請求書の督促メールを、設定のテンプレートで作成します。"), nullptr,
        "overdue");
    append_menu_item(html, "payments-open", QStringLiteral("入金管理を開く"));
    html += QStringLiteral("</div>\n");
    return html;
}

} // namespace

QuoteListRow quote_list_row(const QuoteSummary &q, bool removed_source)
{
    QuoteListRow row;
    row.id = q.id;
    row.invoice = q.document_type == DOCUMENT_TYPE_INVOICE;
    row.sent = q.sent;
    row.number = list_number(q);
    row.date = q.created_at.left(10);
    row.customer_name = q.customer_name;
    row.project_name = q.project_name;
    // The rates of the document's own date, as it prints (an invoice's issue day, else the day it
    // was made), read from the stored text: asking the clock for today once per row of ten
    // thousand costs more than the whole money rule.
    const QString basis = row.invoice ? q.issued_at.value_or(q.created_at) : q.created_at;
    const TotalAndProfit amounts =
        total_and_gross_profit(q.amounts, q.tax_rounding, QDate::fromString(basis.left(10), Qt::ISODate));
    row.total = amounts.total;
    row.profit = amounts.profit;
    row.has_source_url = q.has_source_url;
    row.has_tax_included = q.has_tax_included;
    row.removed_source = removed_source;
    return row;
}

std::vector<QuoteListRow> read_quote_list_rows(SQLite::Database &db, bool invoices_only, const QDate &today)
{
    const std::vector<QuoteSummary> quotes = list_quote_summaries(
        db, invoices_only ? std::optional<QString>(DOCUMENT_TYPE_INVOICE) : std::optional<QString>());
    const QSet<std::int64_t> flagged = list_quote_ids_with_removed_source_allocations(db);
    const QHash<std::int64_t, PaymentSums> paid = read_payment_sums(db);
    const QHash<std::int64_t, QString> reminded = read_last_reminders(db);
    const QHash<std::int64_t, QString> billed = billed_numbers(db);
    // The money rules of each row are pure and take most of the read of years of documents: the
    // rows are made in parts side by side, one part per core.
    std::vector<QuoteListRow> rows(quotes.size());
    auto make_rows = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const QuoteSummary &q = quotes[i];
            QuoteListRow row = quote_list_row(q, flagged.contains(q.id));
            if (row.invoice) {
                const std::optional<QString> due =
                    q.due_date && !q.due_date->isEmpty() ? q.due_date : std::optional<QString>();
                row.payment = payment_status(static_cast<std::int64_t>(round_half_even(row.total)),
                                             paid.value(q.id).settled(), due, today);
                row.last_reminder = reminded.value(q.id);
            }
            if (const auto it = billed.constFind(q.id); it != billed.constEnd())
                row.billed_mark = billed_mark(*it);
            rows[i] = std::move(row);
        }
    };
    run_in_parts(quotes.size(), make_rows);
    return rows;
}

QString quote_list_rows_json(const std::vector<QuoteListRow> &rows)
{
    ListRowsJson json;
    for (const QuoteListRow &r : rows) {
        json.begin_row();
        json.add(static_cast<qint64>(r.id));
        json.add_flag(r.invoice);
        json.add_flag(r.sent);
        json.add(r.number);
        json.add(r.date);
        json.add(r.customer_name);
        json.add(r.project_name);
        json.add(format_yen(r.total));
        json.add(format_yen(r.profit));
        json.add_flag(r.has_source_url);
        json.add_flag(r.has_tax_included);
        json.add_flag(r.removed_source);
        json.add(r.payment ? payment_state_key(r.payment->state) : QString());
        json.add(r.payment ? payment_status_label(*r.payment) : QString());
        json.add(static_cast<qint64>(r.payment ? r.payment->left : 0));
        json.add(static_cast<qint64>(r.payment ? r.payment->overpaid : 0));
        json.add(r.last_reminder.left(10));
        json.add(r.billed_mark);
        json.end_row();
    }
    return json.take();
}

QString read_quote_list_update_script(const QList<std::int64_t> &ids, const QDate &today)
{
    std::vector<QuoteListRow> rows;
    sql::read([&](SQLite::Database &db) {
        const QHash<std::int64_t, QString> billed = billed_numbers(db);
        for (std::int64_t id : ids) {
            const std::optional<Quote> quote = get_quote(db, id);
            if (!quote)
                continue;
            QuoteSummary q;
            q.id = quote->id;
            q.customer_name = quote->customer_name;
            q.project_name = quote->project_name;
            q.created_at = quote->created_at;
            q.document_type = quote->document_type;
            q.issued_at = quote->issued_at;
            q.sent = quote->sent;
            q.tax_rounding = quote->tax_rounding;
            q.due_date = quote->due_date;
            q.customer_id = quote->customer_id;
            q.amounts = list_quote_items(db, id);
            for (const LineItem &item : q.amounts) {
                q.has_source_url = q.has_source_url || !item.source_url.trimmed().isEmpty();
                q.has_tax_included = q.has_tax_included || item.tax_included;
            }
            QuoteListRow row = quote_list_row(q, quote_has_removed_source_allocation(db, q.id));
            if (const std::optional<InvoiceBalance> b = read_invoice_balance(db, id, today)) {
                row.payment = b->status;
                row.last_reminder = b->last_reminder;
            }
            if (const auto it = billed.constFind(q.id); it != billed.constEnd())
                row.billed_mark = billed_mark(*it);
            rows.push_back(std::move(row));
        }
    });
    // A list page that has no rows yet (its tab was elsewhere and it loads anew) asks for all of them.
    return QStringLiteral(
               "if(!window.quoteList)return false;"
               "if(!window.quoteList.loaded){console.log('velorande:quote-list-reload:1');return true;}"
               "window.quoteList.updateRows(") +
           quote_list_rows_json(rows) + QStringLiteral(");return true;");
}

QString read_quote_list_json(bool invoices_only)
{
    SQLite::Database db = get_connection();
    return quote_list_rows_json(read_quote_list_rows(db, invoices_only));
}

QString render_quote_list_shell(bool invoices_only, const ThemeChoice &theme)
{
    const QString title = invoices_only ? QStringLiteral("請求書一覧") : QStringLiteral("見積一覧");

    QString body;
    body += invoices_only
                ? QStringLiteral(
                      "<div class=\"list-screen page\" id=\"listScreen\" data-invoices-only=\"1\">\n<h1>")
                : QStringLiteral("<div class=\"list-screen page\" id=\"listScreen\">\n<h1>");
    body += title;
    body += QStringLiteral(
        "</h1>\n<details class=\"fold hint\" id=\"aboutFold\"><summary>「想定粗利額」と「送付」について"
        "</summary><div class=\"fold-body\">「想定粗利額」は 請求総額（税込）− 原価 のおおよその金額です。"
        "「送付」のバッジはクリックで切り替えられます。</div></details>\n"
        "<div class=\"top-row\">\n"
        "<input type=\"search\" id=\"searchInput\" placeholder=\"番号・日付・顧客名・案件名で検索...\" "
        "autocomplete=\"off\">\n"
        "<div class=\"selection-actions\" id=\"selectionActions\" hidden>"
        "<span class=\"selection-count\" id=\"selectionCount\"></span>"
        "<button type=\"button\" class=\"btn\" id=\"mergeBtn\" disabled>統合</button>"
        "<button type=\"button\" class=\"btn danger\" id=\"bulkDeleteBtn\" disabled>削除</button>"
        "</div>\n");
    if (invoices_only)
        body += QStringLiteral(
            "<select id=\"payFilter\" title=\"入金状況で絞り込み\">"
            "<option value=\"\">入金状況: すべて</option><option value=\"open\">未回収（入金済以外）</option>"
            "<option value=\"unpaid\">未入金</option><option value=\"partial\">一部入金</option>"
            "<option value=\"overdue\">期限超過</option><option value=\"paid\">入金済</option></select>"
            "<span class=\"owed-sum\" id=\"owedSum\"></span>\n");
    body += QStringLiteral("<div class=\"spacer\"></div>\n");
    body += invoices_only ? QStringLiteral("<button type=\"button\" class=\"btn\" id=\"combinedBtn\">"
                                           "まとめて請求書を作成</button>\n"
                                           "<button type=\"button\" class=\"btn primary\" id=\"newBtn\">"
                                           "＋ 見積書なしで請求書を新規作成</button>\n")
                          : QStringLiteral("<button type=\"button\" class=\"btn primary\" id=\"newBtn\">"
                                           "＋ 新規見積を作成</button>\n");
    body += QStringLiteral(
        "</div>\n<div class=\"card list-card\"><div class=\"table-scroll list-scroll\" id=\"listScroll\">\n"
        "<table id=\"quoteTable\" class=\"resizable\">\n<thead><tr>"
        "<th class=\"c-check\"><input type=\"checkbox\" id=\"selectAll\" title=\"すべて選択\"></th>"
        "<th class=\"c-kind\">種別</th><th class=\"c-sent\">送付</th>");
    if (invoices_only)
        body += QStringLiteral("<th class=\"c-pay\">入金</th>");
    body += QStringLiteral("<th class=\"c-number\">番号</th><th class=\"c-date\">日付</th>"
                           "<th class=\"c-customer\">顧客名<span class=\"narrow-only\"> / 案件名</span></th>"
                           "<th class=\"c-subject\">案件名</th><th class=\"c-amount\">金額</th>"
                           "<th class=\"c-profit\">想定粗利額</th><th class=\"c-ops ops\">操作</th>"
                           "</tr></thead>\n<tbody></tbody>\n</table>\n</div></div>\n</div>\n");
    body += shared_menus();

    ScreenPage page;
    page.title = title;
    page.theme = theme;
    page.style = list_table_css() + page_resource(QStringLiteral("quote_list.css"));
    page.body = body;
    page.script = list_table_script() + page_resource(QStringLiteral("quote_list.js"));
    return render_screen_page(page);
}

QString render_quote_list_shell(bool invoices_only, const QString &theme, const QString &font_scale_key)
{
    return render_quote_list_shell(invoices_only, resolve_theme_settings(theme, font_scale_key));
}

QString quote_list_set_data_script(const QString &rows_json)
{
    return QStringLiteral("if(!window.quoteList)return false;window.quoteList.setData(") +
           script_json_parse(rows_json) + QStringLiteral(");return true;");
}

QString quote_list_patch_json(SQLite::Database &db, bool invoices_only,
                              const QList<std::int64_t> &changed_ids, const QDate &today)
{
    std::vector<QuoteSummary> present;
    QList<qint64> removed;
    for (std::int64_t id : changed_ids) {
        std::optional<QuoteSummary> q = get_quote_summary(db, id);
        if (q && (!invoices_only || q->document_type == DOCUMENT_TYPE_INVOICE))
            present.push_back(std::move(*q));
        else
            removed << id;
    }
    // The list's order (newest created first), so that each row's predecessor is in place first.
    std::sort(present.begin(), present.end(), [](const QuoteSummary &a, const QuoteSummary &b) {
        return a.created_at != b.created_at ? a.created_at > b.created_at : a.id > b.id;
    });
    const QHash<std::int64_t, QString> billed = billed_numbers(db);
    std::vector<QuoteListRow> rows;
    std::vector<std::optional<qint64>> after;
    // The row just before in the list's order: the oldest of those created later (ties: larger id).
    // A stored date is found through the date index from that date on; a document without one
    // sorts as the empty text, which no index finds, and takes the scan.
    static const char *const before_dated =
        "SELECT id FROM quotes WHERE created_at >= ?1 AND (created_at > ?1 OR id > ?2) "
        "ORDER BY created_at ASC, id ASC LIMIT 1";
    static const char *const before_dated_invoice = "SELECT id FROM quotes WHERE document_type = ?3 AND "
                                                    "created_at >= ?1 AND (created_at > ?1 OR id > ?2) "
                                                    "ORDER BY created_at ASC, id ASC LIMIT 1";
    static const char *const before_any = "SELECT id FROM quotes WHERE IFNULL(created_at, '') > ?1 OR "
                                          "(IFNULL(created_at, '') = ?1 AND id > ?2) "
                                          "ORDER BY IFNULL(created_at, '') ASC, id ASC LIMIT 1";
    static const char *const before_invoice =
        "SELECT id FROM quotes WHERE document_type = ?3 AND (IFNULL(created_at, '') > ?1 OR "
        "(IFNULL(created_at, '') = ?1 AND id > ?2)) ORDER BY IFNULL(created_at, '') ASC, id ASC LIMIT 1";
    SQLite::Statement dated(db, invoices_only ? before_dated_invoice : before_dated);
    SQLite::Statement undated(db, invoices_only ? before_invoice : before_any);
    for (const QuoteSummary &q : present) {
        QuoteListRow row = quote_list_row(q, quote_has_removed_source_allocation(db, q.id));
        if (row.invoice) {
            if (const std::optional<InvoiceBalance> b = read_invoice_balance(db, q.id, today)) {
                row.payment = b->status;
                row.last_reminder = b->last_reminder;
            }
        }
        if (const auto it = billed.constFind(q.id); it != billed.constEnd())
            row.billed_mark = billed_mark(*it);
        rows.push_back(std::move(row));
        SQLite::Statement &before = q.created_at.isEmpty() ? undated : dated;
        before.reset();
        before.clearBindings();
        before.bind(1, q.created_at.toStdString());
        before.bind(2, static_cast<std::int64_t>(q.id));
        if (invoices_only)
            before.bind(3, DOCUMENT_TYPE_INVOICE.toStdString());
        after.push_back(before.executeStep() ? std::optional<qint64>(before.getColumn(0).getInt64())
                                             : std::nullopt);
    }
    return list_patch_json(quote_list_rows_json(rows), after, removed);
}

QString quote_list_patch_script(bool invoices_only, const QList<std::int64_t> &changed_ids)
{
    SQLite::Database db = get_connection();
    return QStringLiteral(
               "if(!window.quoteList||!window.quoteList.loaded)return false;window.quoteList.patch(") +
           quote_list_patch_json(db, invoices_only, changed_ids) + QStringLiteral(");return true;");
}

} // namespace orvane
