// The HTML of quotes, invoices and delivery notes.
#include "documents/quote_render.h"

#include "db/database.h"
#include "documents/delivery_date.h"
#include "documents/html_text.h"
#include "errors.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace orvane {

namespace {

const QString KEY_PRODUCT_NAME = QStringLiteral("product_name");
const QString KEY_QUANTITY = QStringLiteral("quantity");
const QString KEY_SALE_PRICE = QStringLiteral("sale_price");
const QString KEY_LINE_TOTAL = QStringLiteral("line_total");

constexpr int MIN_TABLE_ROWS = 5;
// Room for about fifteen lines, the totals and a note on one A4 page inside the 15 mm margins.
constexpr int ITEM_CELL_PADDING_PX = 5;
constexpr int SEAL_HEIGHT_PX = 64;

struct DocumentLabels
{
    QString title;
    QString amount_label;
    QString date_label;
    QString greeting;
    QString number_label;
    bool delivery_note = false;
    bool invoice = false;
};

DocumentLabels labels_for(const QString &document_type)
{
    if (document_type == DOCUMENT_TYPE_INVOICE)
        return {QStringLiteral("請 求 書"),
                QStringLiteral("ご請求金額"),
                QStringLiteral("お支払期限"),
                QStringLiteral("下記のとおりご請求申し上げます。"),
                QStringLiteral("請求書番号"),
                false,
                true};
    if (document_type == DOCUMENT_TYPE_DELIVERY_NOTE)
        return {QStringLiteral("納 品 書"),
                QStringLiteral("合計金額"),
                QStringLiteral("納品日"),
                QStringLiteral("下記のとおり納品いたしました。"),
                QStringLiteral("納品書番号"),
                true,
                false};
    return {QStringLiteral("見 積 書"),
            QStringLiteral("お見積金額"),
            QStringLiteral("有効期限"),
            QStringLiteral("下記のとおりお見積申し上げます。"),
            QStringLiteral("見積書番号"),
            false,
            false};
}

const QRegularExpression &line_break_re()
{
    static const QRegularExpression re(QStringLiteral("\r\n|\r|\n"));
    return re;
}

bool is_set(const QString &value)
{
    return !value.trimmed().isEmpty();
}

// A JSON label as the text a user would expect to see.
QString label_text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

QString seal_image_html(const Settings &settings)
{
    const QString path = settings.value(QStringLiteral("seal_image_path"));
    if (path.isEmpty() || !QFileInfo::exists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("印影画像を読み込めませんでした: %1（%2）").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("印影画像を読み込めませんでした: %1（%2）").arg(path, file.errorString()));
    QString type = QFileInfo(path).suffix().toLower();
    if (type == u"jpg")
        type = QStringLiteral("jpeg");
    if (type.isEmpty())
        type = QStringLiteral("png");
    return QStringLiteral("<img src=\"data:image/") + html_text(type) + QStringLiteral(";base64,") +
           QString::fromLatin1(bytes.toBase64()) + QStringLiteral("\" height=\"") +
           QString::number(SEAL_HEIGHT_PX) + QStringLiteral("\">");
}

QStringList company_lines(const Settings &settings)
{
    QStringList lines;
    lines << settings.value(QStringLiteral("company_name"));
    const QString representative = settings.value(QStringLiteral("representative_name"));
    if (is_set(representative))
        lines << representative;
    const QString address = settings.value(QStringLiteral("company_address"));
    if (is_set(address)) {
        QStringList parts = address.split(line_break_re());
        while (!parts.isEmpty() && parts.constLast().trimmed().isEmpty())
            parts.removeLast();
        lines << parts;
    }
    const QString phone = settings.value(QStringLiteral("company_phone"));
    if (is_set(phone))
        lines << QStringLiteral("TEL:") + phone;
    const QString email = settings.value(QStringLiteral("company_email"));
    if (is_set(email))
        lines << email;
    const QString registration = settings.value(QStringLiteral("invoice_registration_number"));
    if (is_set(registration))
        lines << QStringLiteral("登録番号: ") + registration;
    return lines;
}

QString bank_html(const Settings &settings)
{
    const QString bank_name = settings.value(QStringLiteral("bank_name"));
    if (!is_set(bank_name))
        return {};
    QStringList parts;
    for (const char *key : {"bank_name", "bank_branch", "account_type", "account_number"}) {
        const QString value = settings.value(QString::fromLatin1(key));
        if (!value.isEmpty())
            parts << value;
    }
    QString text = html_text(parts.join(u' '));
    const QString holder = settings.value(QStringLiteral("account_holder"));
    if (is_set(holder))
        text += html_text(QStringLiteral("　名義: ") + holder);
    return QStringLiteral("<p style=\"font-size:12px; margin-top:14px;\"><b>お振込先</b><br>%1</p>")
        .arg(text);
}

const QString BODY_CELL = QStringLiteral("border:1px solid #999; color:#1a1a1a;");

QString item_cell(const ItemColumn &column, const LineItem &item, const RatesInForce &rates, bool last_line)
{
    if (column.key == KEY_PRODUCT_NAME) {
        QString html = html_text(item.product_name);
        // The page fit finds the last line by this anchor; it is not a link and prints as plain text.
        if (last_line)
            html = QStringLiteral("<a name=\"%1\">%2</a>").arg(LAST_LINE_ANCHOR, html);
        // A qualified invoice states which goods are reduced-rated: the mark after the name, explained
        // by the legend under the table.
        if (item.tax_class == TaxClass::Reduced)
            html += REDUCED_RATE_MARK;
        if (is_set(item.product_detail))
            html += QStringLiteral(
                        "<div style=\"font-size:9px; color:#666; margin-top:3px; font-weight:normal;\">%1"
                        "</div>")
                        .arg(html_lines(item.product_detail));
        return QStringLiteral("<td style=\"%1\">%2</td>").arg(BODY_CELL, html);
    }
    if (is_heading_line(item))
        return QStringLiteral("<td style=\"%1\">&nbsp;</td>").arg(BODY_CELL);
    if (column.key == KEY_QUANTITY) {
        const QString unit = item.unit.isEmpty() ? QStringLiteral("個") : item.unit;
        return QStringLiteral("<td align=\"center\" style=\"%1\">%2%3</td>")
            .arg(BODY_CELL, QString::number(item.quantity), html_text(unit));
    }
    const double price = display_unit_price(item, rates.of(item.tax_class));
    const double amount = column.key == KEY_SALE_PRICE ? price : price * static_cast<double>(item.quantity);
    return QStringLiteral("<td align=\"right\" style=\"%1\">%2</td>").arg(BODY_CELL, format_yen(amount));
}

QString item_table_start(const std::vector<ItemColumn> &columns, const QString &extra_style)
{
    QString html = QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"%1\" "
                                  "style=\"border-collapse:collapse; font-size:13px; %2\">")
                       .arg(ITEM_CELL_PADDING_PX)
                       .arg(extra_style);
    // A header row: the layout repeats it at the top of every page the table goes on to.
    html += QStringLiteral("<thead><tr>");
    for (const ItemColumn &column : columns)
        html +=
            QStringLiteral("<th style=\"background-color:#3a3f4b; color:#ffffff; border:1px solid #999;\">%1"
                           "</th>")
                .arg(html_text(column.label));
    html += QStringLiteral("</tr></thead>");
    return html;
}

