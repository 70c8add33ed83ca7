// The input widgets of every native form: number, date and choice fields that ignore the mouse
// wheel, spin boxes that drop a shown 0 at the first digit typed and read amounts as people type
// them, a one-line label that gives way to its neighbours, and two helpers for editable combo
// boxes (list on double click, completion on any part of the text).
#pragma once

#include "text/amount_input.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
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

// How a spin box judges its text: the forms of parse_amount_input ("3,000", "３０００", "¥3,000",
// "3000円", "20%"), within the box's range and decimals. A text on its way to such a number ("",
// "-", "¥", "3,") is intermediate; anything else cannot be typed at all.
QValidator::State typed_amount_state(const QString &bare_text, AmountKind kind, double minimum,
                                     double maximum, int decimals);
// The number of such a text; 0 when it holds none.
double typed_amount_value(const QString &bare_text, AmountKind kind);
// The text without the box's own prefix and suffix.
QString without_affixes(const QString &text, const QString &prefix, const QString &suffix);

} // namespace detail

class NoScrollSpinBox : public detail::ClearZeroOnFirstKey<QSpinBox>
{
    Q_OBJECT
public:
    explicit NoScrollSpinBox(QWidget *parent = nullptr);

    // A count by default; a box of yen or of a rate also takes their sign and unit.
    void set_amount_kind(AmountKind kind) { m_kind = kind; }
    AmountKind amount_kind() const { return m_kind; }

protected:
    QValidator::State validate(QString &text, int &pos) const override;
    int valueFromText(const QString &text) const override;
    QString textFromValue(int value) const override;

private:
    AmountKind m_kind = AmountKind::Quantity;
};

class NoScrollDoubleSpinBox : public detail::ClearZeroOnFirstKey<QDoubleSpinBox>
{
    Q_OBJECT
public:
    explicit NoScrollDoubleSpinBox(QWidget *parent = nullptr);

    // Yen by default; a rate (the margin) takes a trailing "%", a count neither sign nor unit.
    void set_amount_kind(AmountKind kind) { m_kind = kind; }
    AmountKind amount_kind() const { return m_kind; }

protected:
    QValidator::State validate(QString &text, int &pos) const override;
    double valueFromText(const QString &text) const override;
    QString textFromValue(double value) const override;

private:
    AmountKind m_kind = AmountKind::Yen;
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

// Why the text a box shows is not a number it holds, in Japanese and naming the field by label
// ("原価(円)"); empty when it is. A box keeps its last number while its text is only on the way
// to one ("3,", "-", emptied), so what is stored from it is checked first.
QString typed_amount_error(const NoScrollSpinBox *box, const QString &label);
QString typed_amount_error(const NoScrollDoubleSpinBox *box, const QString &label);

// One line of plain text that a narrow layout shortens with "…" instead of being pushed out of
// its row: it asks for the width of its whole text but takes as little as the ellipsis. text()
// stays the whole text; only the painting is shortened.
class ElidedLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);
    QSize minimumSizeHint() const override;
    // The text as it is painted at the current width.
    QString shown_text() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The application's labels. Every label shows its text as it is, never as markup: a file, shop or
// customer name, a text of the companion ledger or a message with "<b>" or "<img src=…>" in it must
// not turn into formatting, links or an image fetch (a QLabel guesses rich text by default).
QLabel *plain_label(const QString &text, QWidget *parent = nullptr);
QLabel *plain_label(QWidget *parent);
// The one exception: a label whose markup is written here, with every outside text in it escaped.
// It carries the property RICH_LABEL_PROPERTY so that the check for rich labels can tell it apart.
inline constexpr char RICH_LABEL_PROPERTY[] = "orvaneFixedMarkup";
QLabel *fixed_markup_label(const QString &html, QWidget *parent);
// A tool tip that shows an outside text as it is: Qt takes a tip that looks like markup for rich
// text and has no plain-text switch for tips, so the text goes in escaped.
QString plain_tooltip(const QString &text);

// A double click on the text of an editable combo box opens its list. Nothing for a combo box
// without a line edit.
void enable_popup_on_dblclick(QComboBox *combo);

// Typing into an editable combo box offers every entry containing the text, case-insensitively.
// Nothing for a combo box without a completer.
void enable_fuzzy_completion(QComboBox *combo);

} // namespace orvane
