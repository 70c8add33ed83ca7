// The accounting files as tables before they are encoded: each layout's rows in the order and
// sections it writes them, with the sums the preview shows.
#include "export/csv_exporter.h"

#include "errors.h"
#include "export/journal_rows.h"
#include "export/payment_rows.h"
#include "export/row_values.h"
#include "export/simple_rows.h"

#include <algorithm>

namespace orvane {

namespace {

const QString SALES_SECTION = QStringLiteral("■ 売上明細");
const QString PURCHASE_SECTION = QStringLiteral("■ 仕入れ記録");
const QString PAYMENT_SECTION = QStringLiteral("■ 入金");

QString purchase_date_of(const Purchase &p)
{
    return p.purchase_date;
}

// One journal line with the date it sorts by and its amount for the sums.
struct JournalRow
{
    QString sort_date;
    CsvRow cells;
    std::int64_t amount = 0;
    bool sale = true;
    bool payment = false; // a receivable settled; its amount counts in neither sum above
};

// The payments' rows of a journal layout (payment_rows); their sum is the receivables settled.
std::vector<JournalRow> journal_payment_rows(std::vector<DatedCsvRow> rows)
{
    std::vector<JournalRow> out;
    out.reserve(rows.size());
    for (DatedCsvRow &r : rows)
        out.push_back({std::move(r.date), std::move(r.cells), 0, false, true});
    return out;
}

enum class Layout { Yayoi, Freee, Mfcloud, Simple };

Layout layout_of(const QString &format)
{
    if (format == EXPORT_FORMAT_YAYOI)
        return Layout::Yayoi;
    if (format == EXPORT_FORMAT_FREEE)
        return Layout::Freee;
    if (format == EXPORT_FORMAT_MFCLOUD)
        return Layout::Mfcloud;
    if (format == EXPORT_FORMAT_SIMPLE)
        return Layout::Simple;
    throw ValueError(QStringLiteral("不明な出力形式です: %1").arg(format));
}

const CsvRow &journal_header(Layout layout)
{
    switch (layout) {
    case Layout::Yayoi:
        return YAYOI_HEADER;
    case Layout::Freee:
        return FREEE_HEADER;
    default:
        return MFCLOUD_HEADER;
    }
}

std::vector<JournalRow> journal_sales_rows(Layout layout, const std::vector<SalesLine> &lines)
{
    const std::vector<SalesLine> items = rows_by_rate(lines);
    const std::vector<GrossAndTax> amounts = sales_line_amounts(items);
    std::vector<JournalRow> rows;
    rows.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const SalesLine &s = items[i];
        CsvRow cells = layout == Layout::Yayoi   ? yayoi_sales_row(s, amounts[i])
                       : layout == Layout::Freee ? freee_sales_row(s, amounts[i])
                                                 : mfcloud_sales_row(s, amounts[i]);
        rows.push_back({sales_date_of(s).left(10), std::move(cells), amounts[i].gross, true});
    }
    return rows;
}

std::vector<JournalRow> journal_purchase_rows(Layout layout, const std::vector<Purchase> &items)
{
    std::vector<JournalRow> rows;
    rows.reserve(items.size());
    for (const Purchase &p : items) {
        CsvRow cells = layout == Layout::Yayoi   ? yayoi_purchase_row(p)
                       : layout == Layout::Freee ? freee_purchase_row(p)
                                                 : mfcloud_purchase_row(p);
        rows.push_back(
            {purchase_date_of(p).left(10), std::move(cells), whole_yen(purchase_amount(p)), false});
    }
    return rows;
}

ExportTable journal_table(Layout layout, std::vector<JournalRow> entries, bool sort)
{
    // Combined files: ordered by date with a stable sort, so that on one day sales rows come
    // before purchase rows and each keeps its input order; the freee number follows that order.
    if (sort)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const JournalRow &a, const JournalRow &b) { return a.sort_date < b.sort_date; });
    ExportTable table;
    table.encoding = layout == Layout::Yayoi ? CsvEncoding::Cp932 : CsvEncoding::Utf8Bom;
    table.columns = journal_header(layout);
    table.rows.reserve(entries.size() + 1);
    table.rows.push_back(table.columns);
    for (JournalRow &e : entries) {
        if (layout == Layout::Freee)
            e.cells[0] = QString::number(table.rows.size());
        (e.payment ? table.payment_sum : e.sale ? table.sales_sum : table.purchase_sum) += e.amount;
        table.rows.push_back(std::move(e.cells));
    }
    table.data_rows = static_cast<int>(entries.size());
    return table;
}

