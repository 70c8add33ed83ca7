// The page bridge's tokens: every document of a generated screen gets a token of its own when it
// is served, and its console.log puts that token after the prefix; only the document that holds
// the current token of the tab's screen can speak.
#pragma once

#include "bridge/page_message.h"

#include <QString>

namespace orvane {

// A fresh token: 32 lower-case hex characters from a cryptographic source, held in memory only.
QString make_bridge_token();

// The script element that makes the page's console.log put the token after the prefix.
QString bridge_token_script(const QString &token);

// Where the token script goes: after the first <head> tag, else after the first <html> tag, else
// after a leading doctype, else at the very start (never before the doctype, which would switch
// the page's rendering mode).
qsizetype bridge_token_position(const QString &html);

// The HTML with the token script placed there.
QString inject_bridge_token(const QString &html, const QString &token);

} // namespace orvane
