// The main window's tab bar: page tabs give way to many others by shortening their titles, the
// home tab never does (「ホーム」 cut to 「ム」 tells nobody where home is), and the page tabs
// share what the home tab leaves, so the bar does not scroll the home tab out of sight.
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

    // What a page tab may shrink to while the bar has room: its close button and an ellipsis.
    static constexpr int PAGE_TAB_MIN_WIDTH = 64;
    // The narrowest a page tab becomes when many share the bar: about its close button. Only
    // below this, with several dozen tabs, does the bar start to scroll.
    static constexpr int PAGE_TAB_FLOOR_WIDTH = 30;

protected:
    QSize minimumTabSizeHint(int index) const override;

private:
    std::function<bool(int)> m_is_home;
};

} // namespace orvane
