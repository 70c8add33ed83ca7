#include "shell/page_router.h"

#include <QMetaObject>
#include <stdexcept>

namespace orvane {

using Form = PageArgumentForm;

PageRouter::PageRouter(QObject *parent)
    : QObject(parent)
{}

void PageRouter::add_route(const QString &action, PageArgumentForm form, QObject *receiver,
                           std::function<void(const PageArgument &)> call)
{
    const std::optional<Form> listed = page_action_form(action);
    if (!listed)
        throw std::logic_error("page action not in the table: " + action.toStdString());
    if (*listed != form)
        throw std::logic_error("handler of the wrong argument form for page action " + action.toStdString());
    if (!receiver)
        throw std::logic_error("page action without a receiver: " + action.toStdString());
    if (m_routes.count(action))
        throw std::logic_error("page action routed twice: " + action.toStdString());
    m_routes.emplace(action, Route{receiver, std::move(call)});
}

void PageRouter::add(const QString &action, QObject *receiver, std::function<void()> handler)
{
    add_route(action, Form::none, receiver,
              [handler = std::move(handler)](const PageArgument &) { handler(); });
}

void PageRouter::add(const QString &action, QObject *receiver, std::function<void(int)> handler)
{
    add_route(action, Form::id, receiver,
              [handler = std::move(handler)](const PageArgument &arg) { handler(std::get<int>(arg)); });
}

void PageRouter::add(const QString &action, QObject *receiver, std::function<void(const QString &)> handler)
{
    add_route(action, Form::text, receiver,
              [handler = std::move(handler)](const PageArgument &arg) { handler(std::get<QString>(arg)); });
}

void PageRouter::add(const QString &action, QObject *receiver, std::function<void(int, int)> handler)
{
    add_route(action, Form::id_pair, receiver, [handler = std::move(handler)](const PageArgument &arg) {
        const IdPair &ids = std::get<IdPair>(arg);
        handler(ids.first, ids.second);
    });
}

bool PageRouter::has_route(const QString &action) const
{
    return m_routes.count(action) > 0;
}

QStringList PageRouter::routed_actions() const
{
    QStringList names;
    for (const auto &[name, route] : m_routes)
        names << name;
    return names;
}

void PageRouter::dispatch(const PageAction &action)
{
    const auto it = m_routes.find(action.name);
    if (it == m_routes.end() || !it->second.receiver)
        return;
    // A value built by hand rather than read from a message may carry the wrong alternative.
    const std::optional<Form> form = page_action_form(action.name);
    if (!form || action.argument.index() != std::size_t(*form))
        return;
    // Queued to the receiver: gone before its turn comes, the call is dropped with it.
    QMetaObject::invokeMethod(
        it->second.receiver.data(), [call = it->second.call, argument = action.argument] { call(argument); },
        Qt::QueuedConnection);
}

} // namespace orvane
