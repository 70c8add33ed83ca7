#include "browser/list_screen.h"

#include "browser/browser_view.h"

#include "screens/web_theme.h"

#include <QPointer>
#include <QTimer>

namespace orvane {

namespace {

// Kept as a child of the view: which page address is the list, whether it has loaded, and the
// rows still to hand over.
class ListScreenFeed : public QObject
{
public:
    explicit ListScreenFeed(BrowserView *view)
        : QObject(view)
        , m_view(view)
    {
        setObjectName(QStringLiteral("listScreenFeed"));
        connect(view, &QWebEngineView::loadFinished, this, [this](bool ok) {
            if (ok)
                deliver();
        });
    }

    void start(const QString &html, const QString &script)
    {
        m_pending = script;
        ++m_generation;
        m_retries = 0;
        m_url = m_view->web_page()->show_screen(html);
    }

    void update(const QString &script)
    {
        if (!showing())
            return;
        m_pending = script;
        ++m_generation;
        m_retries = 0;
        deliver();
    }

    // A change on top of the rows: when rows are still waiting to be taken, the change follows
    // them in the same script, so that it never stands in for them.
    void patch(const QString &script)
    {
        if (!showing())
            return;
        if (m_pending.isNull())
            m_pending = script;
        else
            m_pending = QStringLiteral("if((function(){") + m_pending +
                        QStringLiteral("})()!==true)return false;return (function(){") + script +
                        QStringLiteral("})();");
        ++m_generation;
        m_retries = 0;
        deliver();
    }

    bool showing() const { return !m_url.isEmpty() && m_view->web_page()->requestedUrl() == m_url; }

private:
    // The rows stay pending until the list's own document has taken them: a document still on
    // its way, or the one it replaces, answers false and the next finished load tries again. A
    // finished load is not always followed by one more (a new tab's first page replaced at once
    // by the list, a busy engine answering in the document before), so a refusal is also tried
    // again shortly, for as long as the list is the requested page, up to half a minute.
    static constexpr int RETRY_MS = 100;
    static constexpr int MAX_RETRIES = 300;

    void retry_later(quint64 generation)
    {
        if (m_retries >= MAX_RETRIES || !showing())
            return;
        ++m_retries;
        QTimer::singleShot(RETRY_MS, this, [this, generation] {
            if (m_generation == generation && !m_pending.isNull() && showing())
                deliver();
        });
    }

    void deliver()
    {
        if (m_pending.isNull())
            return;
        const QString script = QStringLiteral("(function(){if(location.href!==") +
                               script_json(m_url.toString()) +
                               QStringLiteral(")return false;return (function(){") + m_pending +
                               QStringLiteral("})()===true;})()");
        const quint64 generation = m_generation;
        QPointer<ListScreenFeed> self(this);
        m_view->page()->runJavaScript(script, [self, generation](const QVariant &taken) {
            if (!self || self->m_generation != generation)
                return;
            if (taken.toBool())
                self->m_pending = QString();
            else
                self->retry_later(generation);
        });
    }

    BrowserView *m_view;
    QUrl m_url;
    QString m_pending;
    quint64 m_generation = 0;
    int m_retries = 0;
};

ListScreenFeed *feed_of(const BrowserView *view, bool create)
{
    auto *feed =
        view->findChild<ListScreenFeed *>(QStringLiteral("listScreenFeed"), Qt::FindDirectChildrenOnly);
    if (!feed && create)
        feed = new ListScreenFeed(const_cast<BrowserView *>(view));
    return feed;
}

} // namespace

void show_list_screen(BrowserView *view, const QString &page_html, const QString &set_data_script)
{
    feed_of(view, true)->start(page_html, set_data_script);
}

void update_list_screen(BrowserView *view, const QString &set_data_script)
{
    if (ListScreenFeed *feed = feed_of(view, false))
        feed->update(set_data_script);
}

void patch_list_screen(BrowserView *view, const QString &patch_script)
{
    if (ListScreenFeed *feed = feed_of(view, false))
        feed->patch(patch_script);
}

bool shows_list_screen(const BrowserView *view)
{
    const ListScreenFeed *feed = feed_of(view, false);
    return feed && feed->showing();
}

} // namespace orvane
