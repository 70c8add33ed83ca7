#include "shell/home_tab_bar.h"

#include <algorithm>

namespace orvane {

HomeTabBar::HomeTabBar(std::function<bool(int)> is_home, QWidget *parent)
    : QTabBar(parent)
    , m_is_home(std::move(is_home))
{
    // Titles are shortened at their end before the bar starts to scroll.
    setElideMode(Qt::ElideRight);
}

QSize HomeTabBar::minimumTabSizeHint(int index) const
{
    const QSize full = tabSizeHint(index);
    if (m_is_home && m_is_home(index))
        return full;
    // The bar scrolls only once the tabs' minimum widths no longer fit, and a scrolled bar can
    // push the home tab off its left end. So the page tabs' minimum is their share of what the
    // home tab leaves free (narrower than the style sheet's minimum width, titles shortened),
    // down to a floor where a tab is still a close button one can hit.
    int home_width = 0;
    int pages = 0;
    for (int i = 0; i < count(); ++i) {
        if (!isTabVisible(i))
            continue;
        if (m_is_home && m_is_home(i))
            home_width += tabSizeHint(i).width();
        else
            ++pages;
    }
    const int share = pages > 0 ? (width() - home_width) / pages : PAGE_TAB_MIN_WIDTH;
    const int minimum = std::clamp(share, int(PAGE_TAB_FLOOR_WIDTH), int(PAGE_TAB_MIN_WIDTH));
    return QSize(std::min(full.width(), minimum), full.height());
}

} // namespace orvane
