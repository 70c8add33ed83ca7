// The one-page fax cover printed in front of a document ("FAX送信状"): addressee, sender, subject
// and page count, with every width computed in pixels from the printer's page width.
#pragma once

#include "db/records.h"

#include <QString>

namespace orvane {

// An A4 sheet at 96 dots per inch.
inline constexpr int FAX_COVER_DEFAULT_PAGE_WIDTH_PX = 793;

struct FaxCoverInput
{
    QString customer_name;
    QString project_name;
    QString document_type;
    int body_page_count = 1; // pages of the document that follows the cover
    QString quote_number;
    QString total; // already formatted, e.g. "12,345円"
    QString contact_name;
    int page_width_px = FAX_COVER_DEFAULT_PAGE_WIDTH_PX;
    QString fax_number;
};

struct FaxCoverGeometry
{
    int margin = 0;
    int content_width = 0;
    int address_column = 0;
    int sender_column = 0;
};
FaxCoverGeometry fax_cover_geometry(int page_width_px);

QString render_fax_cover_html(const FaxCoverInput &input, const Settings &settings);

// The same with the settings read afresh from the database.
QString render_fax_cover_html(const FaxCoverInput &input);

} // namespace orvane
