// The page bridge's message parser: any console text either is refused or reads into an action and
// argument that give back the text they came from; an argument read in its action's form (an id,
// a pair of ids) holds exactly what the text says.
#include "bridge/page_message.h"
#include "fuzz_common.h"

using namespace orvane;

namespace {

const QString TOKEN = QStringLiteral("0123456789abcdef0123456789abcdef");

std::optional<int> strict_id(QStringView text)
{
    const QStringView digits = text.startsWith(u'-') ? text.mid(1) : text;
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses how much of a real message's frame the rest gets, so that the parser
    // is reached past its prefix and token checks as well as refused at them.
    const uint8_t mode = data[0];
    QString message = fuzz::text(data + 1, size - 1);
    if (mode % 3 == 1)
        message = CONSOLE_MESSAGE_PREFIX + TOKEN + QLatin1Char('|') + message;
    else if (mode % 3 == 2) {
        // A known action in front.
        const QStringList actions = page_action_names();
        const QString action = actions.value(int(mode / 3) % int(actions.size()));
        message = CONSOLE_MESSAGE_PREFIX + TOKEN + QLatin1Char('|') + action + QLatin1Char(':') + message;
    }

    const std::optional<BridgeMessage> msg = parse_bridge_message(message, TOKEN);
    FUZZ_EXPECT(!parse_bridge_message(message, QString()));
    if (!msg)
        return 0;
    FUZZ_EXPECT(!msg->action.isEmpty() && !msg->argument.isEmpty());
    FUZZ_EXPECT(!msg->action.contains(QLatin1Char(':')));
    FUZZ_EXPECT(message == CONSOLE_MESSAGE_PREFIX + TOKEN + QLatin1Char('|') + msg->action +
                               QLatin1Char(':') + msg->argument);
    // Another token never opens the same message.
    FUZZ_EXPECT(!parse_bridge_message(message, QStringLiteral("ffffffffffffffffffffffffffffffff")) ||
                TOKEN == QStringLiteral("ffffffffffffffffffffffffffffffff"));

    const std::optional<PageArgumentForm> form = page_action_form(msg->action);
    const std::optional<PageAction> action = parse_page_action(msg->action, msg->argument);
    FUZZ_EXPECT(action.has_value() <= form.has_value());
    if (!action)
        return 0;
    FUZZ_EXPECT(action->name == msg->action);
    FUZZ_EXPECT(action->argument.index() == std::size_t(*form));
    switch (*form) {
    case PageArgumentForm::none:
        break;
    case PageArgumentForm::id:
        FUZZ_EXPECT(strict_id(msg->argument) == std::get<int>(action->argument));
        break;
    case PageArgumentForm::text:
        FUZZ_EXPECT(std::get<QString>(action->argument) == msg->argument);
        break;
    case PageArgumentForm::id_pair: {
        const IdPair ids = std::get<IdPair>(action->argument);
        const qsizetype colon = msg->argument.indexOf(QLatin1Char(':'));
        FUZZ_EXPECT(colon > 0);
        FUZZ_EXPECT(strict_id(QStringView(msg->argument).left(colon)) == ids.first);
        FUZZ_EXPECT(strict_id(QStringView(msg->argument).mid(colon + 1)) == ids.second);
        break;
    }
    }
    return 0;
}
