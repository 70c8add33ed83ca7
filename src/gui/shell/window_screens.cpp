#include "shell/window_screens.h"

#include "browser/external_browser.h"
#include "shell/main_window.h"

#include <QStackedWidget>

namespace orvane {

QWidget *WindowScreens::dialog_parent()
{
    return &m_window;
}

QWidget *WindowScreens::current_page() const
{
    return m_window.page_stack()->currentWidget();
}

void WindowScreens::add_screen(const QString &screen_key, Renderer page, Renderer rows)
{
    m_window.set_screen_renderer(screen_key, std::move(page));
    m_window.set_list_screen_data(screen_key, std::move(rows));
}

void WindowScreens::open_screen(const QString &screen_key)
{
    m_window.open_screen(screen_key);
}

void WindowScreens::refresh_screen(const QString &screen_key, const QString &rows_script)
{
    m_window.refresh_list_screen(screen_key, rows_script);
}

void WindowScreens::patch_rows(const QString &screen_key, const QString &patch_script)
{
    m_window.patch_list_screen(screen_key, patch_script);
}

void WindowScreens::update_rows(const QString &screen_key)
{
    m_window.update_list_rows(screen_key);
}

void WindowScreens::show_page(const QString &screen_key, const QString &html)
{
    m_window.show_screen_page(screen_key, html);
}

void WindowScreens::open_url_in_new_tab(const QString &url)
{
    m_window.open_url_in_new_tab(url);
}

void WindowScreens::open_in_default_browser(const QString &url)
{
    orvane::open_in_default_browser(url);
}

void WindowScreens::open_pdf(const QString &path)
{
    m_window.open_pdf_in_tab(path);
}

void WindowScreens::apply_theme(const QString &theme, const QString &font_scale_key)
{
    m_window.apply_theme(theme, font_scale_key);
}

} // namespace orvane
