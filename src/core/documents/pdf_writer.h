// PDF output of the documents: their HTML laid out by QTextDocument on an A4 page at 96 dots per
// inch and written by QPdfWriter (Qt Gui, no window needed; needs a QGuiApplication).
#pragma once

#include "db/records.h"
#include "documents/fax_cover.h"

#include <QPageLayout>
#include <QSizeF>
#include <QString>

class QTextDocument;

namespace orvane {

inline constexpr int PDF_RESOLUTION_DPI = 96;

// The white border every document keeps on all four sides. Office printers cannot print the
// outer 4–5 mm of a sheet; 15 mm is what A4 invoices are usually laid out with, and every printer
// keeps it.
inline constexpr double DOCUMENT_MARGIN_MM = 15;

// A4 portrait with DOCUMENT_MARGIN_MM on every side.
QPageLayout pdf_page_layout();

// The page rectangle of that layout in device pixels at 96 dpi: the size documents are laid out at.
QSizeF pdf_page_size();

// Sets the document font and page size, then the HTML; the preview uses it too so that what is
// shown is what is printed.
void prepare_document(QTextDocument &doc, const QString &html, const QSizeF &page_size = pdf_page_size());

// The number of pages the HTML fills.
int count_pages(const QString &html, const QSizeF &page_size = pdf_page_size());

// A cover page in front of a document: the cover, a page break, the body.
QString compose_with_cover(const QString &cover_html, const QString &body_html);

// The body with the fax cover in front; the cover's page count is taken from the body's own
// layout on the PDF page.
QString fax_covered_html(const QString &body_html, FaxCoverInput cover, const Settings &settings);
QString fax_covered_html(const QString &body_html, FaxCoverInput cover);

// The PDF as bytes.
QByteArray render_pdf(const QString &html);

// Writes the PDF to path, replacing the file only once it is complete. Throws Error with a
// Japanese message when the file cannot be written.
void write_pdf(const QString &html, const QString &path);
// The same for a PDF already rendered (the bytes kept in the archive, sent as they are).
void write_pdf_bytes(const QByteArray &bytes, const QString &path);

} // namespace orvane
