#include "bridge/page_message.h"

#include <vector>

namespace orvane {

std::optional<BridgeMessage> parse_bridge_message(const QString &message, const QString &token)
{
    if (token.isEmpty() || !message.startsWith(CONSOLE_MESSAGE_PREFIX))
        return std::nullopt;
    QStringView rest = QStringView(message).mid(CONSOLE_MESSAGE_PREFIX.size());
    if (!rest.startsWith(token) || rest.mid(token.size()).left(1) != u"|")
        return std::nullopt;
    rest = rest.mid(token.size() + 1);
    const qsizetype colon = rest.indexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    BridgeMessage msg{rest.left(colon).toString(), rest.mid(colon + 1).toString()};
    if (msg.argument.isEmpty())
        return std::nullopt;
    return msg;
}

namespace {

using Form = PageArgumentForm;

struct ActionEntry
{
    QString name;
    Form form;
};

// Every action a screen may send, with the form of its argument. The sales and inventory screens'
// actions are listed before their screens exist, so that their controllers only have to register.
const std::vector<ActionEntry> &action_table()
{
    static const std::vector<ActionEntry> table = {
        // The start page.
        {QStringLiteral("edit"), Form::id},
        {QStringLiteral("delete"), Form::id},
        {QStringLiteral("open"), Form::text},
        {QStringLiteral("open-url"), Form::text},
        {QStringLiteral("open-external"), Form::text},
        // The quote and invoice lists.
        {QStringLiteral("quote-edit"), Form::id},
        {QStringLiteral("quote-duplicate"), Form::id},
        {QStringLiteral("quote-pdf-save"), Form::id},
        {QStringLiteral("quote-pdf-open"), Form::id},
        {QStringLiteral("quote-pdf-fax"), Form::id},
        {QStringLiteral("quote-pdf-email"), Form::id},
        {QStringLiteral("quote-dn-save"), Form::id},
        {QStringLiteral("quote-dn-open"), Form::id},
        {QStringLiteral("quote-dn-fax"), Form::id},
        {QStringLiteral("quote-dn-email"), Form::id},
        {QStringLiteral("quote-invoice"), Form::id},
        {QStringLiteral("quote-invoice-discount"), Form::id},
        {QStringLiteral("quote-revert-to-quote"), Form::id},
        {QStringLiteral("quote-clear-tax-included"), Form::id},
        {QStringLiteral("quote-mark-sent"), Form::id},
        {QStringLiteral("quote-mark-unsent"), Form::id},
        {QStringLiteral("quote-open-urls"), Form::id},
        {QStringLiteral("quote-delete"), Form::id},
        {QStringLiteral("quote-delete-bulk"), Form::text},
        {QStringLiteral("quote-merge"), Form::text},
        {QStringLiteral("quote-new"), Form::none},
        {QStringLiteral("quote-new-invoice"), Form::none},
        {QStringLiteral("combined-invoice-open"), Form::none},
        // The product master.
        {QStringLiteral("product-save"), Form::text},
        {QStringLiteral("product-delete"), Form::id},
        // The settings screen.
        {QStringLiteral("settings-save"), Form::text},
        {QStringLiteral("settings-pick-seal"), Form::none},
        {QStringLiteral("settings-clear-seal"), Form::none},
        {QStringLiteral("settings-pick-backup-dir"), Form::none},
        {QStringLiteral("settings-reset-backup-dir"), Form::none},
        {QStringLiteral("settings-detect-dropbox"), Form::none},
        {QStringLiteral("settings-accounting-names"), Form::none},
        // Payments: the invoice list's badge menu and 「入金管理」.
        {QStringLiteral("payment-record"), Form::id},
        {QStringLiteral("payment-history"), Form::id},
        {QStringLiteral("payment-remind"), Form::text},
        {QStringLiteral("payments-mark-paid"), Form::text},
        {QStringLiteral("payments-open"), Form::none},
        {QStringLiteral("quote-list-reload"), Form::none},
        // The sales screen.
        {QStringLiteral("archive-search"), Form::text},
        {QStringLiteral("archive-open"), Form::id},
        {QStringLiteral("archive-history"), Form::id},
        {QStringLiteral("archive-export"), Form::none},
        {QStringLiteral("archive-check"), Form::none},
        {QStringLiteral("archive-add-received"), Form::none},
        {QStringLiteral("archive-late"), Form::none},
        {QStringLiteral("archive-late-dismiss"), Form::none},
        {QStringLiteral("archive-rules"), Form::none},
        {QStringLiteral("sales-refresh"), Form::none},
        {QStringLiteral("sales-unmatch"), Form::id},
        {QStringLiteral("sales-export-csv"), Form::none},
        {QStringLiteral("sales-shop-search-item"), Form::id},
        {QStringLiteral("sales-shop-search-info"), Form::id},
        {QStringLiteral("sales-shop-open-source"), Form::id},
        {QStringLiteral("sales-shop-invoice"), Form::id},
        // The inventory screen and the hand-entered purchases.
        {QStringLiteral("inventory-refresh"), Form::none},
        {QStringLiteral("inventory-dismiss"), Form::id},
        {QStringLiteral("inventory-restore"), Form::id},
        {QStringLiteral("inventory-resolve-candidate"), Form::id_pair},
        {QStringLiteral("inventory-dismiss-candidates"), Form::id},
        {QStringLiteral("inventory-manual-match"), Form::id},
        {QStringLiteral("inventory-manual-open"), Form::none},
        {QStringLiteral("inventory-manual-edit-open"), Form::id},
        {QStringLiteral("inventory-manual-form-close"), Form::none},
        {QStringLiteral("inventory-manual-save"), Form::text},
        {QStringLiteral("inventory-manual-save-continue"), Form::text},
        {QStringLiteral("inventory-manual-delete"), Form::id},
        {QStringLiteral("inventory-export-csv"), Form::none},
        {QStringLiteral("inventory-shop-search-item"), Form::id},
        {QStringLiteral("inventory-shop-search-info"), Form::id},
        {QStringLiteral("inventory-shop-invoice"), Form::id},
    };
    return table;
}

std::optional<int> parse_id(QStringView text)
{
    // Decimal digits with an optional minus (hand-entered purchases have negative ids); no
    // spaces, no plus sign.
    const QStringView digits = text.startsWith(u'-') ? text.mid(1) : text;
    if (digits.isEmpty())
        return std::nullopt;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<PageArgument> parse_argument(Form form, const QString &argument)
{
    switch (form) {
    case Form::none:
        return PageArgument{};
    case Form::id:
        if (const std::optional<int> id = parse_id(argument))
            return PageArgument{*id};
        return std::nullopt;
    case Form::text:
        return PageArgument{argument};
    case Form::id_pair: {
        // Only the first colon splits: "12:34:5" is not a pair of integers.
        const qsizetype colon = argument.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return std::nullopt;
        const std::optional<int> first = parse_id(QStringView(argument).left(colon));
        const std::optional<int> second = parse_id(QStringView(argument).mid(colon + 1));
        if (first && second)
            return PageArgument{IdPair{*first, *second}};
        return std::nullopt;
    }
    }
    return std::nullopt;
}

} // namespace

std::optional<PageArgumentForm> page_action_form(const QString &action)
{
    for (const ActionEntry &entry : action_table()) {
        if (entry.name == action)
            return entry.form;
    }
    return std::nullopt;
}

QStringList page_action_names()
{
    QStringList names;
    for (const ActionEntry &entry : action_table())
        names << entry.name;
    return names;
}

std::optional<PageAction> parse_page_action(const QString &action, const QString &argument)
{
    // A message without an argument is no request, whatever its action.
    if (argument.isEmpty())
        return std::nullopt;
    const std::optional<Form> form = page_action_form(action);
    if (!form)
        return std::nullopt;
    std::optional<PageArgument> value = parse_argument(*form, argument);
    if (!value)
        return std::nullopt;
    return PageAction{action, std::move(*value)};
}

} // namespace orvane
