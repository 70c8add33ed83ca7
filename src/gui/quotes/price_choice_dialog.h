// Picking the cost out of a selected price text: one amount is taken as it is, several are
// offered in a choice dialog.
#pragma once

#include "text/price_extract.h"

#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace orvane {

// "税込 1,980円", "1,980.50円": the entry text of a candidate in the choice.
QString price_choice_label(const PriceCandidate &candidate);

// No amount: nothing. One: its amount. Several: the user chooses (the first preselected);
// cancelling gives nothing.
std::optional<double> pick_price_from_text(QWidget *parent, const QString &text);

} // namespace orvane
