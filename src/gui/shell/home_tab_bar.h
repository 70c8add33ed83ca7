// The main window's tab bar: page tabs give way to many others by shortening their titles, the
// home tab never does (「ホーム」 cut to 「ム」 tells nobody where home is).
#pragma once

#include <QTabBar>
#include <functional>

namespace orvane {

class HomeTabBar : public QTabBar
{
    Q_OBJECT
public:
    // is_home tells whether the tab at an index is the home tab (tabs can be moved).
    explicit HomeTabBar(std::function<bool(int)> is_home, QWidget *parent = nullptr);

    // The narrowest a page tab becomes: its close button and an ellipsis, as browsers do.
    static constexpr int PAGE_TAB_MIN_WIDTH = 64;

protected:
    QSize minimumTabSizeHint(int index) const override;

private:
    std::function<bool(int)> m_is_home;
};

} // namespace orvane
