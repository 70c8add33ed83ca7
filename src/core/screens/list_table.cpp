// The tables of the list screens.
#include "screens/list_table.h"

#include "screens/page_resources.h"

#include <utility>

namespace orvane {

const QString &resizable_table_css()
{
    return page_resource(QStringLiteral("resizable_table.css"));
}

const QString &resizable_table_script()
{
    return page_resource(QStringLiteral("resizable_table.js"));
}

const QString &list_table_css()
{
    static const QString css =
        resizable_table_css() + QLatin1Char('\n') + page_resource(QStringLiteral("virtual_list.css"));
    return css;
}

const QString &list_table_script()
{
    static const QString script = resizable_table_script() + QLatin1Char('\n') +
                                  page_resource(QStringLiteral("virtual_list.js")) + QLatin1Char('\n') +
                                  page_resource(QStringLiteral("folds.js"));
    return script;
}

ListRowsJson::ListRowsJson()
{
    m_text += QLatin1Char('[');
}

void ListRowsJson::begin_row()
{
    if (!m_first_row)
        m_text += QLatin1Char(',');
    m_first_row = false;
    m_first_cell = true;
    m_text += QLatin1Char('[');
}

void ListRowsJson::end_row()
{
    m_text += QLatin1Char(']');
}

void ListRowsJson::separate()
{
    if (!m_first_cell)
        m_text += QLatin1Char(',');
    m_first_cell = false;
}

void ListRowsJson::add(qint64 number)
{
    separate();
    m_text += QString::number(number);
}

void ListRowsJson::add_flag(bool flag)
{
    separate();
    m_text += flag ? QLatin1Char('1') : QLatin1Char('0');
}

void ListRowsJson::add(const QString &text)
{
    separate();
    static const char16_t HEX[] = u"0123456789abcdef";
    m_text += QLatin1Char('"');
    // Runs of characters that need no escape go in at once.
    const QChar *data = text.constData();
    const qsizetype size = text.size();
    qsizetype run = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = data[i].unicode();
        const bool plain = u >= 0x20 && u != u'"' && u != u'\\' && u != u'<' && u != 0x2028 && u != 0x2029;
        if (plain)
            continue;
        m_text += QStringView(data + run, i - run);
        run = i + 1;
        switch (u) {
        case u'"':
            m_text += QLatin1String("\\\"");
            break;
        case u'\\':
            m_text += QLatin1String("\\\\");
            break;
        case u'\n':
            m_text += QLatin1String("\\n");
            break;
        case u'\r':
            m_text += QLatin1String("\\r");
            break;
        case u'\t':
            m_text += QLatin1String("\\t");
            break;
        default: {
            const char16_t escaped[] = {
                u'\\', u'u', HEX[(u >> 12) & 0xF], HEX[(u >> 8) & 0xF], HEX[(u >> 4) & 0xF], HEX[u & 0xF]};
            m_text += QStringView(escaped, 6);
        }
        }
    }
    m_text += QStringView(data + run, size - run);
    m_text += QLatin1Char('"');
}

QString ListRowsJson::take()
{
    m_text += QLatin1Char(']');
    return std::exchange(m_text, QString());
}

QString list_patch_json(const QString &rows_json, const std::vector<std::optional<qint64>> &after,
                        const QList<qint64> &removed)
{
    QString out = QStringLiteral("{\"rows\":") + rows_json + QStringLiteral(",\"after\":[");
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += after[i] ? QString::number(*after[i]) : QStringLiteral("null");
    }
    out += QStringLiteral("],\"removed\":[");
    for (qsizetype i = 0; i < removed.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += QString::number(removed[i]);
    }
    out += QStringLiteral("]}");
    return out;
}

} // namespace orvane
