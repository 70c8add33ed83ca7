// The receipt's HTML.
#include "receipts/receipt_render.h"

#include "documents/html_text.h"
#include "documents/quote_render.h"
#include "money/money.h"
#include "payments/payments.h"

namespace orvane {

namespace {

QString yen(std::int64_t amount)
{
    return format_yen(double(amount)) + QStringLiteral("円");
}

QString received_date_text(const QString &ymd)
{
    const QDate date = QDate::fromString(ymd.left(10), Qt::ISODate);
    return date.isValid() ? format_document_date(date) : ymd;
}

QString method_text(const QString &method)
{
    if (method == PAYMENT_METHOD_CARD)
        return QStringLiteral("クレジットカード決済");
    if (method == PAYMENT_METHOD_TRANSFER)
        return QStringLiteral("銀行振込");
    return method;
}

QString stamp_box_html(const StampDecision &stamp)
{
    if (!stamp.box)
        return {};
    // Qt's rich text ignores a cell's height: the padding gives the box the size of a stamp
    // (about 2.5 cm square), with room for the seal that cancels it.
    return QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"34\" "
                          "style=\"border:1px dashed #888; border-collapse:collapse;\"><tr>"
                          "<td align=\"center\" valign=\"middle\" style=\"font-size:11px; color:#666;\">"
                          "収入印紙</td></tr></table>");
}

} // namespace

StampDecision receipt_stamp(const Receipt &receipt, ReceiptOutput output)
{
    return stamp_decision(receipt.method, output, receipt.amount, receipt.tax(), receipt.tax_stated);
}

QString receipt_stamp_notice(const StampDecision &stamp)
{
    if (!stamp.box)
        return {};
    return QStringLiteral("この領収書は印紙税の課税文書です（記載金額 %1）。印刷後、%2の収入印紙を"
                          "「収入印紙」欄に貼り、消印してください。")
        .arg(yen(stamp.base), yen(stamp.duty));
}

QString render_receipt_html(const Receipt &receipt, ReceiptOutput output, const Settings &settings)
{
    const StampDecision stamp = receipt_stamp(receipt, output);
    QString html;
    html.reserve(6000);
    html += QStringLiteral("<div style=\"font-family:%1; color:#1a1a1a;\">").arg(DOCUMENT_FONT_FAMILY);
    html += QStringLiteral("<div style=\"text-align:right; font-size:12px; color:#444;\">%1<br>"
                           "領収書番号: %2</div>")
                .arg(received_date_text(receipt.last_issued_at.left(10)), html_text(receipt.number));
    html +=
        QStringLiteral("<h1 style=\"text-align:center; letter-spacing:8px; font-size:26px; margin-top:24px; "
                       "margin-bottom:0px;\">領 収 書</h1>");
    if (receipt.reissue())
        html += QStringLiteral("<div style=\"text-align:center; font-size:14px; color:#b00020; "
                               "font-weight:bold; margin-top:6px;\">再発行</div>");

    html += QStringLiteral("<div style=\"font-size:17px; margin-top:40px; border-bottom:1px solid #333;\">"
                           "%1 %2</div>")
                .arg(html_text(receipt.addressee), html_text(receipt.honorific));

    html += QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
                           "bgcolor=\"#f4f5f7\" style=\"margin-top:28px; background-color:#f4f5f7;\"><tr>"
                           "<td align=\"center\" style=\"padding:18px;\">"
                           "<span style=\"font-size:30px; font-weight:bold;\">￥%1-</span>"
                           "<span style=\"font-size:13px;\">（税込）</span></td></tr></table>")
                .arg(format_yen(double(receipt.amount)));
    html += QStringLiteral("<div style=\"font-size:13px; margin-top:16px;\">但し %1</div>")
                .arg(html_text(receipt.proviso));
    html += QStringLiteral("<div style=\"font-size:13px; margin-top:6px;\">上記正に領収いたしました。</div>");

    if (receipt.tax_stated) {
        const QString cell = QStringLiteral("padding:5px 10px; border-bottom:1px solid #ccc;");
        html +=
            QStringLiteral("<table cellspacing=\"0\" style=\"border-collapse:collapse; margin-top:16px; "
                           "font-size:12px;\"><tr><td style=\"%1\">内訳</td><td style=\"%1\">税抜金額</td>"
                           "<td style=\"%1\">消費税額</td></tr>")
                .arg(cell);
        for (const ReceiptRateAmounts &r : receipt.breakdown)
            html += QStringLiteral("<tr><td style=\"%1\">%2対象</td><td align=\"right\" style=\"%1\">%3</td>"
                                   "<td align=\"right\" style=\"%1\">%4</td></tr>")
                        .arg(cell, html_text(r.rate_label), yen(r.net), yen(r.tax));
        html += QStringLiteral("</table>");
    }

    html += QStringLiteral("<table cellspacing=\"0\" style=\"margin-top:16px; font-size:12px;\">");
    html += QStringLiteral("<tr><td style=\"padding:3px 10px 3px 0;\">受領日</td><td>%1</td></tr>")
                .arg(received_date_text(receipt.received_on));
    html += QStringLiteral("<tr><td style=\"padding:3px 10px 3px 0;\">お支払方法</td><td>%1</td></tr>")
                .arg(html_text(method_text(receipt.method)));
    html += QStringLiteral("</table>");

    // The stamp box on the left, the issuer with the seal on the right.
    html += QStringLiteral("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" "
                           "style=\"margin-top:32px;\"><tr><td width=\"40%\" valign=\"top\">%1</td>"
                           "<td width=\"60%\" valign=\"top\"><table width=\"100%\" border=\"0\" "
                           "cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\">")
                .arg(stamp_box_html(stamp));
    for (const QString &line : document_issuer_lines(settings))
        html +=
            QStringLiteral("<div style=\"font-size:12px; margin-bottom:8px;\">%1</div>").arg(html_text(line));
    html += QStringLiteral("</td><td width=\"70\" align=\"right\" valign=\"top\">%1</td></tr></table>"
                           "</td></tr></table>")
                .arg(document_seal_html(settings));
    html += QStringLiteral("</div>");
    return html;
}

QString receipt_pdf_filename(const Receipt &receipt)
{
    return build_pdf_filename(receipt.addressee, QString(), QStringLiteral("領収書"), receipt.number);
}

} // namespace orvane
