// The one path from a document to its output: number, file name, cover, HTML and the messages.
#include "documents/document_output_plan.h"

#include "documents/fax_cover.h"
#include "documents/page_fit.h"
#include "documents/pdf_writer.h"
#include "money/money.h"

#include <QDir>

namespace orvane {

namespace {

QString label_for(const QString &document_type)
{
    if (document_type == DOCUMENT_TYPE_DELIVERY_NOTE || document_type == DOCUMENT_TYPE_INVOICE)
        return document_type;
    return DOCUMENT_TYPE_QUOTE;
}

const QString FAX_SUFFIX = QStringLiteral("_FAX送付状付き");

} // namespace

DocumentOutputPlan plan_document_output(const QuoteDocument &doc, const DocumentOutputOptions &options,
                                        const QString &body_html)
{
    DocumentOutputPlan plan;
    const QuoteNumber number =
        build_quote_number(number_basis(doc.document_type, doc.created_at, doc.issued_at), doc.quote_id);
    plan.number = number.number;
    plan.file_name = build_pdf_filename(doc.customer_name, doc.project_name, label_for(doc.document_type),
                                        plan.number, options.with_fax_cover ? FAX_SUFFIX : QString());
    plan.html = body_html.isEmpty() ? render_fitted_quote_html(doc) : body_html;
    if (options.with_fax_cover) {
        FaxCoverInput cover;
        cover.customer_name = doc.customer_name;
        cover.project_name = doc.project_name;
        cover.document_type = doc.document_type;
        cover.quote_number = plan.number;
        // The total the document prints: at the rates of its own date.
        cover.total = format_yen(calculate_totals(doc.items, doc.tax_rounding, number.date.date()).total) +
                      QStringLiteral("円");
        cover.contact_name = options.contact_name;
        cover.fax_number = options.fax_number;
        if (options.cover_page_width_px)
            cover.page_width_px = *options.cover_page_width_px;
        plan.html = fax_covered_html(plan.html, cover);
    }
    return plan;
}

QString temporary_output_path(const QString &file_name)
{
    return QDir(QDir::tempPath()).filePath(file_name);
}

OutputNotice pdf_saved_notice(const QString &path, const QString &document_type)
{
    const QString what =
        document_type == DOCUMENT_TYPE_DELIVERY_NOTE ? QStringLiteral("納品書のPDF") : QStringLiteral("PDF");
    return {QStringLiteral("出力完了"), what + QStringLiteral("を保存しました:\n") + path};
}

OutputNotice mail_notice(const QString &path, bool mail_opened, const QString &reason, const QuoteEmail &mail)
{
    if (mail_opened)
        return {QStringLiteral("メールを準備しました"),
                QStringLiteral(
                    "PDFを保存しました:\n%1\n\n"
                    "既定のメールソフトで新規メールを開きました。mailto:の仕様上、"
                    "PDFの添付は自動では行われないため、開いたメールに上記PDFを手動で添付してください。")
                    .arg(path)};
    const QString why =
        reason.isEmpty()
            ? QStringLiteral("既定のメールソフトを開けなかったため、メールはお使いのメールソフトから"
                             "ご自身で作成してください。")
            : reason;
    QString text = QStringLiteral("PDFは保存されました:\n%1\n\n").arg(path) + why;
    if (!mail.to.isEmpty() || !mail.subject.isEmpty() || !mail.body.isEmpty())
        text += QStringLiteral("\n\n以下をコピーしてお使いください。\n宛先: %1\n件名: %2\n\n%3")
                    .arg(mail.to, mail.subject, mail.body);
    return {QStringLiteral("メールソフトを開けませんでした"), text, true};
}

OutputNotice pdf_failed_notice(const QString &reason)
{
    return {QStringLiteral("PDF出力エラー"), QStringLiteral("PDFを作成できませんでした。\n") + reason, true};
}

} // namespace orvane