// break_before: the index of the first line that goes to a new page with the header row again; 0
// keeps the table whole.
QString item_table_html(const std::vector<ItemColumn> &columns, const std::vector<LineItem> &items,
                        const RatesInForce &rates, std::size_t break_before)
{
    QString html = item_table_start(columns, QStringLiteral("margin-top:18px;"));
    if (items.empty()) {
        html += QStringLiteral("<tr><td colspan=\"%1\" style=\"border:1px solid #999; color:#888;\">"
                               "明細がまだありません</td></tr>")
                    .arg(columns.size());
    } else {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0 && i == break_before) {
                html += QStringLiteral("</table>");
                html += item_table_start(columns, QStringLiteral("page-break-before:always;"));
            }
            html += QStringLiteral("<tr>");
            for (const ItemColumn &column : columns)
                html += item_cell(column, items[i], rates, i + 1 == items.size());
            html += QStringLiteral("</tr>");
        }
        for (std::size_t row = items.size(); row < MIN_TABLE_ROWS; ++row) {
            html += QStringLiteral("<tr>");
            for (std::size_t c = 0; c < columns.size(); ++c)
                html += QStringLiteral("<td style=\"%1\">&nbsp;</td>").arg(BODY_CELL);
            html += QStringLiteral("</tr>");
        }
    }
    html += QStringLiteral("</table>");
    return html;
}

