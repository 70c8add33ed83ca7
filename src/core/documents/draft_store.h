// The quote panel's unsaved draft, kept in the data folder while the application runs and offered
// back at the next start, so that closing the window never loses lines nobody saved.
#pragma once

#include "db/records.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

// The product form of the panel as it was left.
struct KeptProductForm
{
    QString name;
    QString shop_name;
    QString detail;
    QString source_url;
    double cost = 0;
    std::int64_t quantity = 1;
    QString unit;
    double margin_rate = 0;
    std::int64_t round_unit = 10;
    QString round_mode = QStringLiteral("up");
    bool tax_included = false;
    TaxClass tax_class = TaxClass::Standard;
    double sale_price = 0;
    std::optional<std::int64_t> inventory_mirror_id;
    QString invoice_number;
};

struct KeptDraft
{
    QString document_type;
    QString customer_name;
    QString honorific;
    bool register_customer = false;
    QString project_name;
    QString notes;
    QString date;     // "YYYY-MM-DD"
    QString deadline; // "YYYY-MM-DD" when set by hand; empty while it follows the date
    std::optional<QString> tax_rounding;
    std::optional<std::int64_t> current_quote_id;
    QList<std::int64_t> merged_ids;
    // The record the panel saved last; a save keeps addressee, subject and notes for the next one.
    std::optional<std::int64_t> last_saved_quote_id;
    KeptProductForm form;
    std::vector<LineItem> items;
};

// Nothing worth keeping: no lines, no addressee, subject or notes, an empty product form, and no
// stored record behind it.
bool kept_draft_is_empty(const KeptDraft &draft);

// The draft holds nothing the stored records do not: its product form is empty and either it has
// no lines and the addressee, subject and notes of the record last saved from it, or it is a stored
// record loaded and left as it is stored. Such a draft is not worth offering back. Reads the data
// store; a record that cannot be read counts as different.
bool kept_draft_matches_saved(const KeptDraft &draft);

// <data folder>/unsaved_draft.json
QString kept_draft_path();

// Writes the draft, or removes the kept one when the draft is empty. Throws Error when the file
// cannot be written.
void keep_draft(const KeptDraft &draft);
// The kept draft; nothing when there is none or the file cannot be read as one (a damaged file is
// left for the next keep to overwrite).
std::optional<KeptDraft> read_kept_draft();
void remove_kept_draft();

// The JSON text of a draft and back; from_json gives nothing for anything but a draft object.
QByteArray kept_draft_to_json(const KeptDraft &draft);
std::optional<KeptDraft> kept_draft_from_json(const QByteArray &json);

} // namespace orvane
