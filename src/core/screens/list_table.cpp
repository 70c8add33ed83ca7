// The tables of the list screens.
#include "screens/list_table.h"

#include "screens/page_resources.h"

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
    static const QString script =
        resizable_table_script() + QLatin1Char('\n') + page_resource(QStringLiteral("virtual_list.js"));
    return script;
}

} // namespace orvane
