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
    // Narrower than the style sheet's minimum width: page tabs give way (their titles shortened)
    // before the bar has to scroll the home tab out of sight.
    return QSize(std::min(full.width(), PAGE_TAB_MIN_WIDTH), full.height());
}

} // namespace orvane