QString totals_html(const TaxBreakdown &totals, const RatesInForce &rates)
{
    const QString cell = QStringLiteral("padding:3px 10px; border:none;");
    const QString total_cell =
        QStringLiteral("padding:6px 10px; font-weight:bold; border-top:1px solid #333; border-bottom:none; "
                       "border-left:none; border-right:none;");
    const bool two_rates = totals.has_reduced();
    QString html;
    if (two_rates)
        html += QStringLiteral("<div style=\"font-size:11px; color:#444; margin-top:6px;\">%1</div>")
                    .arg(reduced_rate_legend(rates.reduced));
    html += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" "
                           "style=\"border-collapse:collapse; margin-top:10px; font-size:13px;\">");
    html += QStringLiteral("<tr><td width=\"60%\"></td><td style=\"%1\">小計（税抜）</td>"
                           "<td align=\"right\" style=\"%1\">%2</td></tr>")
                .arg(cell, format_yen(totals.subtotal));
    // With two rates the tax of each is in the table below; here stands their sum.
    const QString tax_label =
        two_rates ? QStringLiteral("消費税") : QStringLiteral("消費税（%1%）").arg(rates.standard);
    html += QStringLiteral("<tr><td width=\"60%\"></td><td style=\"%1\">%2</td>"
                           "<td align=\"right\" style=\"%1\">%3</td></tr>")
                .arg(cell, tax_label, format_yen(totals.tax));
    html += QStringLiteral("<tr><td width=\"60%\"></td><td style=\"%1\">合計</td>"
                           "<td align=\"right\" style=\"%1\">%2</td></tr>")
                .arg(total_cell, format_yen(totals.total));
    html += QStringLiteral("</table>");

    // A qualified invoice lists the amount and the tax per rate; both rows are always printed.
    const RateAmount standard = totals.of(TaxClass::Standard, rates.standard);
    const RateAmount reduced = totals.of(TaxClass::Reduced, rates.reduced);
    const QString line_cell = QStringLiteral("padding:3px 10px; border-bottom:1px solid #ccc;");
    const QString plain_cell = QStringLiteral("padding:3px 10px;");
    html += QStringLiteral("<table cellspacing=\"0\" style=\"border-collapse:collapse; margin-top:8px; "
                           "font-size:12px;\">");
    html +=
        QStringLiteral("<tr><td style=\"%1\">%2%対象</td><td style=\"%1\">%3</td><td style=\"%1\">消費税</td>"
                       "<td style=\"%1\">%4</td></tr>")
            .arg(line_cell)
            .arg(rates.standard)
            .arg(format_yen(standard.net), format_yen(static_cast<double>(standard.tax)));
    html +=
        QStringLiteral("<tr><td style=\"%1\">%2%対象</td><td style=\"%1\">%3</td><td style=\"%1\">消費税</td>"
                       "<td style=\"%1\">%4</td></tr>")
            .arg(plain_cell)
            .arg(rates.reduced)
            .arg(format_yen(reduced.net), format_yen(static_cast<double>(reduced.tax)));
    html += QStringLiteral("</table>");
    return html;
}

} // namespace

