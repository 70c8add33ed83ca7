// The entries of the main window's toolbar.
#pragma once

#include <QWidget>

class QLabel;
class QEvent;
class QMouseEvent;

namespace orvane {

// A toolbar entry: a label with an optional pill badge that underlines itself while its screen
// is the current tab.
class ToolbarItem : public QWidget
{
    Q_OBJECT
public:
    explicit ToolbarItem(const QString &text, const QString &badge = {}, QWidget *parent = nullptr);

    void set_active(bool active);
    bool is_active() const { return m_active; }
    QLabel *label() const { return m_label; }

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    // A disabled entry is a screen not built yet: it says so and stops looking clickable.
    void changeEvent(QEvent *event) override;

private:
    QLabel *m_label = nullptr;
    bool m_active = false;
};

} // namespace orvane
