#include "widgets.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QPointer>

#include <algorithm>

namespace orvane {

NoScrollSpinBox::NoScrollSpinBox(QWidget *parent)
    : ClearZeroOnFirstKey(parent)
{}

NoScrollDoubleSpinBox::NoScrollDoubleSpinBox(QWidget *parent)
    : ClearZeroOnFirstKey(parent)
{}

NoScrollDateEdit::NoScrollDateEdit(QWidget *parent)
    : NoWheel(parent)
{}

NoWheelComboBox::NoWheelComboBox(QWidget *parent)
    : NoWheel(parent)
{}

NoScrollComboBox::NoScrollComboBox(QWidget *parent)
    : NoWheel(parent)
{
    // Long entries (the stock picker shows name, count, supplier and date) must not widen the
    // form: the layout alone decides the closed width.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(1);
}

void NoScrollComboBox::showPopup()
{
    QAbstractItemView *list = view();
    list->setMinimumWidth(std::max(list->sizeHintForColumn(0) + 24, width()));
    QComboBox::showPopup();
}

namespace {

// Opens the list on the release that ends a double click: a list opened on the press would be
// closed again at once by that release, which Qt takes for a click outside the popup.
class PopupOnDoubleClickFilter : public QObject
{
public:
    explicit PopupOnDoubleClickFilter(QComboBox *combo)
        : QObject(combo)
        , m_combo(combo)
    {
        setObjectName(QStringLiteral("popupOnDoubleClickFilter"));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick) {
            m_awaiting_release = true;
        } else if (event->type() == QEvent::MouseButtonRelease && m_awaiting_release) {
            m_awaiting_release = false;
            if (m_combo && !m_combo->view()->isVisible())
                m_combo->showPopup();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QComboBox> m_combo;
    bool m_awaiting_release = false;
};

} // namespace

void enable_popup_on_dblclick(QComboBox *combo)
{
    if (!combo || !combo->lineEdit())
        return;
    if (combo->findChild<PopupOnDoubleClickFilter *>(QStringLiteral("popupOnDoubleClickFilter"),
                                                     Qt::FindDirectChildrenOnly))
        return;
    // Installed after the combo box's own filter on its line edit, so it sees the events first.
    combo->lineEdit()->installEventFilter(new PopupOnDoubleClickFilter(combo));
}

void enable_fuzzy_completion(QComboBox *combo)
{
    if (!combo)
        return;
    QCompleter *completer = combo->completer();
    if (!completer)
        return;
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
}

} // namespace orvane