std::vector<ItemColumn> default_item_columns()
{
    return {{KEY_PRODUCT_NAME, QStringLiteral("品目")},
            {KEY_QUANTITY, QStringLiteral("数量")},
            {KEY_SALE_PRICE, QStringLiteral("単価")},
            {KEY_LINE_TOTAL, QStringLiteral("金額")}};
}

std::vector<ItemColumn> get_item_columns(const Settings &settings)
{
    const QString raw = settings.value(QStringLiteral("item_columns"));
    if (raw.trimmed().isEmpty())
        return default_item_columns();
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(raw.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !json.isArray())
        return default_item_columns();

    static const QSet<QString> known{KEY_PRODUCT_NAME, KEY_QUANTITY, KEY_SALE_PRICE, KEY_LINE_TOTAL};
    std::vector<ItemColumn> columns;
    QSet<QString> seen;
    for (const QJsonValue &entry : json.array()) {
        if (!entry.isObject())
            return default_item_columns();
        const QJsonObject object = entry.toObject();
        const QJsonValue key = object.value(QStringLiteral("key"));
        if (!key.isString() || !known.contains(key.toString()))
            return default_item_columns();
        seen.insert(key.toString());
        columns.push_back({key.toString(), label_text(object.value(QStringLiteral("label")))});
    }
    if (seen != known)
        return default_item_columns();
    return columns;
}

