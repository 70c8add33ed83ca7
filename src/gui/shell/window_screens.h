// The window's side of the screen service: what the controllers ask of the screens, carried out
// on the main window's tabs.
#pragma once

#include "widgets/screen_service.h"

namespace orvane {

class MainWindow;

class WindowScreens final : public ScreenService
{
public:
    explicit WindowScreens(MainWindow &window)
        : m_window(window)
    {}

    QWidget *dialog_parent() override;
    QWidget *current_page() const override;
    void add_screen(const QString &screen_key, Renderer page, Renderer rows) override;
    void patch_rows(const QString &screen_key, const QString &patch_script) override;
    void open_screen(const QString &screen_key) override;
    void refresh_screen(const QString &screen_key, const QString &rows_script) override;
    void update_rows(const QString &screen_key) override;
    void show_page(const QString &screen_key, const QString &html) override;
    void open_url_in_new_tab(const QString &url) override;
    void open_in_default_browser(const QString &url) override;
    void open_pdf(const QString &path) override;
    void apply_theme(const QString &theme, const QString &font_scale_key) override;

private:
    MainWindow &m_window;
};

} // namespace orvane
