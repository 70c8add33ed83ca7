// Fitting the sale documents to their pages.
#include "documents/page_fit.h"

#include "db/masters.h"
#include "documents/pdf_writer.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <cmath>

namespace orvane {

namespace {

// How many lines go over with the totals: two reads as the end of a list, not a stray row.
constexpr std::size_t LINES_CARRIED_OVER = 2;

int page_count(const QString &html, const QSizeF &page_size, int *last_line)
{
    QTextDocument doc;
    prepare_document(doc, html, page_size);
    *last_line = last_line_page(doc);
    return doc.pageCount();
}

} // namespace

int last_line_page(const QTextDocument &doc)
{
    const double page_height = doc.pageSize().height();
    if (!(page_height > 0))
        return -1;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().anchorNames().contains(LAST_LINE_ANCHOR))
                continue;
            const QRectF rect = doc.documentLayout()->blockBoundingRect(block);
            return static_cast<int>(std::floor(rect.top() / page_height));
        }
    }
    return -1;
}

QString render_fitted_quote_html(const QuoteDocument &doc, const Settings &settings, const QSizeF &page_size)
{
    const QString html = render_quote_html(doc, settings);
    if (doc.items.size() < 2)
        return html;
    int last_line = -1;
    const int pages = page_count(html, page_size, &last_line);
    if (pages < 2 || last_line < 0 || last_line == pages - 1)
        return html;
    // The last lines end before the last page: carry some over, never all of them (a first page
    // of nothing but the heading would be no better).
    const std::size_t carried = std::min(LINES_CARRIED_OVER, doc.items.size() - 1);
    const QString fitted = render_quote_html(doc, settings, DocumentLayout{doc.items.size() - carried});
    int fitted_last_line = -1;
    const int fitted_pages = page_count(fitted, page_size, &fitted_last_line);
    // Only when it helps: a note longer than a page still leaves a page without lines.
    return fitted_last_line == fitted_pages - 1 ? fitted : html;
}

QString render_fitted_quote_html(const QuoteDocument &doc, const Settings &settings)
{
    return render_fitted_quote_html(doc, settings, pdf_page_size());
}

QString render_fitted_quote_html(const QuoteDocument &doc)
{
    return render_fitted_quote_html(doc, get_settings());
}

} // namespace orvane
