// What the postal code's 🔍 does with an address field that may already hold a full address: the
// looked-up prefecture, municipality and town area never silently replace the block and house
// numbers and the building the user typed after them.
#pragma once

#include <QString>

namespace orvane {

enum class AddressFillAction {
    Fill,      // the field is empty: the looked-up address goes in
    Keep,      // the field already begins with the looked-up address: nothing to change
    AskReplace // the field holds another address: replace it with `replacement` only if the user agrees
};

struct AddressFillPlan
{
    AddressFillAction action = AddressFillAction::Fill;
    // The looked-up address followed by the street part of what was typed (empty for Keep).
    QString replacement;
};

// The part of an address from its first block number on: the first digit (ASCII or full-width), or
// a kanji numeral directly followed by 丁目; empty when there is none. Leading white space
// of the part is dropped.
QString address_street_part(const QString &address);

// current is the address field as typed, looked_up the prefecture + municipality + town area of the
// postal code. The comparison ignores white space and writes digits and hyphens the way the postal
// lookup compares them.
AddressFillPlan plan_address_fill(const QString &current, const QString &looked_up);

} // namespace orvane