QString format_document_date(const QDate &date)
{
    return QStringLiteral("%1年%2月%3日")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString number_basis(const QString &document_type, const QString &created_at, const QString &issued_at)
{
    return document_type == DOCUMENT_TYPE_INVOICE || document_type == DOCUMENT_TYPE_DELIVERY_NOTE
               ? issued_at
               : created_at;
}

QuoteDocument quote_document(const Quote &quote, const QString &document_type, const QString &delivery_date,
                             const std::optional<std::vector<LineItem>> &items)
{
    QuoteDocument doc;
    doc.customer_name = quote.customer_name;
    doc.project_name = quote.project_name;
    doc.items = items ? *items : quote.items;
    doc.created_at = quote.created_at;
    doc.status = quote.status;
    doc.quote_id = quote.id;
    doc.document_type = document_type.isEmpty() ? quote.document_type : document_type;
    doc.issued_at = quote.issued_at.value_or(QString());
    doc.notes = quote.notes;
    doc.honorific = quote.honorific;
    doc.deadline = (doc.document_type == DOCUMENT_TYPE_INVOICE ? quote.due_date : quote.validity_date)
                       .value_or(QString());
    doc.delivery_date = delivery_date;
    doc.tax_rounding = quote.tax_rounding;
    return doc;
}

QString render_quote_html(const QuoteDocument &doc, const Settings &settings, const DocumentLayout &layout)
{
    const DocumentLabels labels = labels_for(doc.document_type);
    const std::vector<ItemColumn> columns = get_item_columns(settings);

    const QString basis = number_basis(doc.document_type, doc.created_at, doc.issued_at);
    QString number;
    QDateTime number_dt;
    if (basis.isEmpty()) {
        number_dt = QDateTime::currentDateTime();
        number = QStringLiteral("(未保存)");
    } else {
        const QuoteNumber built = build_quote_number(basis, doc.quote_id);
        number_dt = built.date;
        number = built.number;
    }
    const QDate number_date = number_dt.date();
    const QDate deadline = resolve_deadline(number_dt, doc.deadline);
    QDate delivery = number_date;
    if (const auto parsed = parse_ymd_date(doc.delivery_date.left(10)))
        delivery = *parsed;

    const QDate top_date = labels.delivery_note ? delivery : number_date;
    const QDate labelled_date = labels.delivery_note ? delivery : deadline;
    // The rates in force on the document's date.
    const RatesInForce rates = rates_in_force(number_date);
    const TaxBreakdown totals = compute_tax_breakdown(doc.items, doc.tax_rounding, rates);

    QString html;
    html.reserve(8192);
    html += QStringLiteral("<div style=\"font-family:%1; color:#1a1a1a;\">").arg(DOCUMENT_FONT_FAMILY);

    html += QStringLiteral("<div style=\"text-align:right; font-size:12px; color:#444;\">%1<br>%2: %3</div>")
                .arg(format_document_date(top_date), labels.number_label, html_text(number));
    html +=
        QStringLiteral("<h1 style=\"text-align:center; letter-spacing:8px; font-size:26px; margin-top:14px; "
                       "margin-bottom:0px; margin-left:0px; margin-right:0px;\">%1</h1>")
            .arg(labels.title);

    // Addressee and amount on the left, the issuing company with its seal on the right.
    const QString customer = doc.customer_name.isEmpty() ? QStringLiteral("(未入力)") : doc.customer_name;
    const QString project = doc.project_name.isEmpty() ? QStringLiteral("(未入力)") : doc.project_name;
    html += QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
                           "style=\"border:none; margin-top:28px;\"><tr>");
    html += QStringLiteral("<td width=\"55%\" valign=\"top\">");
    html += QStringLiteral("<div style=\"font-size:15px; margin-bottom:10px;\">%1 %2</div>")
                .arg(html_text(customer), html_text(doc.honorific));
    html += QStringLiteral("<div style=\"font-size:12px; color:#444; margin-bottom:6px;\">件名：%1</div>")
                .arg(html_text(project));
    html += QStringLiteral("<div style=\"font-size:12px; color:#444;\">%1</div>").arg(labels.greeting);
    html += QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" bgcolor=\"#f4f5f7\" "
                           "style=\"border:none; margin-top:14px; background-color:#f4f5f7;\"><tr>"
                           "<td style=\"padding-top:10px; padding-bottom:10px; padding-left:20px; "
                           "padding-right:20px;\">");
    html += QStringLiteral("<div style=\"font-size:12px; color:#444; margin-bottom:4px;\">%1</div>")
                .arg(labels.amount_label);
    html += QStringLiteral("<div style=\"font-size:22px; font-weight:bold;\">￥%1</div>")
                .arg(format_yen(totals.total));
    html += QStringLiteral("</td></tr></table>");
    html += QStringLiteral("<div style=\"margin-top:12px; font-size:12px; color:#444;\">%1：%2</div>")
                .arg(labels.date_label, format_document_date(labelled_date));
    html += QStringLiteral("</td>");

    html += QStringLiteral("<td width=\"45%\" valign=\"top\">");
    html += QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
                           "style=\"border:none;\"><tr><td valign=\"top\">");
    for (const QString &line : company_lines(settings))
        html +=
            QStringLiteral("<div style=\"font-size:12px; margin-bottom:4px;\">%1</div>").arg(html_text(line));
    html += QStringLiteral("</td><td width=\"70\" align=\"right\" valign=\"top\">%1</td></tr></table>")
                .arg(seal_image_html(settings));
    html += QStringLiteral("</td></tr></table>");

    html += item_table_html(columns, doc.items, rates, layout.break_before_line);
    html += totals_html(totals, rates);

    if (labels.invoice)
        html += bank_html(settings);
    if (is_set(doc.notes))
        html += QStringLiteral("<p style=\"font-size:12px; margin-top:14px;\"><b>備考</b><br>%1</p>")
                    .arg(html_lines(doc.notes));

    html += QStringLiteral("</div>");
    return html;
}

QString render_quote_html(const QuoteDocument &doc, const Settings &settings)
{
    return render_quote_html(doc, settings, DocumentLayout{});
}

QString render_quote_html(const QuoteDocument &doc)
{
    return render_quote_html(doc, get_settings());
}

QString document_seal_html(const Settings &settings)
{
    return seal_image_html(settings);
}

QStringList document_issuer_lines(const Settings &settings)
{
    return company_lines(settings);
}

} // namespace orvane
