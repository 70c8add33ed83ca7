// Amounts, quantities and rates as people type them into a field: thousands separators, full-width
// digits from the Japanese input method, a leading yen sign, a trailing 円 (or % for a rate).
// Every form of the application reads its number fields through this one function.
#pragma once

#include <QString>
#include <optional>

namespace orvane {

enum class AmountKind {
    Yen,      // a price or cost: ¥/￥ before, 円 after
    Quantity, // a count: plain number
    Rate,     // a percentage: % or ％ after
};

// The largest amount a field takes: beyond it a typing slip (a 23-digit amount) is far likelier
// than a real figure, and doubles stop counting single yen.
inline constexpr double MAX_INPUT_AMOUNT = 999'999'999'999.0;

struct AmountRange
{
    double min = 0;
    double max = MAX_INPUT_AMOUNT;
};

// The outcome of reading one field. An empty field gives neither a value nor an error; the caller
// decides what empty means there.
struct AmountInput
{
    std::optional<double> value;
    QString error; // a Japanese sentence naming the field; empty when the text was read

    bool ok() const { return error.isEmpty(); }
};

// Reads the text of the field called label. Accepted: surrounding blanks (also the ideographic
// space), full-width digits and signs, a leading minus when the range allows negatives, commas
// between groups of three digits, one decimal point, and the kind's sign or unit. Anything else,
// or a number outside range, is refused with a message that names the field and what to type.
AmountInput parse_amount_input(const QString &text, const QString &label, AmountKind kind = AmountKind::Yen,
                               AmountRange range = {});

} // namespace orvane
