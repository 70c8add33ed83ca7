// Record and setting texts written into the documents' rich-text HTML so that they print exactly
// as typed.
#pragma once

#include <QString>

namespace orvane {

// HTML-escaped text. Qt's HTML reader folds every white-space character into one ASCII space,
// the ideographic space (U+3000) included, so each of those is kept in a pre-wrap span: Japanese
// addresses, names and letters use it for spacing and indentation.
QString html_text(const QString &text);

// The same, with each line break (CR LF, CR or LF) as an HTML line break.
QString html_lines(const QString &text);

} // namespace orvane
