// What a screen's controller may ask of the window: the parent of its boxes, its own screen opened,
// refreshed or shown with a page, the current tab, and addresses opened. The window gives each
// controller one, so that a controller is built and tested without a window.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace orvane {

// The keys of the application's screens.
namespace screen_keys {
inline const QString HOME = QStringLiteral("home");
inline const QString QUOTES = QStringLiteral("quotes");
inline const QString INVOICES = QStringLiteral("invoices");
inline const QString SALES = QStringLiteral("sales");
inline const QString INVENTORY = QStringLiteral("inventory");
inline const QString CUSTOMERS = QStringLiteral("customers");
inline const QString PRODUCTS = QStringLiteral("products");
inline const QString SETTINGS = QStringLiteral("settings");
inline const QString ARCHIVE = QStringLiteral("archive");
} // namespace screen_keys

class ScreenService
{
public:
    // Renders a screen's HTML (or a list screen's rows script) from the current database state.
    using Renderer = std::function<QString()>;

    virtual ~ScreenService() = default;

    // The parent of every box.
    virtual QWidget *dialog_parent() = 0;
    // The page of the current tab; nullptr when there is none.
    virtual QWidget *current_page() const = 0;

    // A screen opened from its toolbar entry and the start page, rendered afresh on each opening. A
    // list screen also gives rows: the script that hands its rows to the page once it has loaded.
    virtual void add_screen(const QString &screen_key, Renderer page, Renderer rows = {}) = 0;
    // The screen brought to front, rendered afresh (a new tab when it has none).
    virtual void open_screen(const QString &screen_key) = 0;
    // New rows for an open list screen, in place; the list anew when its tab went elsewhere; nothing
    // while it has no tab. rows_script: rows other than the screen's own (empty: its own).
    virtual void refresh_screen(const QString &screen_key, const QString &rows_script = {}) = 0;
    // Sends an open list only the rows that changed: patch_script is the body of a function that
    // hands the page its change (added or replaced rows with the row each follows, removed ids;
    // list_patch_json builds it) and returns true once taken, false while the page cannot take it
    // yet. A tab that went elsewhere gets its list anew; nothing while the screen has no tab.
    virtual void patch_rows(const QString &screen_key, const QString &patch_script) = 0;
    // New rows only while the list is what the screen's tab shows: a form shown there stays with what
    // the user typed.
    virtual void update_rows(const QString &screen_key) = 0;
    // The screen's tab brought to front (a new one when it has none) showing this page.
    virtual void show_page(const QString &screen_key, const QString &html) = 0;

    // An address in a new tab of the window, in the user's default browser, a PDF in a new tab.
    virtual void open_url_in_new_tab(const QString &url) = 0;
    virtual void open_in_default_browser(const QString &url) = 0;
    virtual void open_pdf(const QString &path) = 0;

    // A theme and font size for the native widgets and every screen already open, at once.
    virtual void apply_theme(const QString &theme, const QString &font_scale_key) = 0;
};

} // namespace orvane
