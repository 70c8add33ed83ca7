// The inventory screen and the form of hand-entered purchases. Twenty thousand purchases are a
// heavy user's ten years: the rows are read in one connection and drawn a screenful at a time by
// the page script, which also filters and sums them.
#include "screens/inventory_page.h"

#include "db/database.h"
#include "db/purchases.h"
#include "documents/quote_render.h"
#include "money/money.h"
#include "screens/list_table.h"
#include "screens/page_resources.h"
#include "screens/purchase_list_shell.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace orvane {

namespace {

const QString MENU_HTML = QStringLiteral(
    "<div class=\"dropdown-menu\" id=\"shopMenu\">\n"
    "<button type=\"button\" class=\"menu-item\" "
    "data-menu-action=\"inventory-shop-search-item\">商品名＋購入場所で検索</button>\n"
    "<button type=\"button\" class=\"menu-item\" data-menu-action=\"inventory-shop-search-info\">"
    "購入店の情報（特定商取引法・登録番号）を探す</button>\n"
    "<div class=\"menu-sep\"></div>\n"
    "<button type=\"button\" class=\"menu-item\" data-menu-action=\"inventory-shop-invoice\">"
    "インボイス登録番号を確認・登録…</button>\n"
    "</div>\n"
    "<div class=\"dropdown-menu\" id=\"candidateMenu\"></div>\n");

QString table_html(const char *id)
{
    return QStringLiteral("<table id=\"%1\" class=\"resizable list-table\">\n<thead><tr>"
                          "<th class=\"c-date\" style=\"width: 12%\">仕入日</th>"
                          "<th class=\"c-item\" style=\"width: 25%\">商品名</th>"
                          "<th class=\"c-qty\" style=\"width: 7%\">数量</th>"
                          "<th class=\"c-shop\" style=\"width: 24%\">仕入先</th>"
                          "<th class=\"c-amount\" style=\"width: 17%\">金額</th>"
                          "<th class=\"c-ops\" style=\"width: 15%\">操作</th>"
                          "</tr></thead>\n<tbody></tbody>\n</table>\n")
        .arg(QLatin1String(id));
}

QString text_field(const QString &value)
{
    return value.toHtmlEscaped();
}

// The form's values: strings as they are, numbers in their plain form, anything else empty.
QString field_text(const QJsonObject &form, const char *key)
{
    const QJsonValue v = form.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return {};
}

} // namespace

InventoryRow inventory_row(const Purchase &purchase, const InvoiceNumbers &numbers, int candidate_count)
{
    InventoryRow row;
    row.id = purchase.id;
    row.date = purchase.purchase_date.left(10);
    row.item_name = purchase.item_name;
    row.quantity = purchase.quantity;
    row.supplier_name = purchase.supplier_name;
    row.shop = purchase_shop(purchase);
    row.manual = purchase.source == QLatin1String("manual");
    row.total_price = purchase.total_price;
    row.tax_rate = purchase.tax_rate;
    row.number = numbers.for_purchase(purchase);
    row.candidate_count = candidate_count;
    return row;
}

InventoryScreenData read_inventory_screen_data(SQLite::Database &db)
{
    const std::vector<Purchase> listed = list_inventory_items(db);
    const std::vector<Purchase> dismissed = list_dismissed_inventory_items(db);
    const QMap<std::int64_t, std::vector<MatchCandidate>> candidates =
        list_all_purchase_match_candidates_grouped(db);
    const InvoiceNumbers numbers = InvoiceNumbers::from_store(db);
    InventoryScreenData data;
    data.rows.reserve(listed.size());
    for (const Purchase &p : listed) {
        const auto it = candidates.constFind(p.id);
        const int count = it == candidates.cend() ? 0 : static_cast<int>(it->size());
        if (count > 0) {
            data.candidates.insert(p.id, it.value());
            ++data.pending_count;
        }
        data.rows.push_back(inventory_row(p, numbers, count));
    }
    data.dismissed.reserve(dismissed.size());
    for (const Purchase &p : dismissed)
        data.dismissed.push_back(inventory_row(p, numbers, 0)); // no badge on dismissed rows
    return data;
}

std::pair<double, double> manual_amount_split(double total_price, double tax_rate)
{
    const double ex = round_half_even(total_price / (1.0 + tax_rate));
    return {ex, total_price - ex};
}

