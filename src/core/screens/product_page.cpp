// The product master page.
#include "screens/product_page.h"

#include "db/database.h"
#include "documents/quote_render.h"

#include <QJsonObject>

namespace orvane {

namespace {

const QString DEFAULT_UNIT = QStringLiteral("式");

const char16_t PRODUCT_PAGE_STYLE[] = uR"CSS(
body { padding: 24px 32px 60px; }
h1 { font-size: calc(22px * var(--font-scale)); font-weight: 700; margin: 0 0 18px; }
h2 { font-size: calc(15px * var(--font-scale)); font-weight: 700; margin: 0 0 10px; }
.columns { display: flex; gap: 28px; align-items: flex-start; }
.list-col { flex: none; width: 300px; }
.form-col { flex: 1 1 auto; max-width: 620px; min-width: 0; }
.card { background: var(--surface); border: 1px solid var(--border); border-radius: 10px; }
.list-card { overflow: hidden; }
#productTable { width: 100%; border-collapse: collapse; }
#productTable td {
  padding: 9px 12px; border-bottom: 1px solid var(--border); font-size: calc(13px * var(--font-scale));
  vertical-align: middle;
}
#productTable tr:last-child td { border-bottom: none; }
#productTable tr.product-row { cursor: pointer; }
#productTable tr.product-row:hover { background: var(--hover-bg); }
#productTable tr.product-row.active { background: var(--hint-bg); box-shadow: inset 3px 0 0 var(--accent); }
#productTable td.name { word-break: break-all; }
#productTable td.price {
  text-align: right; white-space: nowrap; font-variant-numeric: tabular-nums; color: var(--text-muted);
  font-size: calc(12px * var(--font-scale));
}
#productTable td.empty { text-align: center; color: var(--text-faint); padding: 24px 12px; cursor: default; }
.hint { color: var(--text-muted); font-size: calc(12px * var(--font-scale)); margin: 0 0 12px; }
.form-card { padding: 16px 18px; }
.field { margin-bottom: 12px; }
.field:last-child { margin-bottom: 0; }
.field label {
  display: block; color: var(--text-muted); font-size: calc(12px * var(--font-scale)); margin-bottom: 4px;
}
.field input, .field textarea {
  width: 100%; padding: 7px 10px; border-radius: 6px; border: 1px solid var(--border-strong);
  background: var(--surface-alt); color: var(--text); font-family: inherit;
  font-size: calc(13px * var(--font-scale));
}
.field textarea { height: 80px; resize: vertical; }
.field input:focus, .field textarea:focus { outline: none; border-color: var(--accent); }
.buttons { display: flex; gap: 8px; margin-top: 14px; }
.btn {
  padding: 7px 16px; border-radius: 6px; border: 1px solid var(--border-strong); background: var(--surface-alt);
  color: var(--text); cursor: pointer; font-family: inherit; font-size: calc(13px * var(--font-scale));
}
.btn:hover { background: var(--hover-bg); }
.btn.primary { background: var(--accent); border-color: var(--accent); color: var(--accent-text); font-weight: 700; }
.btn.primary:hover { background: var(--accent-hover); }
.btn.danger { color: var(--danger-text); }
)CSS";

// The data part comes first (PRODUCTS, SELECTED_ID), written by the renderer.
const char16_t PRODUCT_PAGE_SCRIPT[] = uR"JS(
var currentId = null;

function send(action, arg) {
  console.log("velorande:" + action + ":" + arg);
}

function field(id) {
  return document.getElementById(id);
}

// The number at the start of the text, as the user typed it ("1,000" reads as 1); 0 when there is none.
function readNumber(text) {
  var n = parseFloat(String(text).trim());
  return isFinite(n) ? n : 0;
}

function markActive(id) {
  for (var key in PRODUCTS) {
    var row = field("product-row-" + key);
    if (row)
      row.className = String(key) === String(id) ? "product-row active" : "product-row";
  }
}

function loadProduct(id) {
  var p = PRODUCTS[String(id)];
  if (!p)
    return;
  currentId = p.id;
  field("productName").value = p.name || "";
  field("productPrice").value = String(p.price || 0);
  field("productCost").value = String(p.cost || 0);
  field("productUnit").value = p.unit || "式";
  field("productNotes").value = p.notes || "";
  markActive(p.id);
}

function newProduct() {
  currentId = null;
  field("productName").value = "";
  field("productPrice").value = "";
  field("productCost").value = "";
  field("productUnit").value = "式";
  field("productNotes").value = "";
  markActive(null);
}

function saveProduct() {
  var unit = field("productUnit").value;
  var data = {
    id: currentId,
    name: field("productName").value,
    price: readNumber(field("productPrice").value),
    cost: readNumber(field("productCost").value),
    unit: unit.trim() === "" ? "式" : unit,
    notes: field("productNotes").value
  };
  send("product-save", JSON.stringify(data));
}

function deleteProduct() {
  if (currentId === null)
    return;
  send("product-delete", String(currentId));
}

if (SELECTED_ID !== null)
  loadProduct(SELECTED_ID);
)JS";

