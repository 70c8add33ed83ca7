#include "shell/home_tab_bar.h"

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
    if (m_is_home && m_is_home(index))
        return tabSizeHint(index);
    return QTabBar::minimumTabSizeHint(index);
}

} // namespace orvane
