// Host names of web addresses: how they are read and shown, and the check for host names that
// imitate a known site with look-alike letters of another script or with invisible characters.
#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>
#include <optional>

namespace orvane {

// Scheme and host of an address, both in lower case. The host keeps every character as written
// (percent escapes decoded, nothing mapped away), so invisible characters survive for the check;
// an IPv6 literal comes without its brackets. host is empty when the address has no host part.
struct UrlHost
{
    QString scheme;
    QString host;
};

// Splits an absolute address the way a browser reads it (for http, https, ws, wss and ftp,
// backslashes count as slashes and any number of them may follow the colon). Nothing when the
// text is not an absolute address, its port is not a number or its host holds characters that a
// host name cannot hold.
std::optional<UrlHost> split_url_host(const QString &url);

// The reason to show before opening an http or https address whose host looks like an imitation,
// or nothing when the address is not suspicious or not a web address with a host.
// The QUrl form checks address_text(url).
std::optional<QString> check_url(const QString &url);
std::optional<QString> check_url(const QUrl &url);
// The check of an address the engine hands over, with the text it was given as when that is known
// (what the user typed): QUrl rewrites a malformed Punycode label it can read leniently
// ("xn--jqevtavetwt4ul" becomes "xn--jqevtavetwt4ula") and drops characters of a label it decodes
// (a leading U+FEFF: "xn--amazon-hk68a" becomes "amazon"), so the text is checked too, and an
// ASCII label of the text that QUrl changed counts as broken. raw_text empty: the QUrl form alone.
std::optional<QString> check_url(const QUrl &url, const QString &raw_text);

// The text of an address as close to what was written as a QUrl still tells: its encoded form, or
// for an address QUrl refused (a broken Punycode label, for one) the text it was given. Empty when
// neither is known. QUrl rewrites a Punycode label it can read leniently ("xn--7" becomes
// "xn--7a"), so that the written form of such a label is lost before any check sees it.
QString address_text(const QUrl &url);

// The host name in lower case; empty when the address cannot be parsed or has no host. For a QUrl
// that refused its text, the host of that text (address_text), so that the host can still be
// remembered as opened on purpose.
QString host_of(const QString &url);
QString host_of(const QUrl &url);

// The host name with each Punycode ("xn--") label turned back into characters, for showing to the
// user; a label that does not decode is shown as written. Empty when there is no host.
QString display_host(const QString &url);
QString display_host(const QUrl &url);

// Decodes Punycode (RFC 3492): the text of a label after its "xn--". Nothing when the text holds a
// character that is not ASCII, does not decode, or decodes to a surrogate or a value past U+10FFFF.
std::optional<QString> punycode_decode(QStringView encoded);

} // namespace orvane
