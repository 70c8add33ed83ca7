// The e-mail text of a document and the template filling.
#include "documents/quote_email.h"

#include "db/database.h"
#include "documents/quote_render.h"
#include "money/money.h"

namespace orvane {

TemplateValues template_values(const QString &customer_name, const QString &project_name,
                               const QString &document_type, const QString &quote_number,
                               const QString &total)
{
    return {{QStringLiteral("customer_name"), customer_name},
            {QStringLiteral("project_name"), project_name},
            {QStringLiteral("document_type"), document_type},
            {QStringLiteral("quote_number"), quote_number},
            {QStringLiteral("total"), total}};
}

std::optional<QString> fill_template(const QString &text, const TemplateValues &values)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'{') {
            if (i + 1 < n && text.at(i + 1) == u'{') {
                out += u'{';
                i += 2;
                continue;
            }
            const qsizetype close = text.indexOf(u'}', i + 1);
            if (close < 0)
                return std::nullopt;
            // Only a bare known name is a placeholder: "{0}", "{}", "{name:spec}", "{a{b}" and
            // unknown names all make the template unfillable.
            const QString name = text.mid(i + 1, close - i - 1);
            const auto it = values.constFind(name);
            if (it == values.constEnd())
                return std::nullopt;
            out += *it;
            i = close + 1;
        } else if (c == u'}') {
            if (i + 1 < n && text.at(i + 1) == u'}') {
                out += u'}';
                i += 2;
                continue;
            }
            return std::nullopt;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::pair<QString, QString> fill_template_pair(const QString &first, const QString &second,
                                               const TemplateValues &values)
{
    const std::optional<QString> a = fill_template(first, values);
    const std::optional<QString> b = fill_template(second, values);
    if (!a || !b)
        return {first, second};
    return {*a, *b};
}

QString template_setting(const Settings &settings, const QString &key, const QString &fallback)
{
    const QString value = settings.value(key);
    return value.isEmpty() ? fallback : value;
}

QuoteEmail build_quote_email(const Quote &quote, const std::vector<LineItem> &items, const Settings &settings,
                             const std::optional<Customer> &customer)
{
    const QString basis =
        number_basis(quote.document_type, quote.created_at, quote.issued_at.value_or(QString()));
    const QuoteNumber number = build_quote_number(basis, quote.id);
    // The total as the document prints it: at the rates of its own date.
    const Totals totals = calculate_totals(items, quote.tax_rounding, number.date.date());
    const TemplateValues values =
        template_values(quote.customer_name, quote.project_name, quote.document_type, number.number,
                        format_yen(totals.total) + QStringLiteral("円"));

    QuoteEmail mail;
    std::tie(mail.subject, mail.body) = fill_template_pair(
        template_setting(settings, QStringLiteral("email_subject_template"), DEFAULT_EMAIL_SUBJECT_TEMPLATE),
        template_setting(settings, QStringLiteral("email_body_template"), DEFAULT_EMAIL_BODY_TEMPLATE),
        values);
    if (quote.customer_id && customer)
        mail.to = customer->email.trimmed();
    return mail;
}

QuoteEmail build_quote_email(const Quote &quote, const std::vector<LineItem> &items)
{
    std::optional<Customer> customer;
    if (quote.customer_id)
        customer = get_customer(*quote.customer_id);
    return build_quote_email(quote, items, get_settings(), customer);
}

} // namespace orvane
