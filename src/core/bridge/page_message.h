// The page bridge's messages as pure text: the console message that carries a screen's token, the
// table of every action with the form of its argument, and the strict reading of an argument. What
// a screen sends is outside input (a page's script may be made to say anything), so this is read
// without trusting it, and fuzzed.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <variant>

namespace orvane {

// Page scripts of the application's screens log CONSOLE_MESSAGE_PREFIX + action + ":" + argument.
inline const QString CONSOLE_MESSAGE_PREFIX = QStringLiteral("velorande:");

struct BridgeMessage
{
    QString action;
    QString argument;
};

// The action and argument of a console message that carries the exact token; nothing for any
// other message and for one without an argument.
std::optional<BridgeMessage> parse_bridge_message(const QString &message, const QString &token);

// The argument of an action: nothing ("1" is sent and ignored), a decimal integer, any text (ids
// joined by commas, a form's JSON, an address, a screen name), or two integers joined by a colon.
// The values follow the order of PageArgument's alternatives.
enum class PageArgumentForm { none = 0, id = 1, text = 2, id_pair = 3 };

using IdPair = std::pair<int, int>;
using PageArgument = std::variant<std::monostate, int, QString, IdPair>;

// One action as a screen asked for it, its argument already in the table's form.
struct PageAction
{
    QString name;
    PageArgument argument;
};

// The form of a listed action's argument; nothing for an action the bridge does not know.
std::optional<PageArgumentForm> page_action_form(const QString &action);

// Every action of the table, in the table's order.
QStringList page_action_names();

// A message's action with its argument read in the table's form: nothing for an unknown action,
// and nothing for an argument that does not read (an id is decimal digits with an optional
// minus, nothing else; in an id pair only the first colon splits).
std::optional<PageAction> parse_page_action(const QString &action, const QString &argument);

} // namespace orvane

Q_DECLARE_METATYPE(orvane::PageAction)