void add_simple_sales(ExportTable &table, const std::vector<SalesLine> &items, const PurchaseMatches &matches,
                      const InvoiceNumbers &numbers)
{
    table.rows.push_back(SIMPLE_SALES_HEADER);
    for (const SalesLine &s : items) {
        table.rows.push_back(simple_sales_row(s, matches, numbers));
        table.sales_sum += whole_yen(simple_sales_value(s));
    }
    table.data_rows += static_cast<int>(items.size());
}

void add_simple_purchases(ExportTable &table, const std::vector<Purchase> &items,
                          const InvoiceNumbers &numbers)
{
    table.rows.push_back(SIMPLE_PURCHASE_HEADER);
    for (const Purchase &p : items) {
        table.rows.push_back(simple_purchase_row(p, numbers));
        table.purchase_sum += whole_yen(purchase_amount(p));
    }
    table.data_rows += static_cast<int>(items.size());
}

} // namespace

QByteArray export_table_bytes(const ExportTable &table)
{
    QString text;
    for (const CsvRow &row : table.rows)
        append_csv_row(text, row);
    return encode_csv_text(text, table.encoding);
}

int write_export_table(const QString &path, const ExportTable &table)
{
    write_csv_bytes(path, export_table_bytes(table));
    return table.data_rows;
}

ExportTable sales_table(const QString &format, const std::vector<SalesLine> &items,
                        const PurchaseMatches &matches, const InvoiceNumbers &numbers)
{
    const Layout layout = layout_of(format);
    if (layout != Layout::Simple)
        return journal_table(layout, journal_sales_rows(layout, items), false);
    ExportTable table;
    table.columns = SIMPLE_SALES_HEADER;
    add_simple_sales(table, items, matches, numbers);
    return table;
}

ExportTable inventory_table(const QString &format, const std::vector<Purchase> &items,
                            const InvoiceNumbers &numbers)
{
    const Layout layout = layout_of(format);
    if (layout != Layout::Simple)
        return journal_table(layout, journal_purchase_rows(layout, items), false);
    ExportTable table;
    table.columns = SIMPLE_PURCHASE_HEADER;
    add_simple_purchases(table, items, numbers);
    return table;
}

ExportTable combined_table(const QString &format, const std::vector<SalesLine> &sales_items,
                           const std::vector<Purchase> &purchase_items, const PurchaseMatches &matches,
                           const InvoiceNumbers &numbers, const std::vector<PaymentJournalEntry> &payments)
{
    const Layout layout = layout_of(format);
    if (layout != Layout::Simple) {
        // Sales, purchases and then payments, each day's rows in that order.
        std::vector<JournalRow> entries = journal_sales_rows(layout, sales_items);
        std::vector<JournalRow> purchases = journal_purchase_rows(layout, purchase_items);
        std::vector<JournalRow> paid =
            journal_payment_rows(layout == Layout::Yayoi   ? yayoi_payment_rows(payments)
                                 : layout == Layout::Freee ? freee_payment_rows(payments)
                                                           : mfcloud_payment_rows(payments));
        for (std::vector<JournalRow> *more : {&purchases, &paid})
            entries.insert(entries.end(), std::make_move_iterator(more->begin()),
                           std::make_move_iterator(more->end()));
        ExportTable table = journal_table(layout, std::move(entries), true);
        for (const PaymentJournalEntry &e : payments)
            table.payment_sum += e.credit.amount;
        return table;
    }
    // The two tables in two sections.
    ExportTable table;
    table.columns = SIMPLE_SALES_HEADER;
    table.rows.push_back({SALES_SECTION});
    add_simple_sales(table, sales_items, matches, numbers);
    table.rows.push_back({});
    table.rows.push_back({PURCHASE_SECTION});
    add_simple_purchases(table, purchase_items, numbers);
    // The payments' section only when there are any.
    if (!payments.empty()) {
        table.rows.push_back({});
        table.rows.push_back({PAYMENT_SECTION});
        table.rows.push_back(SIMPLE_PAYMENT_HEADER);
        for (const PaymentJournalEntry &e : payments) {
            table.rows.push_back(simple_payment_row(e));
            table.payment_sum += e.credit.amount;
        }
        table.data_rows += static_cast<int>(payments.size());
    }
    return table;
}

} // namespace orvane
