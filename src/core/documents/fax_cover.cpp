// The fax cover page.
#include "documents/fax_cover.h"

#include "db/database.h"
#include "documents/html_text.h"
#include "documents/quote_email.h"
#include "documents/quote_render.h"
#include "money/money.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

namespace orvane {

namespace {

bool is_set(const QString &value)
{
    return !value.trimmed().isEmpty();
}

QString px(int value)
{
    return QString::number(value);
}

// Qt's rich-text engine draws no block borders, so a rule is a one-cell table of the rule's
// thickness filled with its colour. The engine ignores a cell's height and makes the cell as tall
// as its one line, so the line height is what gives the rule its thickness (a 1px line height
// would print every rule 1px thin).
QString rule_html(int width, int thickness, const QString &colour)
{
    return QStringLiteral("<table align=\"center\" width=\"") + px(width) +
           QStringLiteral(
               "\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" style=\"border-collapse:collapse;\">"
               "<tr><td height=\"") +
           px(thickness) + QStringLiteral("\" bgcolor=\"") + colour + QStringLiteral("\" style=\"height:") +
           px(thickness) + QStringLiteral("px; background-color:") + colour +
           QStringLiteral("; font-size:1px; line-height:") + px(thickness) +
           QStringLiteral("px; padding:0px;\">&nbsp;</td></tr></table>");
}

// One row of the cover's outer table: the space above as the cell's padding, the text styles on a
// block of its own so that alignment and line height reach the text.
QString row_html(int space_above, const QString &content, const QString &text_style = {})
{
    QString row = QStringLiteral("<tr><td style=\"padding:0px; padding-top:") + px(space_above) +
                  QStringLiteral("px;\">");
    if (text_style.isEmpty())
        row += content;
    else
        row += QStringLiteral("<div style=\"") + text_style + QStringLiteral("\">") + content +
               QStringLiteral("</div>");
    return row + QStringLiteral("</td></tr>");
}

QString sender_html(const Settings &settings)
{
    QStringList lines;
    const QString company = settings.value(QStringLiteral("company_name"));
    if (is_set(company))
        lines << html_text(company);
    const QString representative = settings.value(QStringLiteral("representative_name"));
    if (is_set(representative))
        lines << html_text(representative);
    const QString phone = settings.value(QStringLiteral("company_phone"));
    if (is_set(phone))
        lines << QStringLiteral("TEL: ") + html_text(phone);
    const QString email = settings.value(QStringLiteral("company_email"));
    if (is_set(email))
        lines << html_text(email);
    return lines.isEmpty() ? QStringLiteral("&nbsp;") : lines.join(QStringLiteral("<br>"));
}

QString addressee_html(const FaxCoverInput &input)
{
    QString html;
    if (is_set(input.contact_name)) {
        html = html_text(input.customer_name) + QStringLiteral(" 御中<br><span style=\"font-size:13px;\">") +
               html_text(input.contact_name.trimmed()) + QStringLiteral(" 様</span>");
    } else {
        html = html_text(input.customer_name) + QStringLiteral(" 様");
    }
    if (is_set(input.fax_number))
        html += QStringLiteral("<br><span style=\"font-size:12px; color:#444;\">FAX: ") +
                html_text(input.fax_number.trimmed()) + QStringLiteral("</span>");
    return html;
}

} // namespace

FaxCoverGeometry fax_cover_geometry(int page_width_px)
{
    FaxCoverGeometry g;
    g.margin = static_cast<int>(round_half_even(page_width_px * 0.1));
    g.content_width = page_width_px - 2 * g.margin;
    g.address_column = static_cast<int>(round_half_even(g.content_width * 0.5));
    g.sender_column = g.content_width - g.address_column;
    return g;
}

QString render_fax_cover_html(const FaxCoverInput &input, const Settings &settings)
{
    const FaxCoverGeometry g = fax_cover_geometry(input.page_width_px);
    const QString send_date = format_document_date(QDate::currentDate());
    const int page_count = input.body_page_count + 1;

    const TemplateValues values = template_values(input.customer_name, input.project_name,
                                                  input.document_type, input.quote_number, input.total);
    const auto [subject, message] =
        fill_template_pair(template_setting(settings, QStringLiteral("fax_cover_subject_template"),
                                            DEFAULT_FAX_COVER_SUBJECT_TEMPLATE),
                           template_setting(settings, QStringLiteral("fax_cover_message_template"),
                                            DEFAULT_FAX_COVER_MESSAGE_TEMPLATE),
                           values);

    const QString label_style = QStringLiteral("color:#666; font-size:11px; margin-bottom:2px;");
    QString parties =
        QStringLiteral("<table width=\"") + px(g.content_width) +
        QStringLiteral("\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" style=\"font-size:14px;\"><tr>");
    parties += QStringLiteral("<td width=\"") + px(g.address_column) +
               QStringLiteral("\" valign=\"top\" style=\"padding-right:16px;\"><div style=\"") + label_style +
               QStringLiteral("\">宛先</div><div>") + addressee_html(input) + QStringLiteral("</div></td>");
    parties += QStringLiteral("<td width=\"") + px(g.sender_column) +
               QStringLiteral("\" valign=\"top\"><div style=\"") + label_style +
               QStringLiteral("\">差出人</div><div>") + sender_html(settings) + QStringLiteral("</div></td>");
    parties += QStringLiteral("</tr></table>");

    const QString label_cell =
        QStringLiteral("<td width=\"100\" valign=\"top\" style=\"color:#666; padding-top:4px; "
                       "padding-bottom:4px; padding-left:0px; padding-right:0px;\">");
    const QString value_cell =
        QStringLiteral("<td valign=\"top\" style=\"padding-top:4px; padding-bottom:4px; "
                       "padding-left:0px; padding-right:0px;\">");
    QString details =
        QStringLiteral("<table width=\"") + px(g.content_width) +
        QStringLiteral("\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" style=\"font-size:13px;\">");
    details += QStringLiteral("<tr>") + label_cell + QStringLiteral("件名</td>") + value_cell +
               html_text(subject) + QStringLiteral("</td></tr>");
    details += QStringLiteral("<tr>") + label_cell + QStringLiteral("枚数</td>") + value_cell +
               QStringLiteral("本状を含め全") + QString::number(page_count) + QStringLiteral("枚</td></tr>");
    details += QStringLiteral("</table>");

    QString html;
    html.reserve(6144);
    html += QStringLiteral("<div style=\"font-family:") + DOCUMENT_FONT_FAMILY +
            QStringLiteral("; color:#1a1a1a;\">");
    html += QStringLiteral("<table align=\"center\" width=\"") + px(g.content_width) +
            QStringLiteral("\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
                           "style=\"border-collapse:collapse; margin-top:90px;\">");
    html += row_html(0, rule_html(g.content_width, 3, QStringLiteral("#1a1a1a")));
    html +=
        row_html(10, QStringLiteral("FAX送信状"),
                 QStringLiteral("text-align:left; font-size:22px; font-weight:bold; letter-spacing:0.08em; "
                                "color:#1a1a1a;"));
    html += row_html(22, QStringLiteral("送信日：") + send_date,
                     QStringLiteral("text-align:right; font-size:14px;"));
    html += row_html(34, parties);
    html += row_html(32, rule_html(g.content_width, 1, QStringLiteral("#666666")));
    html += row_html(30,
                     html_text(QStringLiteral("拝啓　貴社ますますご清栄のこととお喜び申し上げます。"
                                              "平素は格別のご高配を賜り、厚く御礼申し上げます。")) +
                         QStringLiteral("<br>") +
                         html_text(QStringLiteral("　さて、下記の通り書類をFAXにて送付いたしますので、"
                                                  "ご査収くださいますようお願い申し上げます。")),
                     QStringLiteral("font-size:13px; line-height:190%;"));
    html += row_html(6, QStringLiteral("敬具"), QStringLiteral("text-align:right; font-size:13px;"));
    html += row_html(30, QStringLiteral("記"),
                     QStringLiteral("text-align:center; font-size:14px; letter-spacing:0.3em;"));
    html += row_html(22, details);
    html += row_html(18, html_lines(message), QStringLiteral("font-size:13px; line-height:190%;"));
    html += row_html(40, QStringLiteral("以上"), QStringLiteral("text-align:right; font-size:13px;"));
    html += QStringLiteral("</table></div>");
    return html;
}

QString render_fax_cover_html(const FaxCoverInput &input)
{
    return render_fax_cover_html(input, get_settings());
}

} // namespace orvane
