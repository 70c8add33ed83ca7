// The resizable-column tables of the list screens.
#include "screens/list_table.h"

#include "screens/page_resources.h"

namespace orvane {

const QString &resizable_table_css()
{
    return page_resource(QStringLiteral("list_table.css"));
}

const QString &resizable_table_script()
{
    return page_resource(QStringLiteral("list_table.js"));
}

} // namespace orvane
