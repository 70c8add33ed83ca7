// The sales screen. Fifty thousand lines are ordinary for a heavy user: the rows are read in one
// connection, written as compact JSON, and drawn a screenful at a time by the page script, which
// also keeps the period filters and the three summary figures.
#include "screens/sales_page.h"

#include "db/database.h"
#include "db/purchase_reads.h"
#include "db/purchases.h"
#include "db/quotes.h"
#include "documents/quote_render.h"
#include "money/money.h"
#include "screens/list_table.h"
#include "screens/page_resources.h"
#include "screens/purchase_list_shell.h"

#include <QJsonObject>
#include <cmath>

namespace orvane {

namespace {

// Whole yen, half to even; the page adds the separators.
qint64 whole_yen(double amount)
{
    const double whole = std::isfinite(amount) ? round_half_even(amount) : 0;
    return std::fabs(whole) < 9e15 ? static_cast<qint64>(whole) : 0;
}

} // namespace

double calc_line_profit(const SalesLine &item)
{
    return item.line_profit;
}

double estimated_line_profit(double sale_price, bool tax_included, double unit_price, double quantity)
{
    const double price = tax_included ? sale_price : sale_price * (1.0 + TAX_RATE);
    return (price - unit_price) * quantity;
}

SalesRow sales_row(const SalesLine &line, const Purchase *matched, const InvoiceNumbers &numbers)
{
    SalesRow row;
    row.item_id = line.item_id;
    row.date = line.issued_at.value_or(QString()).left(10);
    row.customer_name = line.customer_name;
    row.project_name = line.project_name;
    row.product_name = line.product_name;
    row.quantity = line.quantity;
    row.unit = line.unit;
    row.unit_cost = line.unit_price;
    if (matched) {
        row.matched_purchase_id = matched->id;
        row.real_cost = matched->total_price;
    }
    row.line_total = line.sale_price * static_cast<double>(line.quantity);
    row.profit = calc_line_profit(line);
    row.shop = numbers.sales_shop(line, matched);
    row.has_purchase = matched || line.unit_price > 0 || !line.source_url.isEmpty();
    row.has_source_page = !shop_host(line.source_url).isEmpty();
    row.number = numbers.for_sales(line, matched);
    return row;
}

SalesScreenData read_sales_screen_data(SQLite::Database &db)
{
    const std::vector<SalesLine> lines = list_invoiced_sales_items(db);
    const QHash<std::int64_t, Purchase> matches = read_sales_matches(db);
    const InvoiceNumbers numbers = InvoiceNumbers::from_store(db);
    SalesScreenData data;
    data.pending_count = count_pending_purchase_matches(db);
    data.rows.reserve(lines.size());
    for (const SalesLine &line : lines) {
        const auto it = matches.constFind(line.item_id);
        data.rows.push_back(sales_row(line, it == matches.cend() ? nullptr : &it.value(), numbers));
    }
    return data;
}

QString sales_rows_json(const std::vector<SalesRow> &rows)
{
    ListRowsJson json;
    for (const SalesRow &r : rows) {
        json.begin_row();
        json.add(static_cast<qint64>(r.item_id));
        json.add(r.date);
        json.add(r.customer_name);
        json.add(r.project_name);
        json.add(r.product_name);
        json.add(static_cast<qint64>(r.quantity));
        json.add(r.unit);
        json.add(whole_yen(r.unit_cost));
        json.add_flag(r.matched_purchase_id.has_value());
        json.add(static_cast<qint64>(r.matched_purchase_id.value_or(0)));
        json.add(whole_yen(r.real_cost));
        json.add(whole_yen(r.line_total));
        json.add(whole_yen(r.profit));
        json.add(r.shop);
        json.add_flag(r.has_purchase);
        json.add_flag(r.has_source_page);
        json.add(r.number.number);
        json.add_flag(r.number.own);
        json.end_row();
    }
    return json.take();
}

QString render_sales_page_shell(const ThemeChoice &theme)
{
    PurchaseListShell shell;
    shell.screen_id = QStringLiteral("salesScreen");
    shell.title = QStringLiteral("売上明細");
    shell.about_summary =
        QStringLiteral("この画面について（<span class=\"faint\">—</span> ＝ まだ突合できていない明細）");
    shell.lead_html = QStringLiteral(
        "請求書化された見積の明細を、発行日の新しい順に1行ずつ表示します（Orvaneプラス機能）。<br>"
        "「実仕入額」はHaverlitの仕入れ記録と突合できた場合のみ表示されます。");
    shell.pending_html = QStringLiteral(
        "仕入れ記録と請求書の明細の対応を、機械では確かめきれませんでした。在庫ページで、対応する明細を選ぶと"
        "、ここの「実仕入額」に反映されます。");
    shell.hint_html = QStringLiteral("<br><span class=\"faint\">—</span> ＝ Haverlitの仕入れ記録とまだ突合できて"
                                     "いない明細（原価は見積時点の値）");
    shell.figures = {
        {QStringLiteral("合計売上金額"), QStringLiteral("sumTotal"), QStringLiteral("0円")},
        {QStringLiteral("合計想定粗利額"), QStringLiteral("sumProfit"), QStringLiteral("0円"), true},
        {QStringLiteral("仕入れ記録との突合件数"), QStringLiteral("matchCount"), QStringLiteral("0 / 0件")}};
    shell.search_placeholder = QStringLiteral("日付・顧客名・案件名・商品名で検索...");
    shell.reg_filter_title = QStringLiteral(
        "インボイス登録番号が未入力の仕入れ品だけを探せます（作業費など仕入れの無い行は出ません）");
    shell.list_html = QStringLiteral(
        "<table id=\"salesTable\" class=\"resizable list-table\">\n<thead><tr>"
        "<th class=\"c-date\" style=\"width: 9%\">発行日</th>"
        "<th class=\"c-customer\" style=\"width: 12%\">顧客名<span class=\"narrow-only\"> / 案件名</span></th>"
        "<th class=\"c-project\" style=\"width: 13%\">案件名</th>"
        "<th class=\"c-product\" style=\"width: 20%\">商品名</th><th class=\"c-qty\" style=\"width: 7%\">数量</th>"
        "<th class=\"c-cost\" style=\"width: 11%\">原価<span class=\"wide-only\">（見積時点）</span></th>"
        "<th class=\"c-real\" style=\"width: 11%\">実仕入額</th>"
        "<th class=\"c-total\" style=\"width: 9%\">売上金額</th><th class=\"c-profit\" style=\"width: 8%\">想定粗利額</th>"
        "</tr></thead>\n<tbody></tbody>\n</table>\n");
    shell.menus_html = QStringLiteral(
        "<div class=\"dropdown-menu\" id=\"shopMenu\">\n"
        "<button type=\"button\" class=\"menu-item\" data-menu-action=\"sales-shop-open-source\" "
        "data-when=\"source\">"
        "取得元の商品ページを開く</button>\n"
        "<button type=\"button\" class=\"menu-item\" "
        "data-menu-action=\"sales-shop-search-item\">商品名＋購入店で検索</button>\n"
        "<button type=\"button\" class=\"menu-item\" data-menu-action=\"sales-shop-search-info\">"
        "購入店の情報（特定商取引法・登録番号）を探す</button>\n"
        "<div class=\"menu-sep\"></div>\n"
        "<button type=\"button\" class=\"menu-item\" data-menu-action=\"sales-shop-invoice\">"
        "インボイス登録番号を確認・登録…</button>\n"
        "</div>\n");
    shell.script = QStringLiteral("sales_page.js");
    return render_purchase_list_shell(shell, theme);
}

QString render_sales_page_shell(const QString &theme, const QString &font_scale_key)
{
    return render_sales_page_shell(resolve_theme_settings(theme, font_scale_key));
}

QString sales_set_data_script(const SalesScreenData &data)
{
    QJsonObject meta;
    meta.insert(QStringLiteral("pending"), data.pending_count);
    return QStringLiteral("if(!window.salesPage)return false;window.salesPage.setData(") +
           sales_rows_json(data.rows) + QLatin1Char(',') + script_json(meta) +
           QStringLiteral(");return true;");
}

QString read_sales_set_data_script()
{
    SQLite::Database db = get_connection();
    return sales_set_data_script(read_sales_screen_data(db));
}

} // namespace orvane
