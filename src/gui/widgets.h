// The input widgets of every native form: number, date and choice fields that ignore the mouse
// wheel, spin boxes that drop a shown 0 at the first digit typed, and two helpers for editable
// combo boxes (list on double click, completion on any part of the text).
#pragma once

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QWheelEvent>

namespace orvane {

namespace detail {

// A field inside a long scrolled form must not change when the wheel passes over it: the wheel
// goes on to the scroll area, and the field takes focus by click or Tab only.
template <typename Base> class NoWheel : public Base
{
public:
    explicit NoWheel(QWidget *parent = nullptr)
        : Base(parent)
    {
        this->setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }
};

// The first digit (or minus) typed into a field that showed 0 when it got the focus replaces the
// 0 instead of being added to it. Done inside the key event itself: a deferred select-all can
// lose against a fast first keystroke.
template <typename Base> class ClearZeroOnFirstKey : public NoWheel<Base>
{
public:
    using NoWheel<Base>::NoWheel;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        NoWheel<Base>::focusInEvent(event);
        m_pending_clear = this->value() == 0;
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_pending_clear) {
            m_pending_clear = false;
            const QString text = event->text();
            if (text.size() == 1 && (text.at(0).isDigit() || text.at(0) == QLatin1Char('-')))
                this->lineEdit()->clear();
        }
        NoWheel<Base>::keyPressEvent(event);
    }

private:
    bool m_pending_clear = false;
};

} // namespace detail

class NoScrollSpinBox : public detail::ClearZeroOnFirstKey<QSpinBox>
{
    Q_OBJECT
public:
    explicit NoScrollSpinBox(QWidget *parent = nullptr);
};

class NoScrollDoubleSpinBox : public detail::ClearZeroOnFirstKey<QDoubleSpinBox>
{
    Q_OBJECT
public:
    explicit NoScrollDoubleSpinBox(QWidget *parent = nullptr);
};

class NoScrollDateEdit : public detail::NoWheel<QDateEdit>
{
    Q_OBJECT
public:
    explicit NoScrollDateEdit(QWidget *parent = nullptr);
};

// A drop-in for a plain combo box: the same size policy, no wheel.
class NoWheelComboBox : public detail::NoWheel<QComboBox>
{
    Q_OBJECT
public:
    explicit NoWheelComboBox(QWidget *parent = nullptr);
};

// A combo box whose closed button takes only the width the layout gives it, however long its
// entries are, while the opened list is as wide as the longest entry.
class NoScrollComboBox : public detail::NoWheel<QComboBox>
{
    Q_OBJECT
public:
    explicit NoScrollComboBox(QWidget *parent = nullptr);
    void showPopup() override;
};

// A double click on the text of an editable combo box opens its list. Nothing for a combo box
// without a line edit.
void enable_popup_on_dblclick(QComboBox *combo);

// Typing into an editable combo box offers every entry containing the text, case-insensitively.
// Nothing for a combo box without a completer.
void enable_fuzzy_completion(QComboBox *combo);

} // namespace orvane
