// The page bridge's actions: the table of every action and the form of its argument, the strict
// reading of a message's argument, and the router that hands an action to the handler registered for it.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <variant>

namespace orvane {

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

// From action name to handler. Controllers register their handlers by action; an action without
// a handler (one whose screen is not part of this build) is dropped, as is an unknown one.
class PageRouter : public QObject
{
    Q_OBJECT
public:
    explicit PageRouter(QObject *parent = nullptr);

    // Registers the handler of one listed action. It runs in the receiver's thread, never after
    // the receiver is gone. The handler's form must be the action's form in the table, and each
    // action has one handler: anything else is a wiring mistake and throws std::logic_error.
    void add(const QString &action, QObject *receiver, std::function<void()> handler);
    void add(const QString &action, QObject *receiver, std::function<void(int)> handler);
    void add(const QString &action, QObject *receiver, std::function<void(const QString &)> handler);
    void add(const QString &action, QObject *receiver, std::function<void(int, int)> handler);

    // The same for a member function of the receiver.
    template <class Receiver, class... Args>
    void add(const QString &action, Receiver *receiver, void (Receiver::*method)(Args...))
    {
        add(action, receiver,
            std::function<void(Args...)>([receiver, method](Args... args) { (receiver->*method)(args...); }));
    }

    bool has_route(const QString &action) const;
    QStringList routed_actions() const;

    // Hands the action to its handler one event-loop turn later. Actions arrive from inside the
    // engine's console callback; a handler opens dialogs, touches the database and shows pages
    // afresh, which is safe only from Qt's own dispatch, where a nested dialog loop may run and an
    // error reaches the crash guard. An action without a handler, or whose argument is not in its
    // form, is dropped.
    void dispatch(const orvane::PageAction &action);

private:
    struct Route
    {
        QPointer<QObject> receiver;
        std::function<void(const PageArgument &)> call;
    };
    void add_route(const QString &action, PageArgumentForm form, QObject *receiver,
                   std::function<void(const PageArgument &)> call);

    std::map<QString, Route> m_routes;
};

} // namespace orvane

Q_DECLARE_METATYPE(orvane::PageAction)
