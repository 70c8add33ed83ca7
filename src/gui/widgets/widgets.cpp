#include "widgets/widgets.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace orvane {

NoScrollSpinBox::NoScrollSpinBox(QWidget *parent)
    : ClearZeroOnFirstKey(parent)
{}

NoScrollDoubleSpinBox::NoScrollDoubleSpinBox(QWidget *parent)
    : ClearZeroOnFirstKey(parent)
{}

namespace detail {

QString without_affixes(const QString &text, const QString &prefix, const QString &suffix)
{
    QString bare = text;
    if (!prefix.isEmpty() && bare.startsWith(prefix))
        bare = bare.mid(prefix.size());
    if (!suffix.isEmpty() && bare.endsWith(suffix))
        bare.chop(suffix.size());
    return bare;
}

QValidator::State typed_amount_state(const QString &bare_text, AmountKind kind, double minimum,
                                     double maximum, int decimals)
{
    const AmountInput read = parse_amount_input(bare_text, QString(), kind, {minimum, maximum});
    if (read.ok() && read.value) {
        const QString normal = bare_text.normalized(QString::NormalizationForm_KC);
        const qsizetype point = normal.indexOf(QLatin1Char('.'));
        qsizetype places = 0;
        if (point >= 0)
            while (point + 1 + places < normal.size() && normal.at(point + 1 + places).isDigit())
                ++places;
        return places <= decimals ? QValidator::Acceptable : QValidator::Invalid;
    }
    // Digits, separators, signs and units only: the text may still become a number ("3," on the
    // way to "3,000", "-" before the digits). A number past the largest allowed cannot.
    static const QRegularExpression yen_way(QStringLiteral(R"(^[\s\d,.\-\x{2212}\x{00A5}\\円]*$)"));
    static const QRegularExpression rate_way(QStringLiteral(R"(^[\s\d,.\-\x{2212}%]*$)"));
    static const QRegularExpression count_way(QStringLiteral(R"(^[\s\d,.\-\x{2212}]*$)"));
    const QRegularExpression &on_the_way = kind == AmountKind::Yen    ? yen_way
                                           : kind == AmountKind::Rate ? rate_way
                                                                      : count_way;
    const QString normal = bare_text.normalized(QString::NormalizationForm_KC);
    if (!on_the_way.match(normal).hasMatch())
        return QValidator::Invalid;
    if (minimum >= 0 && (normal.contains(QLatin1Char('-')) || normal.contains(QChar(0x2212))))
        return QValidator::Invalid;
    if (read.error.isEmpty())
        return QValidator::Intermediate; // empty
    const AmountInput unbounded =
        parse_amount_input(bare_text, QString(), kind, {-MAX_INPUT_AMOUNT * 10, MAX_INPUT_AMOUNT * 10});
    if (unbounded.ok() && unbounded.value && *unbounded.value > maximum && *unbounded.value >= 0)
        return QValidator::Invalid;
    return QValidator::Intermediate;
}

double typed_amount_value(const QString &bare_text, AmountKind kind)
{
    const AmountInput read =
        parse_amount_input(bare_text, QString(), kind, {-MAX_INPUT_AMOUNT * 10, MAX_INPUT_AMOUNT * 10});
    return read.value.value_or(0);
}

} // namespace detail

namespace {

// What the box shows: plain digits with "," between thousands when the box shows groups, whatever
// the system's locale, so that the text always reads back as the same number.
QString shown_number(double value, int decimals, bool groups)
{
    QLocale c(QLocale::C);
    c.setNumberOptions(groups ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    return c.toString(value, 'f', decimals);
}

} // namespace

QString NoScrollSpinBox::textFromValue(int value) const
{
    return shown_number(value, 0, isGroupSeparatorShown());
}

QString NoScrollDoubleSpinBox::textFromValue(double value) const
{
    return shown_number(value, decimals(), isGroupSeparatorShown());
}

QValidator::State NoScrollSpinBox::validate(QString &text, int &) const
{
    return detail::typed_amount_state(detail::without_affixes(text, prefix(), suffix()), m_kind, minimum(),
                                      maximum(), 0);
}

int NoScrollSpinBox::valueFromText(const QString &text) const
{
    const double value =
        detail::typed_amount_value(detail::without_affixes(text, prefix(), suffix()), m_kind);
    return int(std::clamp(std::round(value), double(minimum()), double(maximum())));
}

QValidator::State NoScrollDoubleSpinBox::validate(QString &text, int &) const
{
    return detail::typed_amount_state(detail::without_affixes(text, prefix(), suffix()), m_kind, minimum(),
                                      maximum(), decimals());
}

double NoScrollDoubleSpinBox::valueFromText(const QString &text) const
{
    const double value =
        detail::typed_amount_value(detail::without_affixes(text, prefix(), suffix()), m_kind);
    return std::clamp(value, minimum(), maximum());
}

namespace {

QString amount_error(const QString &clean_text, const QString &label, AmountKind kind, double minimum,
                     double maximum)
{
    const AmountInput read = parse_amount_input(clean_text, label, kind, {minimum, maximum});
    if (!read.ok())
        return read.error;
    if (!read.value)
        return QStringLiteral("%1を入力してください。").arg(label);
    return {};
}

} // namespace

QString typed_amount_error(const NoScrollSpinBox *box, const QString &label)
{
    return amount_error(box->cleanText(), label, box->amount_kind(), box->minimum(), box->maximum());
}

QString typed_amount_error(const NoScrollDoubleSpinBox *box, const QString &label)
{
    return amount_error(box->cleanText(), label, box->amount_kind(), box->minimum(), box->maximum());
}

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

QLabel *plain_label(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel *plain_label(QWidget *parent)
{
    return plain_label(QString(), parent);
}

QLabel *fixed_markup_label(const QString &html, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setProperty(RICH_LABEL_PROPERTY, true);
    label->setText(html);
    return label;
}

QString plain_tooltip(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + margins.left() + margins.right(),
            QLabel::minimumSizeHint().height()};
}

QString ElidedLabel::shown_text() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment() | Qt::TextSingleLine),
                          palette(), isEnabled(), shown_text(), foregroundRole());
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
