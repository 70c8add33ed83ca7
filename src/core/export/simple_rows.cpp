// The application's own simple tables' rows of sales lines and purchases.
#include "export/simple_rows.h"

#include "export/row_values.h"
#include "money/money.h"
#include "money/rational_ops.h"

namespace orvane {

const CsvRow SIMPLE_SALES_HEADER = {
    QStringLiteral("発行日"),
    QStringLiteral("顧客名"),
    QStringLiteral("案件名"),
    QStringLiteral("商品名"),
    QStringLiteral("数量"),
    QStringLiteral("単位"),
    QStringLiteral("原価（見積時点）"),
    QStringLiteral("実仕入額（Haverlit突合分）"),
    QStringLiteral("売上金額"),
    QStringLiteral("想定粗利額"),
    QStringLiteral("購入店"),
    QStringLiteral("購入店の登録番号"),
};

const CsvRow SIMPLE_PURCHASE_HEADER = {
    QStringLiteral("仕入日"), QStringLiteral("商品名"),   QStringLiteral("数量"),
    QStringLiteral("仕入先"), QStringLiteral("登録番号"), QStringLiteral("金額"),
};

namespace {

// sale_price × quantity, exactly: prices with decimals are taken as the decimal they were typed as,
// so that 1.15 × 10 is 11.5 and rounds by its half, not by the binary neighbour below it.
Rational exact_sales_amount(const SalesLine &line)
{
    return exact_decimal(line.sale_price) * line.quantity;
}

} // namespace

double simple_sales_value(const SalesLine &s)
{
    return is_small_whole(s.sale_price) ? s.sale_price * static_cast<double>(s.quantity)
                                        : rational_to_double(exact_sales_amount(s));
}

CsvRow simple_sales_row(const SalesLine &s, const PurchaseMatches &matches, const InvoiceNumbers &numbers)
{
    const auto found = matches.constFind(s.item_id);
    const Purchase *matched = found != matches.constEnd() ? &found.value() : nullptr;
    const QString unit = s.unit.trimmed().isEmpty() ? QStringLiteral("個") : s.unit;
    return {iso_date_cell(sales_date_of(s)),
            safe_text_cell(s.customer_name),
            safe_text_cell(s.project_name),
            safe_text_cell(s.product_name),
            simple_number_cell(static_cast<double>(s.quantity)),
            safe_text_cell(unit),
            simple_number_cell(s.unit_price),
            matched ? simple_number_cell(matched->total_price) : QString(),
            simple_number_cell(simple_sales_value(s)),
            number_text(whole_yen(s.line_profit)),
            safe_text_cell(numbers.sales_shop(s, matched)),
            safe_text_cell(numbers.for_sales(s, matched).number)};
}

CsvRow simple_purchase_row(const Purchase &p, const InvoiceNumbers &numbers)
{
    return {iso_date_cell(p.purchase_date),
            safe_text_cell(p.item_name),
            simple_number_cell(p.quantity),
            safe_text_cell(purchase_shop(p)),
            safe_text_cell(numbers.for_purchase(p).number),
            simple_number_cell(p.total_price)};
}

} // namespace orvane
