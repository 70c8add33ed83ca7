// The rate table: lookup by class and date, the active table, reading it from the database.
#include "tax/tax_rates.h"

#include "errors.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

bool row_before(const TaxRateRow &a, const TaxRateRow &b)
{
    if (a.tax_class != b.tax_class)
        return a.tax_class < b.tax_class;
    return a.valid_from < b.valid_from;
}

// The rate of a class on a date, or nothing when the table has no row of that class.
std::optional<int> class_percent(const std::vector<TaxRateRow> &rows, TaxClass tax_class, const QDate &date)
{
    const TaxRateRow *first = nullptr;
    const TaxRateRow *in_force = nullptr;
    for (const TaxRateRow &row : rows) {
        if (row.tax_class != tax_class)
            continue;
        if (!first)
            first = &row;
        if (row.valid_from <= date)
            in_force = &row;
    }
    if (in_force)
        return in_force->rate_percent;
    if (first)
        return first->rate_percent;
    return std::nullopt;
}

TaxRates &active_table()
{
    static TaxRates table = TaxRates::seeded();
    return table;
}

} // namespace

TaxClass tax_class_from_int(std::int64_t value)
{
    return value == 1 ? TaxClass::Reduced : TaxClass::Standard;
}

TaxRates::TaxRates(std::vector<TaxRateRow> rows)
    : m_rows(std::move(rows))
{
    std::stable_sort(m_rows.begin(), m_rows.end(), row_before);
}

const TaxRates &TaxRates::seeded()
{
    static const TaxRates table(
        {{TaxClass::Standard, 10, QDate(2019, 10, 1)}, {TaxClass::Reduced, 8, QDate(2019, 10, 1)}});
    return table;
}

int TaxRates::percent(TaxClass tax_class, const QDate &date) const
{
    const QDate on = date.isValid() ? date : QDate::currentDate();
    if (const std::optional<int> p = class_percent(m_rows, tax_class, on))
        return *p;
    if (tax_class != TaxClass::Standard) {
        if (const std::optional<int> p = class_percent(m_rows, TaxClass::Standard, on))
            return *p;
    }
    throw ValueError(QStringLiteral("消費税率（標準税率）が登録されていないため、税額を計算できません。"));
}

RatesInForce rates_in_force(const TaxRates &rates, const QDate &date)
{
    const QDate on = date.isValid() ? date : QDate::currentDate();
    return {rates.percent(TaxClass::Standard, on), rates.percent(TaxClass::Reduced, on)};
}

const TaxRates &active_tax_rates()
{
    return active_table();
}

void set_active_tax_rates(TaxRates rates)
{
    active_table() = std::move(rates);
}

TaxClass tax_class_of_rate(double rate_fraction, const QDate &date)
{
    const long percent = std::lround(rate_fraction * 100);
    const RatesInForce rates = rates_in_force(date);
    return percent == rates.reduced && percent != rates.standard ? TaxClass::Reduced : TaxClass::Standard;
}

int tax_rate_percent(TaxClass tax_class, const QDate &date)
{
    return active_table().percent(tax_class, date);
}

RatesInForce rates_in_force(const QDate &date)
{
    return rates_in_force(active_table(), date);
}

TaxRates read_tax_rates(SQLite::Database &db)
{
    std::vector<TaxRateRow> rows;
    SQLite::Statement st(db, "SELECT tax_class, rate_percent, valid_from FROM tax_rates "
                             "ORDER BY tax_class, valid_from");
    while (st.executeStep()) {
        const std::int64_t tax_class = st.getColumn(0).getInt64();
        const std::int64_t percent = st.getColumn(1).getInt64();
        const QDate from =
            QDate::fromString(QString::fromUtf8(st.getColumn(2).getText()).left(10), Qt::ISODate);
        if (!from.isValid() || percent < 0 || percent > 100 || (tax_class != 0 && tax_class != 1))
            continue;
        rows.push_back({tax_class_from_int(tax_class), static_cast<int>(percent), from});
    }
    return TaxRates(std::move(rows));
}

QString reduced_rate_legend(int reduced_percent)
{
    return QStringLiteral("※印は軽減税率（%1%）対象").arg(reduced_percent);
}

bool TaxBreakdown::has_reduced() const
{
    return std::any_of(rates.begin(), rates.end(),
                       [](const RateAmount &r) { return r.tax_class == TaxClass::Reduced; });
}

RateAmount TaxBreakdown::of(TaxClass tax_class, int rate_percent) const
{
    for (const RateAmount &r : rates) {
        if (r.tax_class == tax_class)
            return r;
    }
    return {tax_class, rate_percent, 0, 0, 0};
}

} // namespace orvane
