// Texts for the documents' HTML.
#include "documents/html_text.h"

#include <QRegularExpression>

namespace orvane {

QString html_text(const QString &text)
{
    QString escaped = text.toHtmlEscaped();
    if (escaped.contains(QChar(0x3000)))
        escaped.replace(QChar(0x3000), QStringLiteral("<span style=\"white-space:pre-wrap;\">\u3000</span>"));
    return escaped;
}

QString html_lines(const QString &text)
{
    static const QRegularExpression line_break(QStringLiteral("\r\n|\r|\n"));
    return html_text(text).replace(line_break, QStringLiteral("<br>"));
}

} // namespace orvane
