// Opening addresses outside the application: the user's default browser and mail program.
// Nothing goes through a shell.
#pragma once

#include <QString>

namespace orvane {

// The address made safe to hand on as one command-line argument: trimmed; refused (empty) unless
// it is an http or https address with a network location; every character up to 0x20, the double
// quote and DEL written as "%XX"; every other character, non-ASCII ones included, kept.
QString clean_browser_url(const QString &url);

// The command line of a browser's command template for an address: every "%1" replaced by it, or,
// without "%1", the address appended in double quotes after a space.
QString browser_command_line(const QString &command_template, const QString &clean_url);

// Opens an http or https address in the default browser; false (after a log line) for any other
// address or when nothing could be started. Never throws.
bool open_in_default_browser(const QString &url);

// The mailto address of a new message: the recipient and the subject and body, each
// percent-encoded as UTF-8 (a space as %20, a line feed as %0A).
QString build_mailto_compose_url(const QString &to, const QString &subject, const QString &body);

// Opens a new message in the default mail program; false (after a log line) when it could not be
// handed over. Never throws.
bool open_mailto_compose(const QString &to, const QString &subject, const QString &body);

} // namespace orvane
