// The page bridge's actions: the table of every action and the form of its argument, the strict
// reading of a message's argument, and the router that hands an action to the handler registered for it.
#pragma once

#include "bridge/page_message.h"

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
