#include "shell/toolbar_item.h"
#include "widgets/widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>

namespace orvane {

ToolbarItem::ToolbarItem(const QString &text, const QString &badge, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("toolbarItem"));
    // Without it a plain QWidget never paints the style sheet's background and underline.
    setAttribute(Qt::WA_StyledBackground);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(6);
    m_label = plain_label(text, this);
    m_label->setObjectName(QStringLiteral("toolbarItemLabel"));
    row->addWidget(m_label);
    if (!badge.isEmpty()) {
        auto *pill = plain_label(badge, this);
        pill->setObjectName(QStringLiteral("toolbarBadge"));
        row->addWidget(pill);
    }
    setProperty("active", QStringLiteral("false"));
    m_label->setProperty("active", QStringLiteral("false"));
}

void ToolbarItem::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setToolTip(isEnabled()
                       ? QString()
                       : QStringLiteral("この画面は準備中です。今後のアップデートで使えるようになります。"));
    }
    QWidget::changeEvent(event);
}

void ToolbarItem::set_active(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    const QString value = active ? QStringLiteral("true") : QStringLiteral("false");
    for (QWidget *widget : {static_cast<QWidget *>(this), static_cast<QWidget *>(m_label)}) {
        widget->setProperty("active", value);
        // A dynamic property is only read by the style sheet when the widget is polished again.
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

void ToolbarItem::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        Q_EMIT clicked();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace orvane
