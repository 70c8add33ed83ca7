// The embedded browser that every tab shows: a thin QWebEngineView over WebPage, with the
// application's context menu and the page bridge's actions as one typed signal.
#pragma once

#include "shell/page_router.h"
#include "browser/web_page.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QWebEngineView>

class QMenu;
class QMessageBox;
class QWebEngineProfile;

namespace orvane {

// One field item of the context menu: the end of the menu text and the field it fills.
struct FieldMenuEntry
{
    QString suffix;
    QString field;
};

// The fields of the quote panel (ordinary tabs; also the default) and of the customer form.
const QList<FieldMenuEntry> &quote_panel_field_menu();
const QList<FieldMenuEntry> &customer_field_menu();

// What the context menu was opened on.
struct ContextTarget
{
    QString selected_text;
    bool editable = false;
    QString link_url;
};

// The selection as the menu shows it: up to 20 characters, else the first 20 and "…".
QString selection_preview(const QString &text);

class BrowserView : public QWebEngineView
{
    Q_OBJECT
public:
    // Without a profile the view uses the process's shared browser profile.
    explicit BrowserView(QWebEngineProfile *profile = nullptr, QWidget *parent = nullptr);

    // Shows one of the application's generated screens, with the bridge token put in. Every
    // application screen is shown this way, and only application screens are.
    void show_screen(const QString &html);

    // Remembers the address's host as allowed in this view for its lifetime.
    void allow_risky_host(const QString &url);

    // Opens an address the user typed; typed_text is the address as written (with its scheme),
    // which the address check reads besides the engine's form of it.
    void open_typed(const QString &typed_text, const QUrl &url);

    // The field items of the context menu; an empty list means the quote panel's fields.
    void set_field_menu(const QList<FieldMenuEntry> &entries);
    const QList<FieldMenuEntry> &field_menu() const;

    // Fills a menu with the items for a target; used by the context menu.
    void populate_context_menu(QMenu *menu, const ContextTarget &target);

    WebPage *web_page() const { return m_page; }

Q_SIGNALS:
    // An address to open in a new tab of the window: pages asking for a new window and
    // "リンクを新しいタブで開く". The link item is disabled while nothing is connected.
    void new_tab_requested(const QUrl &url);
    void send_selection_to_field(const QString &field, const QString &text, const QString &source_url);
    void risky_navigation_requested(const QString &url, const QString &reason);

    // An action of the page bridge's table, with its argument read: sent by an application
    // screen (only messages that passed the origin and token checks and read in the table's
    // form), or asked for by the context menu ("open-url", "open-external").
    void page_action(const orvane::PageAction &action);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // The engine's own way would show the HTML without the token, so no screen of it could speak;
    // kept out of reach so that no caller takes it for show_screen.
    using QWebEngineView::setHtml;

    void on_bridge_message_received(const QString &action, const QString &argument);
    void add_navigation_items(QMenu *menu);
    ContextTarget read_context_target() const;

    WebPage *m_page = nullptr;
    QList<FieldMenuEntry> m_field_menu;
};

// The question shown when the address check stopped a navigation ("開かない" is the default).
// The caller owns the box.
QMessageBox *make_risky_address_box(QWidget *parent, const QString &url, const QString &reason);

// Asks that question; true only for "それでも開く".
bool ask_open_risky_address(QWidget *parent, const QString &url, const QString &reason);

// The answer to a view's risky_navigation_requested: on "それでも開く" the host is allowed in
// that view and the view goes to the address; otherwise it stays where it was.
void confirm_risky_navigation(BrowserView *view, const QString &url, const QString &reason);

} // namespace orvane
