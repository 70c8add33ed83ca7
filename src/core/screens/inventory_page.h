// The inventory screen ("在庫"): purchases that may still be in stock (no allocation, not
// dismissed) with their match candidates, shops and registration numbers, the dismissed ones in a
// section of their own, and the form for purchases entered by hand with its validation.
//
// The list is a small page shell whose rows arrive as JSON after it has loaded; the form is a page
// of its own shown in the same tab.
#pragma once

#include "db/records.h"
#include "screens/web_theme.h"
#include "text/invoice_number.h"

#include <QDate>
#include <QMap>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace orvane {

// One purchase as the list shows it.
struct InventoryRow
{
    std::int64_t id = 0;
    QString date; // first 10 characters of purchase_date
    QString item_name;
    double quantity = 0;
    QString supplier_name;
    QString shop;
    bool manual = false;
    double total_price = 0;
    double tax_rate = 0.1;
    EffectiveNumber number;
    int candidate_count = 0;
};

struct InventoryScreenData
{
    std::vector<InventoryRow> rows;
    std::vector<InventoryRow> dismissed;
    // purchase id → its candidates (listed purchases only)
    QMap<std::int64_t, std::vector<MatchCandidate>> candidates;
    int pending_count = 0; // listed purchases with candidates
};

InventoryRow inventory_row(const Purchase &purchase, const InvoiceNumbers &numbers, int candidate_count);
InventoryScreenData read_inventory_screen_data(SQLite::Database &db);

// A manual row's amount split: without tax (total / (1 + rate), half to even) and the tax.
std::pair<double, double> manual_amount_split(double total_price, double tax_rate);

// The rows as the page script takes them (array of arrays, amounts already formatted):
// [id, date, item, quantity, supplier, shop, shop_title, number, own, manual, amount_yen, amount,
//  ex, tax, candidates]
QString inventory_rows_json(const std::vector<InventoryRow> &rows);

// The list page without rows (nothing is read).
QString render_inventory_page_shell(const ThemeChoice &theme);
QString render_inventory_page_shell(const QString &theme = {}, const QString &font_scale_key = {});

// The body of a script function that hands the data to the list page: true when it took them.
// dismissed_open: the dismissed section opens and scrolls into view.
QString inventory_set_data_script(const InventoryScreenData &data, bool dismissed_open = false);
QString read_inventory_set_data_script(bool dismissed_open = false);

// --- The form of a purchase entered by hand ----------------------------------------------------------

// The values the form shows, as field texts.
struct ManualFormValues
{
    std::optional<std::int64_t> mirror_id; // nothing for a new purchase
    QString item_name;
    QString quantity;
    QString unit_price;
    QString purchase_date;
    QString supplier_name;
    QString supplier_address;
    bool entered_as_exclusive = false;
    double tax_rate = 0.1;
};

// A number as a form shows it: no decimal part when whole (1.0 → "1"), else its plain decimal form.
QString form_number_text(double value);

// An empty form: quantity 1 and the given day.
ManualFormValues new_manual_form(const QDate &today);
// The form of a stored manual purchase, in the mode it was entered in (the price without tax is
// recovered from the stored price when it was entered so).
ManualFormValues manual_form_of(const Purchase &purchase);

QString render_inventory_form_html(const ManualFormValues &values, const ThemeChoice &theme);
QString render_inventory_form_html(const ManualFormValues &values, const QString &theme = {},
                                   const QString &font_scale_key = {});

// A manual purchase as validated from the form's data; the unit price is tax-inclusive.
struct ManualPurchaseInput
{
    std::optional<std::int64_t> mirror_id;
    QString item_name;
    double quantity = 0;
    double unit_price = 0;
    QString purchase_date;
    QString supplier_name;
    QString supplier_address;
    bool entered_as_exclusive = false;
    double tax_rate = 0.1;
};

// A number typed into the form: blanks around it and full-width digits allowed; nothing when it
// does not read as a finite number.
std::optional<double> read_form_number(const QString &text);

// The form's JSON checked in the form's order; the first failure's message (for the box "入力エラー").
std::variant<ManualPurchaseInput, QString> validate_manual_purchase_form(const QString &form_json);

} // namespace orvane
