// The e-mail text that goes with a document's PDF, and the filling of the user's text templates
// (mail subject and body, fax subject and message) shared with the fax cover.
#pragma once

#include "db/records.h"

#include <QHash>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace orvane {

// The values of the five placeholders {customer_name}, {project_name}, {document_type},
// {quote_number} and {total} (total already formatted, e.g. "12,345円").
using TemplateValues = QHash<QString, QString>;
TemplateValues template_values(const QString &customer_name, const QString &project_name,
                               const QString &document_type, const QString &quote_number,
                               const QString &total);

// The template with its placeholders replaced and "{{" / "}}" written as single braces; nothing when
// it names an unknown or positional placeholder or its braces do not pair up.
std::optional<QString> fill_template(const QString &text, const TemplateValues &values);

// A pair of templates filled together: when either cannot be filled, both come back exactly as
// typed, so the user sees the template they wrote instead of half-replaced text.
std::pair<QString, QString> fill_template_pair(const QString &first, const QString &second,
                                               const TemplateValues &values);

// The template of a setting, or its default when the setting is empty (the defaults are the
// DEFAULT_*_TEMPLATE texts of the data store).
QString template_setting(const Settings &settings, const QString &key, const QString &fallback);

struct QuoteEmail
{
    QString to;
    QString subject;
    QString body;
};

// The mail of a stored quote record; customer is the quote's customer record when it still exists.
// Throws ValueError when the number's date cannot be read.
QuoteEmail build_quote_email(const Quote &quote, const std::vector<LineItem> &items, const Settings &settings,
                             const std::optional<Customer> &customer);

// The same with the settings and the customer read from the database.
QuoteEmail build_quote_email(const Quote &quote, const std::vector<LineItem> &items);

} // namespace orvane