QJsonObject product_json(const Product &p)
{
    return QJsonObject{
        {QStringLiteral("id"), static_cast<qint64>(p.id)},
        {QStringLiteral("name"), p.name},
        {QStringLiteral("price"), p.price},
        {QStringLiteral("cost"), p.cost},
        {QStringLiteral("notes"), p.notes},
        {QStringLiteral("created_at"), p.created_at},
        {QStringLiteral("unit"), p.unit},
    };
}

QString product_row(const Product &p, bool active)
{
    const QString name = p.name.isEmpty() ? QStringLiteral("(名称未設定)") : p.name;
    const QString unit = p.unit.isEmpty() ? DEFAULT_UNIT : p.unit;
    return QStringLiteral("<tr id=\"product-row-%1\" class=\"%2\" onclick=\"loadProduct(%1)\">"
                          "<td class=\"name\">%3</td><td class=\"price\">%4円 / %5</td></tr>\n")
        .arg(QString::number(p.id),
             active ? QStringLiteral("product-row active") : QStringLiteral("product-row"),
             name.toHtmlEscaped(), format_yen(p.price), unit.toHtmlEscaped());
}

const char16_t FORM_HTML[] =
    u"<div class=\"card form-card\">\n"
    u"<div class=\"field\"><label for=\"productName\">名称</label>"
    u"<input type=\"text\" id=\"productName\" autocomplete=\"off\"></div>\n"
    u"<div class=\"field\"><label for=\"productPrice\">金額(円)</label>"
    u"<input type=\"text\" id=\"productPrice\" inputmode=\"decimal\" autocomplete=\"off\"></div>\n"
    u"<div class=\"field\"><label "
    u"for=\"productCost\">原価(円)（任意。外注費や実費精算など、原価がある場合のみ入力）</label>"
    u"<input type=\"text\" id=\"productCost\" inputmode=\"decimal\" autocomplete=\"off\"></div>\n"
    u"<div class=\"field\"><label for=\"productUnit\">単位（例: 式・件・個・台・本）</label>"
    u"<input type=\"text\" id=\"productUnit\" value=\"式\" autocomplete=\"off\"></div>\n"
    u"<div class=\"field\"><label for=\"productNotes\">備考</label>"
    u"<textarea id=\"productNotes\"></textarea></div>\n"
    u"</div>\n"
    u"<div class=\"buttons\">"
    u"<button class=\"btn\" id=\"newBtn\" onclick=\"newProduct()\">新規</button>"
    u"<button class=\"btn primary\" id=\"saveBtn\" onclick=\"saveProduct()\">保存</button>"
    u"<button class=\"btn danger\" id=\"deleteBtn\" onclick=\"deleteProduct()\">削除</button>"
    u"</div>\n";

} // namespace

QString render_product_page_html(const std::vector<Product> &products,
                                 std::optional<std::int64_t> selected_id, const ThemeChoice &theme)
{
    QJsonObject by_id;
    QString rows;
    for (const Product &p : products) {
        by_id.insert(QString::number(p.id), product_json(p));
        rows += product_row(p, selected_id && *selected_id == p.id);
    }
    if (products.empty())
        rows = QStringLiteral("<tr><td class=\"empty\" colspan=\"2\">まだ登録がありません</td></tr>\n");

    QString body;
    body += QStringLiteral("<h1>商品マスタ</h1>\n<div class=\"columns\">\n");
    body += QStringLiteral("<div class=\"list-col\">\n<h2>商品マスタ</h2>\n"
                           "<div class=\"card list-card\"><table id=\"productTable\"><tbody>\n");
    body += rows;
    body += QStringLiteral("</tbody></table></div>\n</div>\n");
    body += QStringLiteral(
        "<div class=\"form-col\">\n<h2>商品マスタ</h2>\n"
        "<p class=\"hint\">価格が変動しない項目（作業費・出張費・設置費など）の登録用です。</p>\n");
    body += QString::fromUtf16(FORM_HTML);
    body += QStringLiteral("</div>\n</div>\n");

    QString script = QStringLiteral("var PRODUCTS = %1;\nvar SELECTED_ID = %2;\n")
                         .arg(script_json(by_id), selected_id ? script_json(static_cast<qint64>(*selected_id))
                                                              : QStringLiteral("null"));
    script += QString::fromUtf16(PRODUCT_PAGE_SCRIPT);

    ScreenPage page;
    page.title = QStringLiteral("商品マスタ");
    page.theme = theme;
    page.style = QString::fromUtf16(PRODUCT_PAGE_STYLE);
    page.body = body;
    page.script = script;
    return render_screen_page(page);
}

QString render_product_page_html(std::optional<std::int64_t> selected_id, const QString &theme,
                                 const QString &font_scale_key)
{
    SQLite::Database db = get_connection();
    const std::vector<Product> products = list_products(db);
    const ThemeChoice choice = resolve_theme_settings(
        theme, font_scale_key, std::function<Settings()>([&db] { return get_settings(db); }));
    return render_product_page_html(products, selected_id, choice);
}

} // namespace orvane