QString inventory_rows_json(const std::vector<InventoryRow> &rows)
{
    ListRowsJson json;
    for (const InventoryRow &r : rows) {
        json.begin_row();
        json.add(static_cast<qint64>(r.id));
        json.add(r.date);
        json.add(r.item_name);
        json.add(format_yen(r.quantity));
        json.add(r.supplier_name);
        json.add(r.shop);
        const QString supplier = r.supplier_name.trimmed();
        json.add(r.shop == supplier ? r.shop
                                    : r.shop + QStringLiteral("（Haverlitの仕入先: ") + r.supplier_name +
                                          QStringLiteral("）"));
        json.add(r.number.number);
        json.add_flag(r.number.own);
        json.add_flag(r.manual);
        json.add(static_cast<qint64>(round_half_even(r.total_price)));
        json.add(format_yen(r.total_price));
        const auto [ex, tax] = manual_amount_split(r.total_price, r.tax_rate);
        json.add(r.manual ? format_yen(ex) : QString());
        json.add(r.manual ? format_yen(tax) : QString());
        json.add(static_cast<qint64>(r.candidate_count));
        json.end_row();
    }
    return json.take();
}

QString render_inventory_page_shell(const ThemeChoice &theme)
{
    PurchaseListShell shell;
    shell.screen_id = QStringLiteral("inventoryScreen");
    shell.title = QStringLiteral("在庫");
    shell.notes_html = QStringLiteral(
        "<details class=\"fold warn-box\" id=\"stockWarnFold\"><summary><b>⚠ "
        "ここに出ている数は「確定した在庫数」ではありません</b></summary><div class=\"fold-body\">"
        "Haverlitから同期した仕入れ記録と、手動で追加した仕入れの一覧です（Orvaneプラス機能）。<br>"
        "突合は日付・仕入先・金額のあいまい一致のため、すでに販売済みの品が混ざることがあります。"
        "販売済みと分かっている行は、行末の「対象外にする」で在庫候補から外してください。</div></details>\n");
    shell.pending_html =
        QStringLiteral("容量・型番が確認できない、候補が複数ある、などの理由で、自動では結びつけていません。"
                       "該当の行（品名の横の「要確認」）を開いて、対応する請求書の明細を選んでください。");
    shell.figures = {
        {QStringLiteral("在庫候補件数"), QStringLiteral("sumCount"), QStringLiteral("0件")},
        {QStringLiteral("在庫候補の仕入金額合計"), QStringLiteral("sumAmount"), QStringLiteral("0円")},
        {QStringLiteral("うち手動追加"), QStringLiteral("sumManual"), QStringLiteral("0件")}};
    shell.search_placeholder = QStringLiteral("商品名・仕入先で検索...");
    shell.reg_filter_title = QStringLiteral("インボイス登録番号が未入力の仕入れだけを探せます");
    shell.buttons_html = QStringLiteral(
        "<button type=\"button\" class=\"btn primary\" id=\"manualBtn\">＋ 仕入れを手動追加</button>\n");
    shell.list_html = table_html("inventoryTable");
    shell.after_list_html = QStringLiteral("<details class=\"dismissed\" id=\"dismissedSection\" hidden>"
                                           "<summary id=\"dismissedTitle\"></summary>\n"
                                           "<div class=\"card\"><div class=\"table-scroll list-scroll\" "
                                           "id=\"dismissedScroll\">\n") +
                            table_html("dismissedTable") + QStringLiteral("</div></div>\n</details>\n");
    shell.menus_html = MENU_HTML;
    shell.script = QStringLiteral("inventory_page.js");
    return render_purchase_list_shell(shell, theme);
}

QString render_inventory_page_shell(const QString &theme, const QString &font_scale_key)
{
    return render_inventory_page_shell(resolve_theme_settings(theme, font_scale_key));
}

QString inventory_set_data_script(const InventoryScreenData &data, bool dismissed_open)
{
    QJsonObject candidates;
    for (auto it = data.candidates.cbegin(); it != data.candidates.cend(); ++it) {
        QJsonArray entries;
        for (const MatchCandidate &c : it.value())
            entries.append(QJsonArray{static_cast<qint64>(c.item_id),
                                      c.customer_name + QStringLiteral(" / ") + c.product_name +
                                          QStringLiteral(" / ") + format_yen(c.sales_amount) +
                                          QStringLiteral("円")});
        candidates.insert(QString::number(it.key()), entries);
    }
    QJsonObject meta;
    meta.insert(QStringLiteral("pending"), data.pending_count);
    meta.insert(QStringLiteral("dismissedOpen"), dismissed_open);
    meta.insert(QStringLiteral("candidates"), candidates);
    return QStringLiteral("if(!window.inventoryPage)return false;window.inventoryPage.setData(") +
           script_json_parse(inventory_rows_json(data.rows)) + QLatin1Char(',') +
           script_json_parse(inventory_rows_json(data.dismissed)) + QLatin1Char(',') + script_json(meta) +
           QStringLiteral(");return true;");
}

