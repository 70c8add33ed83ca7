// Reading typed amounts.
#include "text/amount_input.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace orvane {

namespace {

// Group commas must sit between groups of three digits: "1,00" is a slip, not a hundred.
const QRegularExpression NUMBER_FORM(QStringLiteral(R"(^-?(?:\d{1,3}(?:,\d{3})+|\d+)(?:\.\d+)?$)"));

QString example_of(AmountKind kind)
{
    switch (kind) {
    case AmountKind::Yen:
        return QStringLiteral("例: 3000、3,000、¥3,000、3000円");
    case AmountKind::Quantity:
        return QStringLiteral("例: 1、2.5、1,000");
    case AmountKind::Rate:
        return QStringLiteral("例: 20、12.5、20%");
    }
    return {};
}

QString figure(double value, AmountKind kind)
{
    const QString digits = QLocale(QLocale::C).toString(value, 'f', 0);
    QString grouped;
    // Thousands separators by hand: the C locale writes none.
    const bool negative = digits.startsWith(QLatin1Char('-'));
    const QString bare = negative ? digits.mid(1) : digits;
    for (qsizetype i = 0; i < bare.size(); ++i) {
        if (i > 0 && (bare.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += bare[i];
    }
    if (negative)
        grouped.prepend(QLatin1Char('-'));
    return kind == AmountKind::Yen    ? grouped + QStringLiteral("円")
           : kind == AmountKind::Rate ? grouped + QStringLiteral("%")
                                      : grouped;
}

} // namespace

AmountInput parse_amount_input(const QString &text, const QString &label, AmountKind kind, AmountRange range)
{
    // NFKC turns full-width digits, commas, periods, minus, ％ and ￥ into their ASCII (and ¥) forms.
    QString s = text.normalized(QString::NormalizationForm_KC).trimmed();
    // The minus sign and the long dash that an input method may give for a hyphen.
    s.replace(QChar(0x2212), QLatin1Char('-'));
    if (s.isEmpty())
        return {};

    switch (kind) {
    case AmountKind::Yen:
        if (s.startsWith(QChar(0x00A5)) || s.startsWith(QLatin1Char('\\')))
            s = s.mid(1).trimmed();
        else if (s.startsWith(QStringLiteral("-") + QChar(0x00A5)))
            s = QLatin1Char('-') + s.mid(2).trimmed();
        if (s.endsWith(QStringLiteral("円")))
            s = s.chopped(1).trimmed();
        break;
    case AmountKind::Rate:
        if (s.endsWith(QLatin1Char('%')))
            s = s.chopped(1).trimmed();
        break;
    case AmountKind::Quantity:
        break;
    }

    const QString shown = text.trimmed();
    if (!NUMBER_FORM.match(s).hasMatch())
        return {std::nullopt,
                QStringLiteral("「%1」の「%2」は数値として読めません。\n数字で入力してください（%3）。")
                    .arg(label, shown, example_of(kind))};

    s.remove(QLatin1Char(','));
    bool ok = false;
    const double value = QLocale(QLocale::C).toDouble(s, &ok);
    if (!ok || !std::isfinite(value) || value < range.min || value > range.max)
        return {
            std::nullopt,
            QStringLiteral("「%1」の「%2」は入力できる範囲を超えています。\n%3から%4までで入力してください。")
                .arg(label, shown, figure(range.min, kind), figure(range.max, kind))};
    // "-0" is zero.
    return {value == 0 ? 0.0 : value, {}};
}

} // namespace orvane
