// The sales screen ("売上明細"): every line of every invoice with its estimated cost, the real
// purchase cost when matched, the sales amount and the estimated gross profit, the shop each line
// was bought from with its registration number, and the period and number filters.
//
// Like the quote list it is a small page shell; the rows go to it as JSON after it has loaded, the
// page draws only those in view and filters and sums in the page.
#pragma once

#include "db/records.h"
#include "screens/web_theme.h"
#include "text/invoice_number.h"

#include <QMap>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

// The gross profit of a sales line: the per-invoice allotment it carries.
double calc_line_profit(const SalesLine &item);
// The same for a line without an allotment: the sale price (plus tax unless marked tax-included)
// minus the unit cost, times the quantity.
double estimated_line_profit(double sale_price, bool tax_included, double unit_price, double quantity);

// One row as the screen shows it.
struct SalesRow
{
    std::int64_t item_id = 0;
    QString date; // first 10 characters of issued_at
    QString customer_name;
    QString project_name;
    QString product_name;
    std::int64_t quantity = 0;
    QString unit;
    double unit_cost = 0;
    std::optional<std::int64_t> matched_purchase_id;
    double real_cost = 0; // the matched purchase's total
    double line_total = 0;
    double profit = 0;
    QString shop;
    bool has_purchase = false;
    bool has_source_page = false; // source_url is a web address with a host
    EffectiveNumber number;
};

// The inputs of the screen, read in one connection.
struct SalesScreenData
{
    std::vector<SalesRow> rows;
    int pending_count = 0;
};

SalesRow sales_row(const SalesLine &line, const Purchase *matched, const InvoiceNumbers &numbers);
SalesScreenData read_sales_screen_data(SQLite::Database &db);

// The rows as the page script takes them (array of arrays; amounts in whole yen, half to even,
// which the page writes with separators):
// [id, date, customer, project, product, quantity, unit, cost, matched, purchase, real, total,
//  profit, shop, has_purchase, has_source, number, own]
QString sales_rows_json(const std::vector<SalesRow> &rows);

// The page without rows (nothing is read).
QString render_sales_page_shell(const ThemeChoice &theme);
// An empty theme or font scale is taken from the settings.
QString render_sales_page_shell(const QString &theme = {}, const QString &font_scale_key = {});

// The body of a script function that hands the data to the page: true when it took them.
QString sales_set_data_script(const SalesScreenData &data);
// The same from the current database state.
QString read_sales_set_data_script();

} // namespace orvane