QString read_inventory_set_data_script(bool dismissed_open)
{
    SQLite::Database db = get_connection();
    return inventory_set_data_script(read_inventory_screen_data(db), dismissed_open);
}

// --- The form ------------------------------------------------------------------------------------------

QString form_number_text(double value)
{
    if (!std::isfinite(value))
        return {};
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

ManualFormValues new_manual_form(const QDate &today)
{
    ManualFormValues v;
    v.quantity = QStringLiteral("1");
    v.purchase_date = today.toString(QStringLiteral("yyyy-MM-dd"));
    return v;
}

ManualFormValues manual_form_of(const Purchase &p)
{
    ManualFormValues v;
    v.mirror_id = p.id;
    v.item_name = p.item_name;
    v.quantity = form_number_text(p.quantity);
    v.entered_as_exclusive = p.entered_as_exclusive;
    v.tax_rate = p.tax_rate > 0 ? p.tax_rate : 0.1;
    v.unit_price = form_number_text(
        p.entered_as_exclusive ? round_half_even(p.unit_price / (1.0 + v.tax_rate)) : p.unit_price);
    v.purchase_date = p.purchase_date.left(10);
    v.supplier_name = p.supplier_name;
    v.supplier_address = p.supplier_address;
    return v;
}

QString render_inventory_form_html(const ManualFormValues &v, const ThemeChoice &theme)
{
    const bool editing = v.mirror_id.has_value();
    const QString req = QStringLiteral("<span class=\"req\">*</span>");
    QString body = QStringLiteral("<div class=\"page form-page\" id=\"manualForm\" data-mirror-id=\"%1\">\n")
                       .arg(editing ? QString::number(*v.mirror_id) : QString());
    body += QStringLiteral("<a href=\"#\" class=\"back-link\" id=\"backLink\">← 在庫一覧に戻る</a>\n<h1>");
    body += editing ? QStringLiteral("仕入れを編集") : QStringLiteral("仕入れを手動追加");
    body +=
        QStringLiteral(
            "</h1>\n<div "
            "class=\"lead\">店頭での現金払いなど、Haverlitに記録が残らない仕入れをここから在庫に登録します。<"
            "/div>\n"
            "<section class=\"form-card\"><h2>仕入れの内容</h2>\n"
            "<label class=\"field\"><span>品名") +
        req +
        QStringLiteral("</span><input type=\"text\" id=\"itemName\" placeholder=\"例: コーキングガン "
                       "高圧タイプ\" value=\"") +
        text_field(v.item_name) +
        QStringLiteral("\"></label>\n<div class=\"field-row\">"
                       "<label class=\"field\"><span>数量") +
        req + QStringLiteral("</span><input type=\"text\" inputmode=\"decimal\" id=\"quantity\" value=\"") +
        text_field(v.quantity) +
        QStringLiteral(
            "\"></label>\n<label class=\"field\"><span><span id=\"priceLabel\">単価（円・税込み）</span>") +
        req +
        QStringLiteral(
            "</span><input type=\"text\" inputmode=\"decimal\" id=\"unitPrice\" placeholder=\"0\" value=\"") +
        text_field(v.unit_price) +
        QStringLiteral("\"></label>\n<div class=\"field\"><span>合計金額</span><div class=\"total-display\" "
                       "id=\"totalDisplay\"></div>"
                       "<div class=\"calc-text\" id=\"calcText\"></div></div></div>\n"
                       // Two named choices, not a switch beside a label: a label that states the current
                       // meaning reads as the opposite of the switch's position.
                       "<div class=\"toggle-row\" role=\"radiogroup\" aria-label=\"入力した単価\">"
                       "<span class=\"toggle-caption\">入力した単価は</span>"
                       "<label class=\"choice\"><input type=\"radio\" name=\"taxMode\" id=\"taxIncluded\"");
    if (!v.entered_as_exclusive)
        body += QStringLiteral(" checked");
    body += QStringLiteral(">税込み</label>"
                           "<label class=\"choice\"><input type=\"radio\" name=\"taxMode\" id=\"taxSwitch\"");
    if (v.entered_as_exclusive)
        body += QStringLiteral(" checked");
    body += QStringLiteral(">税抜き（原価）</label>"
                           "<select id=\"taxRate\" aria-label=\"税率\"><option value=\"0.10\"");
    const bool reduced = v.tax_rate == 0.08;
    if (!reduced)
        body += QStringLiteral(" selected");
    body += QStringLiteral(">10%</option><option value=\"0.08\"");
    if (reduced)
        body += QStringLiteral(" selected");
    body +=
        QStringLiteral(">8%（軽減税率）</option></select></div>\n"
                       "<label class=\"field\"><span>仕入日") +
        req + QStringLiteral("</span><input type=\"date\" id=\"purchaseDate\" value=\"") +
        text_field(v.purchase_date) +
        QStringLiteral("\"></label>\n</section>\n"
                       "<section class=\"form-card\"><h2>仕入先</h2><div class=\"note\">任意 — "
                       "領収書の店名を残しておくと後から突合しやすくなります</div>\n"
                       "<label class=\"field\"><span>仕入先名</span><input type=\"text\" id=\"supplierName\" "
                       "placeholder=\"例: ホームセンターバロー 浜松店\" value=\"") +
        text_field(v.supplier_name) +
        QStringLiteral("\"></label>\n<label class=\"field\"><span>仕入先住所</span><input type=\"text\" "
                       "id=\"supplierAddress\" "
                       "placeholder=\"例: 静岡県浜松市中央区…\" value=\"") +
        text_field(v.supplier_address) +
        QStringLiteral(
            "\"></label>\n</section>\n<div class=\"form-buttons\">"
            "<button type=\"button\" class=\"btn primary\" id=\"saveBtn\">保存して一覧に戻る</button>"
            "<button type=\"button\" class=\"btn\" id=\"cancelBtn\">キャンセル</button>");
    if (!editing)
        body += QStringLiteral(
            "<button type=\"button\" class=\"btn\" id=\"saveContinueBtn\">保存して続けて入力</button>");
    body += QStringLiteral("</div>\n</div>\n");

    ScreenPage page;
    page.title = QStringLiteral("在庫");
    page.theme = theme;
    page.style = page_resource(QStringLiteral("purchase_lists.css")) +
                 page_resource(QStringLiteral("inventory_form.css"));
    page.body = body;
    page.script = page_resource(QStringLiteral("purchase_lists.js")) +
                  page_resource(QStringLiteral("inventory_form.js"));
    return render_screen_page(page);
}

QString render_inventory_form_html(const ManualFormValues &values, const QString &theme,
                                   const QString &font_scale_key)
{
    return render_inventory_form_html(values, resolve_theme_settings(theme, font_scale_key));
}

std::optional<double> read_form_number(const QString &text)
{
    const QString t = text.normalized(QString::NormalizationForm_KC).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::variant<ManualPurchaseInput, QString> validate_manual_purchase_form(const QString &form_json)
{
    // Anything but an object reads as an empty form and fails at its first field.
    const QJsonObject form = QJsonDocument::fromJson(form_json.toUtf8()).object();
    ManualPurchaseInput in;
    const QJsonValue id = form.value(QStringLiteral("mirror_id"));
    if (id.isDouble() && std::isfinite(id.toDouble()) && id.toDouble() == std::floor(id.toDouble()))
        in.mirror_id = static_cast<std::int64_t>(id.toDouble());

    in.item_name = field_text(form, "item_name").trimmed();
    if (in.item_name.isEmpty())
        return QStringLiteral("品名を入力してください。");

    in.quantity = read_form_number(field_text(form, "quantity")).value_or(0);
    if (in.quantity <= 0)
        return QStringLiteral("数量は1以上の数値を入力してください。");

    const QString price_text = field_text(form, "unit_price");
    const double price = price_text.trimmed().isEmpty() ? 0 : read_form_number(price_text).value_or(-1);
    if (price < 0)
        return QStringLiteral("単価は0以上の数値を入力してください。");

    in.purchase_date = field_text(form, "purchase_date").trimmed();
    if (in.purchase_date.isEmpty())
        return QStringLiteral("仕入日を入力してください。");

    in.supplier_name = field_text(form, "supplier_name").trimmed();
    in.supplier_address = field_text(form, "supplier_address").trimmed();
    const QJsonValue exclusive = form.value(QStringLiteral("entered_as_exclusive"));
    in.entered_as_exclusive = exclusive.isBool() ? exclusive.toBool() : false;
    const double rate = read_form_number(field_text(form, "tax_rate")).value_or(0.1);
    in.tax_rate = (rate == 0.1 || rate == 0.08) ? rate : 0.1;
    in.unit_price = in.entered_as_exclusive ? round_half_even(price * (1.0 + in.tax_rate)) : price;
    return in;
}

} // namespace orvane
