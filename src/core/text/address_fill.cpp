#include "text/address_fill.h"

#include "text/zipcode_lookup.h"

namespace orvane {

namespace {

const QString KANJI_DIGITS = QStringLiteral("〇一二三四五六七八九十百");

QString comparable(const QString &text)
{
    QString out;
    for (const QChar c : normalize_postal_text(text))
        if (!c.isSpace())
            out.append(c);
    return out;
}

} // namespace

QString address_street_part(const QString &address)
{
    for (qsizetype i = 0; i < address.size(); ++i) {
        const QChar c = address.at(i);
        if (c.isDigit())
            return address.mid(i).trimmed();
        if (!KANJI_DIGITS.contains(c))
            continue;
        qsizetype end = i;
        while (end < address.size() && KANJI_DIGITS.contains(address.at(end)))
            ++end;
        const QStringView after = QStringView(address).mid(end);
        // Only 丁目: town names such as 八丁堀 or 一番町 hold kanji numerals too.
        if (after.startsWith(QStringLiteral("丁目")))
            return address.mid(i).trimmed();
        i = end - 1;
    }
    return {};
}

AddressFillPlan plan_address_fill(const QString &current, const QString &looked_up)
{
    const QString typed = comparable(current);
    if (typed.isEmpty())
        return {AddressFillAction::Fill, looked_up};
    if (typed.startsWith(comparable(looked_up)))
        return {AddressFillAction::Keep, {}};
    return {AddressFillAction::AskReplace, looked_up + address_street_part(current)};
}

} // namespace orvane
