// The product master page.
#include "screens/product_page.h"

#include "db/database.h"
#include "documents/quote_render.h"
#include "screens/page_resources.h"

#include <QJsonObject>

namespace orvane {

namespace {

const QString DEFAULT_UNIT = QStringLiteral("式");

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
        {QStringLiteral("tax_class"), static_cast<qint64>(tax_class_to_int(p.tax_class))},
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
    u"<div class=\"field\"><label for=\"productTaxClass\">税率（飲食料品は軽減税率）</label>"
    u"<select id=\"productTaxClass\"><option value=\"0\">標準税率</option>"
    u"<option value=\"1\">軽減税率（※）</option></select></div>\n"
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
    script += page_resource(QStringLiteral("product_page.js"));

    ScreenPage page;
    page.title = QStringLiteral("商品マスタ");
    page.theme = theme;
    page.style = page_resource(QStringLiteral("product_page.css"));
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
