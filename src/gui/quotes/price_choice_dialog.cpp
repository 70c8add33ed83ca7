#include "quotes/price_choice_dialog.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLocale>
#include <QStringList>
#include <cmath>

namespace orvane {

QString price_choice_label(const PriceCandidate &candidate)
{
    const bool whole = candidate.amount == std::floor(candidate.amount);
    const QString amount =
        QLocale(QLocale::English, QLocale::UnitedStates).toString(candidate.amount, 'f', whole ? 0 : 2) +
        QStringLiteral("円");
    return candidate.word.isEmpty() ? amount : candidate.word + QLatin1Char(' ') + amount;
}

std::optional<double> pick_price_from_text(QWidget *parent, const QString &text)
{
    const std::vector<PriceCandidate> candidates = price_candidates(text);
    if (candidates.empty())
        return std::nullopt;
    if (candidates.size() == 1)
        return candidates.front().amount;

    QStringList labels;
    for (const PriceCandidate &candidate : candidates)
        labels << price_choice_label(candidate);

    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("priceChoiceDialog"));
    dialog.setWindowTitle(QStringLiteral("金額の選択"));
    dialog.setLabelText(
        QStringLiteral("選択した範囲に、複数の金額が見つかりました。\n原価にする金額を選んでください。"));
    dialog.setComboBoxItems(labels);
    dialog.setComboBoxEditable(false);
    dialog.setTextValue(labels.front());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The index, not the text: two amounts may read the same once cut to two decimals.
    const QComboBox *combo = dialog.findChild<QComboBox *>();
    const qsizetype chosen = combo ? combo->currentIndex() : labels.indexOf(dialog.textValue());
    if (chosen < 0 || chosen >= qsizetype(candidates.size()))
        return std::nullopt;
    return candidates[static_cast<std::size_t>(chosen)].amount;
}

} // namespace orvane
