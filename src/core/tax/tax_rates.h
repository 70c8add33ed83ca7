// Consumption-tax classes and rates: the rates are data with the date they start (table tax_rates),
// and a document's tax is computed once per rate with the document's rounding. The per-rate
// breakdown here is the one every document, list, planner and export takes its figures from.
#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace SQLite {
class Database;
}

namespace orvane {

struct LineItem;
using TaxRounding = std::optional<QString>; // null, "round", "floor", "ceil"

// Stored as the integer value in quote_items.tax_class and products.tax_class.
enum class TaxClass { Standard = 0, Reduced = 1 };

// A stored value as a class: anything but 1 (a row from before, a stray number) is the standard rate.
TaxClass tax_class_from_int(std::int64_t value);
inline std::int64_t tax_class_to_int(TaxClass c)
{
    return static_cast<std::int64_t>(c);
}

// One row of tax_rates: from valid_from on, the class is taxed at rate_percent.
struct TaxRateRow
{
    TaxClass tax_class = TaxClass::Standard;
    int rate_percent = 0;
    QDate valid_from;
};

// A table of rates. The rate of a class on a date is the row of that class with the latest start
// not after the date. A date before the class's first row takes that first row (documents older
// than the table were issued at the rate it begins with). A class without any row is taxed at the
// standard rate; without any standard row nothing can be computed and percent() throws ValueError.
class TaxRates
{
public:
    TaxRates() = default;
    explicit TaxRates(std::vector<TaxRateRow> rows);

    // The rows the schema seeds: 10 % and 8 % (reduced) from 2019-10-01.
    static const TaxRates &seeded();

    int percent(TaxClass tax_class, const QDate &date) const;
    const std::vector<TaxRateRow> &rows() const { return m_rows; }

private:
    std::vector<TaxRateRow> m_rows; // by class, then start date
};

// The rates of both classes on one date, resolved once per document.
struct RatesInForce
{
    int standard = 10;
    int reduced = 8;
    int of(TaxClass c) const { return c == TaxClass::Reduced ? reduced : standard; }
};
RatesInForce rates_in_force(const TaxRates &rates, const QDate &date);

// The class of a purchase's rate (a fraction, 0.08): reduced when it is the reduced rate in force
// on the date and not the standard one; anything else is standard.
TaxClass tax_class_of_rate(double rate_fraction, const QDate &date = {});

// The table the application computes with: read from the database at start (init_db) and after the
// rates are changed; until then the seeded rows.
const TaxRates &active_tax_rates();
void set_active_tax_rates(TaxRates rates);
// The rate of a class on a date (an invalid date: today) in the active table.
int tax_rate_percent(TaxClass tax_class, const QDate &date = {});
RatesInForce rates_in_force(const QDate &date = {});

// The rows of tax_rates; a row with an unknown class, an unreadable date or a rate outside 0..100
// is skipped.
TaxRates read_tax_rates(SQLite::Database &db);

// How documents print a class: "10%" / "8%" and the reduced mark.
inline const QString REDUCED_RATE_MARK = QStringLiteral("※");
QString reduced_rate_legend(int reduced_percent); // 「※印は軽減税率（8%）対象」

// One rate's part of a document: the amount without tax, the tax of that amount (whole yen, once per
// document with its rounding) and both together.
struct RateAmount
{
    TaxClass tax_class = TaxClass::Standard;
    int rate_percent = 0;
    double net = 0;
    std::int64_t tax = 0;
    double gross = 0;
};

struct TaxBreakdown
{
    double subtotal = 0; // sum of the nets
    double tax = 0;      // sum of the per-rate taxes
    double total = 0;
    // Standard first, then reduced; a class appears when a line of it is on the document. A
    // document without lines has no entry.
    std::vector<RateAmount> rates;

    bool has_reduced() const;
    // The entry of a class, or one with zeros at the given rate.
    RateAmount of(TaxClass tax_class, int rate_percent) const;
};

// The document's figures per rate. Lines of each class add up to that rate's net; a discount (a
// line with a negative amount of the standard class) applies to the whole document and is split over
// the rates in proportion to their amounts, in whole yen when the amounts are whole, so that the
// rates' nets add up to the subtotal exactly. Tax = calc_tax of each net at its rate, with the
// document's rounding. With standard lines only, this is exactly the single-rate calculation.
TaxBreakdown compute_tax_breakdown(const std::vector<LineItem> &items, const TaxRounding &tax_rounding,
                                   const RatesInForce &rates);
TaxBreakdown compute_tax_breakdown(const std::vector<LineItem> &items,
                                   const TaxRounding &tax_rounding = std::nullopt, const QDate &date = {});

} // namespace orvane
