// A document's HTML fitted to its pages: the totals never stand on a page of their own.
#pragma once

#include "documents/quote_render.h"

#include <QSizeF>

class QTextDocument;

namespace orvane {

// The page (0-based) that holds the last line of a document laid out by prepare_document, found
// by LAST_LINE_ANCHOR; -1 when the document has no such line.
int last_line_page(const QTextDocument &doc);

// The HTML of the document laid out on pages of page_size. When the lines end on one page and
// the totals (or the note) would follow alone on the next, the last lines go to that page with
// the table's header again, so that a reader never meets a page of bare totals. Needs a
// QGuiApplication (fonts). Throws as render_quote_html does.
QString render_fitted_quote_html(const QuoteDocument &doc, const Settings &settings, const QSizeF &page_size);
QString render_fitted_quote_html(const QuoteDocument &doc, const Settings &settings);
QString render_fitted_quote_html(const QuoteDocument &doc);

} // namespace orvane
