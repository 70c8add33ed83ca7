// The HTML of the three sale documents (quote, invoice, delivery note) in Qt's rich-text subset:
// tables and inline styles only, laid out by QTextDocument for the preview, PDF and printer alike.
#pragma once

#include "db/quotes.h"
#include "db/records.h"
#include "money/money.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

// The document font: BIZ UD first, because Qt's PDF output keeps its kanji as the right code
// points (Noto CJK turns some into Kangxi radicals, so copied or searched text is wrong).
inline const QString DOCUMENT_FONT_FAMILY = QStringLiteral("'BIZ UDPGothic', 'BIZ UDGothic', sans-serif");

// The third document printed from a stored quote or invoice; it has no record of its own (the two
// stored types are DOCUMENT_TYPE_QUOTE and DOCUMENT_TYPE_INVOICE of the data store).
inline const QString DOCUMENT_TYPE_DELIVERY_NOTE = QStringLiteral("納品書");

// One column of the item table: key is product_name, quantity, sale_price or line_total.
struct ItemColumn
{
    QString key;
    QString label;
    bool operator==(const ItemColumn &) const = default;
};

// The stored column layout (setting item_columns) when it is valid, else the four default columns.
std::vector<ItemColumn> get_item_columns(const Settings &settings);
std::vector<ItemColumn> default_item_columns();

// 2026年03月05日
QString format_document_date(const QDate &date);

// What a document is rendered from; the same for a stored record and the unsaved preview.
struct QuoteDocument
{
    QString customer_name;
    QString project_name;
    std::vector<LineItem> items;
    QString created_at;
    QString status; // accepted, not shown
    std::optional<std::int64_t> quote_id;
    QString document_type = DOCUMENT_TYPE_QUOTE;
    QString issued_at;
    QString notes;
    QString honorific = QStringLiteral("御中");
    QString deadline;      // "YYYY-MM-DD" or empty: due_date of an invoice, validity_date otherwise
    QString delivery_date; // "YYYY-MM-DD" or empty; delivery notes only
    TaxRounding tax_rounding;
};

// The document of a stored record, printed as document_type (empty: the stored type). Its items
// are the record's own unless items is given.
QuoteDocument quote_document(const Quote &quote, const QString &document_type = {},
                             const QString &delivery_date = {},
                             const std::optional<std::vector<LineItem>> &items = std::nullopt);

// The date text a document's number is built from: issued_at for invoices and delivery notes,
// created_at for quotes.
QString number_basis(const QString &document_type, const QString &created_at, const QString &issued_at);

// Where the document's lines meet a page break; the page fit (page_fit.h) chooses it.
struct DocumentLayout
{
    // The first line that starts a new page, the table's header repeated above it; 0: no break.
    std::size_t break_before_line = 0;
};

// The anchor name on the last line's product name, by which the page fit finds the page it is on.
inline const QString LAST_LINE_ANCHOR = QStringLiteral("orvane-last-line");

// The HTML of the document. Throws ValueError when the number's date cannot be read, and Error
// when the seal image exists but cannot be read.
QString render_quote_html(const QuoteDocument &doc, const Settings &settings, const DocumentLayout &layout);
QString render_quote_html(const QuoteDocument &doc, const Settings &settings);

// The same with the settings read afresh from the database, so a changed setting shows at once.
QString render_quote_html(const QuoteDocument &doc);

// The parts every document of ours carries in the same form: the seal image (empty without one;
// Error when it exists but cannot be read) and the issuer's lines (name, representative, address,
// phone, mail, registration number).
QString document_seal_html(const Settings &settings);
QStringList document_issuer_lines(const Settings &settings);

} // namespace orvane
