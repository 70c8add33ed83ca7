// The money rules: sale price from cost, margin and rounding; display prices, totals and tax;
// the per-line tax allotment and profits; document numbers, PDF file names and deadlines.
// Every screen, document and export takes its amounts from these functions.
#pragma once

#include "db/records.h"

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>
// GCC 12 with the sanitizers reports false "maybe uninitialized" limbs inside cpp_int; the
// warning concerns the library's internals, so it is silenced for its header only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/multiprecision/cpp_int.hpp>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

using Rational = boost::multiprecision::cpp_rational;

// The standard rate as a fraction. The rates themselves are data (tax/tax_rates.h); this is kept
// only for estimates that are then checked against the real calculation.
inline constexpr double TAX_RATE = 0.1;
inline constexpr int VALIDITY_DAYS = 30;
// "round" → "四捨五入", "floor" → "切り捨て", "ceil" → "切り上げ"
const QMap<QString, QString> &tax_rounding_labels();
// "up" → "切り上げ", "down" → "切り捨て", "none" → "丸めなし"
const QMap<QString, QString> &round_mode_labels();

// The exact value of the shortest decimal text that reads back as value (0.1 → 1/10, 110.00000000000001
// stays what it says). Throws ValueError for infinities and NaN.
Rational exact_decimal(double value);
// The double nearest to value (ties to even).
double rational_to_double(const Rational &value);
// Nearest whole number, a half going to the even neighbour (2.5 → 2, 3.5 → 4).
double round_half_even(double value);
// Whole yen (half to even) with a comma every three digits: 12345.5 → "12,346", 2.5 → "2". The
// one form of an amount on every screen, document and message.
QString format_yen(double amount);

// Sale price per unit from the cost (unit_price), margin in percent, rounding unit and mode.
double calc_sale_price(double unit_price, double margin_rate, std::int64_t round_unit,
                       const QString &round_mode);

// The price without tax that documents, lists and totals show for a line: a tax-inclusive price is
// divided by 1 + its rate. Without a rate given, the rate of the line's class today.
double display_unit_price(const LineItem &item, int rate_percent);
double display_unit_price(const LineItem &item);

// Tax of one rate's subtotal, whole yen; without a rate, the standard rate today.
std::int64_t calc_tax(double subtotal, const TaxRounding &tax_rounding, int rate_percent);
std::int64_t calc_tax(double subtotal, const TaxRounding &tax_rounding = std::nullopt);

struct Totals
{
    double subtotal = 0;
    double tax = 0;
    double total = 0;
};
// The document's totals with the tax once per rate (compute_tax_breakdown). date picks the rates in
// force (the document's date; invalid: today).
Totals calculate_totals(const std::vector<LineItem> &items, const TaxRounding &tax_rounding = std::nullopt,
                        const QDate &date = {});

// Tax-inclusive total minus the total cost.
double estimate_gross_profit(const std::vector<LineItem> &items,
                             const TaxRounding &tax_rounding = std::nullopt, const QDate &date = {});
// The same from the document's breakdown already computed with these rates (a list of thousands of
// documents computes it once per row).
double estimate_gross_profit(const std::vector<LineItem> &items, const TaxBreakdown &breakdown,
                             const RatesInForce &rates);

// The tax-inclusive total and the estimated gross profit from one reading of the document (what a
// row of the lists shows); the same figures as calculate_totals(...).total and the above.
struct TotalAndProfit
{
    double total = 0;
    double profit = 0;
};
TotalAndProfit total_and_gross_profit(const std::vector<LineItem> &items,
                                      const TaxRounding &tax_rounding = std::nullopt, const QDate &date = {});

struct LineAllotment
{
    Rational amount_ex;     // amount without tax, exact
    std::int64_t tax_share; // whole yen of the document tax
};
// Per line: its amount without tax and its share of the tax of its rate (a discount split over the
// rates carries its share of each); the shares add up to the document's tax.
std::vector<LineAllotment> allocate_line_amounts(const std::vector<LineItem> &items,
                                                 const TaxRounding &tax_rounding = std::nullopt,
                                                 const QDate &date = {});
std::vector<double> allocate_line_profits(const std::vector<LineItem> &items,
                                          const TaxRounding &tax_rounding = std::nullopt,
                                          const QDate &date = {});

struct QuoteNumber
{
    QDateTime date;
    QString number;
};
// Throws ValueError when date_text is not empty and cannot be parsed.
QuoteNumber build_quote_number(const QString &date_text = {},
                               std::optional<std::int64_t> quote_id = std::nullopt);
// The number alone, as build_quote_number gives it for a stored date; nothing for a date that
// cannot be read (an empty one included). Cheap enough for every row of a list.
std::optional<QString> quote_number_text(const QString &date_text, std::int64_t quote_id);

QString build_pdf_filename(const QString &customer_name, const QString &project_name,
                           const QString &doc_label, const QString &quote_number, const QString &suffix = {});

// The validity or due date: the first ten characters of deadline as YYYY-MM-DD, else base + 30 days.
QDate resolve_deadline(const QDateTime &base_dt, const QString &deadline = {});

} // namespace orvane
