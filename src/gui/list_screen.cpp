#include "list_screen.h"

#include "browser_view.h"

#include <utility>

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
        connect(view, &QWebEngineView::loadStarted, this, [this] { m_loaded = false; });
        connect(view, &QWebEngineView::loadFinished, this, [this](bool ok) {
            // A load that ends after the list was asked for belongs to the page before it.
            m_loaded = ok && !m_url.isEmpty() && m_view->url() == m_url;
            if (m_loaded)
                deliver();
        });
    }

    void start(const QString &html, const QString &script)
    {
        m_pending = script;
        m_loaded = false;
        m_url = m_view->web_page()->show_screen(html);
    }

    void update(const QString &script)
    {
        if (!showing())
            return;
        m_pending = script;
        if (m_loaded)
            deliver();
    }

    bool showing() const
    {
        if (m_url.isEmpty())
            return false;
        const QUrl current = m_view->web_page()->requestedUrl();
        return current == m_url;
    }

private:
    void deliver()
    {
        if (m_pending.isNull())
            return;
        const QString script = std::exchange(m_pending, QString());
        m_view->page()->runJavaScript(script);
    }

    BrowserView *m_view;
    QUrl m_url;
    QString m_pending;
    bool m_loaded = false;
};

ListScreenFeed *feed_of(const BrowserView *view, bool create)
{
    auto *feed = view->findChild<ListScreenFeed *>(QStringLiteral("listScreenFeed"), Qt::FindDirectChildrenOnly);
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

bool shows_list_screen(const BrowserView *view)
{
    const ListScreenFeed *feed = feed_of(view, false);
    return feed && feed->showing();
}

} // namespace orvane
