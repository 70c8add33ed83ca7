// The page scripts and style sheets of the generated screens, compiled into the program as Qt
// resources from src/core/resources/pages.
#pragma once

#include <QString>

namespace orvane {

// The text of a page resource by its file name ("list_table.js"); read once, then kept. A name
// that is not compiled in is a programming error and throws std::logic_error.
const QString &page_resource(const QString &file_name);

} // namespace orvane
