// What one output of a document needs, built once for the preview dialog and the lists alike:
// its number, the proposed file name, the HTML to print (with the fax cover in front when asked
// for), and the texts that tell the user what was written or prepared.
#pragma once

#include "documents/quote_email.h"
#include "documents/quote_render.h"

#include <QString>
#include <optional>

namespace orvane {

struct DocumentOutputOptions
{
    bool with_fax_cover = false;
    // The addressee's contact and fax number on the cover (empty: left blank).
    QString contact_name;
    QString fax_number;
    // The cover's page width in pixels; nothing: the cover's default A4 width.
    std::optional<int> cover_page_width_px;
};

struct DocumentOutputPlan
{
    QString number;    // the document number, e.g. "20260401-12"
    QString file_name; // build_pdf_filename with the document's label and the fax suffix
    QString html;      // what is printed
};

// body_html: the document's HTML when it is already rendered (the preview shows it); empty: it is
// rendered here. Throws what rendering throws.
DocumentOutputPlan plan_document_output(const QuoteDocument &doc, const DocumentOutputOptions &options,
                                        const QString &body_html = {});

// Where a PDF that is only opened (for viewing or faxing) is written: the system's temporary folder,
// so copies named like saved ones do not pile up where the user keeps documents.
QString temporary_output_path(const QString &file_name);

// A message for the user after an output.
struct OutputNotice
{
    QString title;
    QString text;
    bool warning = false;
};

// "出力完了": the PDF (of a delivery note when document_type says so) was saved at path.
OutputNotice pdf_saved_notice(const QString &path, const QString &document_type = {});
// After a mail was prepared for the saved PDF: opened, or the mail program could not be opened
// (reason, when given, says why). A mail that did not open is shown in full (recipient, subject,
// body) for the user to copy into a mail program of their own.
OutputNotice mail_notice(const QString &path, bool mail_opened, const QString &reason = {},
                         const QuoteEmail &mail = {});
// A PDF that could not be made.
OutputNotice pdf_failed_notice(const QString &reason);

} // namespace orvane
