// The screen service of the controllers' tests: every request is recorded in order, with the page
// or rows it carried; no window is built.
#pragma once

#include "widgets/screen_service.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace orvane::test {

struct ScreenCall
{
    QString op; // open, refresh, patch, update, show, new-tab, default-browser, pdf
    QString screen_key;
    QString text; // the page, the rows script, the address or the path
};

class RecordingScreens : public ScreenService
{
public:
    QWidget *dialog_parent() override { return nullptr; }
    QWidget *current_page() const override { return nullptr; }
    void add_screen(const QString &screen_key, Renderer, Renderer) override { added << screen_key; }
    void open_screen(const QString &screen_key) override
    {
        calls.push_back({QStringLiteral("open"), screen_key, {}});
    }
    void refresh_screen(const QString &screen_key, const QString &rows_script) override
    {
        calls.push_back({QStringLiteral("refresh"), screen_key, rows_script});
    }
    void patch_rows(const QString &screen_key, const QString &patch_script) override
    {
        calls.push_back({QStringLiteral("patch"), screen_key, patch_script});
    }
    void update_rows(const QString &screen_key) override
    {
        calls.push_back({QStringLiteral("update"), screen_key, {}});
    }
    void show_page(const QString &screen_key, const QString &html) override
    {
        calls.push_back({QStringLiteral("show"), screen_key, html});
    }
    void open_url_in_new_tab(const QString &url) override
    {
        calls.push_back({QStringLiteral("new-tab"), {}, url});
    }
    void open_in_default_browser(const QString &url) override
    {
        calls.push_back({QStringLiteral("default-browser"), {}, url});
    }
    void open_pdf(const QString &path) override { calls.push_back({QStringLiteral("pdf"), {}, path}); }
    void apply_theme(const QString &theme, const QString &font_scale_key) override
    {
        calls.push_back({QStringLiteral("theme"), theme, font_scale_key});
    }

    // What the calls of op carried for the screen, in order.
    QStringList texts(const QString &op, const QString &screen_key = {}) const
    {
        QStringList out;
        for (const ScreenCall &c : calls)
            if (c.op == op && c.screen_key == screen_key)
                out << c.text;
        return out;
    }
    int count(const QString &op, const QString &screen_key = {}) const
    {
        return static_cast<int>(texts(op, screen_key).size());
    }

    QStringList added;
    std::vector<ScreenCall> calls;
};

} // namespace orvane::test
