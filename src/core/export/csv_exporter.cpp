#include "export/csv_exporter.h"

#include "export/payment_rows.h"

#include "errors.h"
#include "money/money.h"
#include "money/rational_ops.h"

#include <QDate>
#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// Doubles up to 2^53 hold every whole number exactly.
constexpr double EXACT_INTEGER_LIMIT = 9007199254740992.0;

const QString SALES_SECTION = QStringLiteral("■ 売上明細");
const QString PURCHASE_SECTION = QStringLiteral("■ 仕入れ記録");

const CsvRow YAYOI_HEADER = {
    QStringLiteral("伝票日付"),         QStringLiteral("借方勘定科目"), QStringLiteral("借方金額"),
    QStringLiteral("借方消費税コード"), QStringLiteral("貸方勘定科目"), QStringLiteral("貸方金額"),
    QStringLiteral("貸方消費税コード"), QStringLiteral("摘要"),
};

const CsvRow FREEE_HEADER = {
    QStringLiteral("管理番号"), QStringLiteral("発生日"),
    QStringLiteral("収支区分"), QStringLiteral("金額"),
    QStringLiteral("税区分"),   QStringLiteral("勘定科目"),
    QStringLiteral("取引先"),   QStringLiteral("品目"),
    QStringLiteral("部門"),     QStringLiteral("メモタグ(複数指定可)"),
    QStringLiteral("備考"),     QStringLiteral("決済口座"),
    QStringLiteral("決済金額"), QStringLiteral("決済日"),
};

const CsvRow MFCLOUD_HEADER = {
    QStringLiteral("決算整理仕訳"), QStringLiteral("取引日"),       QStringLiteral("借方勘定科目"),
    QStringLiteral("借方補助科目"), QStringLiteral("借方税区分"),   QStringLiteral("借方金額"),
    QStringLiteral("借方消費税額"), QStringLiteral("貸方勘定科目"), QStringLiteral("貸方補助科目"),
    QStringLiteral("貸方税区分"),   QStringLiteral("貸方金額"),     QStringLiteral("貸方消費税額"),
    QStringLiteral("摘要"),         QStringLiteral("仕訳メモ"),     QStringLiteral("タグ"),
    QStringLiteral("MF仕訳ID"),
};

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

QString number_text(std::int64_t value)
{
    return QString::number(value);
}

bool is_small_whole(double value)
{
    return std::isfinite(value) && std::floor(value) == value && std::fabs(value) < EXACT_INTEGER_LIMIT;
}

// sale_price × quantity, exactly: prices with decimals are taken as the decimal they were typed as,
// so that 1.15 × 10 is 11.5 and rounds by its half, not by the binary neighbour below it.
Rational exact_sales_amount(const SalesLine &line)
{
    return exact_decimal(line.sale_price) * line.quantity;
}

std::int64_t whole_yen(double value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<std::int64_t>(round_half_even(value));
}

// Floor division that also holds for negative amounts (refunds, discounts).
std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The tax within a tax-inclusive whole-yen amount: amount × rate / (100 + rate) to the nearest yen,
// a half (impossible at 10 %, whose divisor is 11) going to the even neighbour.
std::int64_t tax_within(std::int64_t amount, int percent = 10)
{
    const std::int64_t divisor = 100 + percent;
    const std::int64_t product = amount * percent;
    const std::int64_t q = floor_div(product, divisor);
    const std::int64_t r = product - q * divisor;
    if (2 * r != divisor)
        return 2 * r > divisor ? q + 1 : q;
    return q % 2 == 0 ? q : q + 1;
}

// The tax category of each rate in the four layouts. A sales line carries its class and rate; a
// purchase its rate (manual purchases at 8 % are reduced-rated).
bool is_reduced_purchase(const Purchase &p)
{
    return tax_class_of_rate(p.tax_rate, QDate::fromString(p.purchase_date.left(10), Qt::ISODate)) ==
           TaxClass::Reduced;
}

int purchase_percent(const Purchase &p)
{
    return static_cast<int>(std::lround(p.tax_rate * 100));
}

QString yayoi_code(bool reduced, int percent)
{
    return reduced ? QStringLiteral("%1軽").arg(percent) : QString::number(percent);
}

QString freee_category(const QString &kind, bool reduced, int percent)
{
    return reduced ? QStringLiteral("%1 %2%（軽）").arg(kind).arg(percent)
                   : QStringLiteral("%1 %2%").arg(kind).arg(percent);
}

QString mfcloud_category(const QString &kind, bool reduced, int percent)
{
    return reduced ? QStringLiteral("%1(軽)%2%").arg(kind).arg(percent)
                   : QStringLiteral("%1(%2%)").arg(kind).arg(percent);
}

bool is_reduced_sale(const SalesLine &s)
{
    return s.tax_class == TaxClass::Reduced;
}

QString purchase_date_of(const Purchase &p)
{
    return p.purchase_date;
}

QString sales_date_of(const SalesLine &s)
{
    return s.issued_at.value_or(QString());
}

// --- Rows ----------------------------------------------------------------------------------------

// One journal line with the date it sorts by and its amount for the sums.
struct JournalRow
{
    QString sort_date;
    CsvRow cells;
    std::int64_t amount = 0;
    bool sale = true;
    bool payment = false; // a receivable settled; its amount counts in neither sum above
};

// Sales lines are written tax-inclusive in every layout, with the invoice's own allocation: the
// line's share of the net total plus its share of the document's tax, so that an invoice's rows
// add up to its printed total whatever the lines' prices and the document's rounding.
CsvRow yayoi_sales_row(const SalesLine &s, const GrossAndTax &amounts)
{
    const QString yen = number_text(amounts.gross);
    return {yayoi_date_cell(sales_date_of(s)),
            QStringLiteral("売掛金"),
            yen,
            QString(),
            QStringLiteral("売上高"),
            yen,
            yayoi_code(is_reduced_sale(s), s.rate_percent),
            description_cell(s.customer_name, s.product_name)};
}

CsvRow yayoi_purchase_row(const Purchase &p)
{
    const QString yen = number_text(whole_yen(purchase_amount(p)));
    return {yayoi_date_cell(p.purchase_date),
            QStringLiteral("仕入高"),
            yen,
            yayoi_code(is_reduced_purchase(p), purchase_percent(p)),
            QStringLiteral("買掛金"),
            yen,
            QString(),
            description_cell(p.supplier_name, p.item_name)};
}

// The running number (first cell) is filled in once the order is final.
CsvRow freee_sales_row(const SalesLine &s, const GrossAndTax &amounts)
{
    CsvRow row = {QString(),
                  iso_date_cell(sales_date_of(s)),
                  QStringLiteral("収入"),
                  number_text(amounts.gross),
                  freee_category(QStringLiteral("課税売上"), is_reduced_sale(s), s.rate_percent),
                  QStringLiteral("売上高"),
                  safe_text_cell(s.customer_name),
                  safe_text_cell(s.product_name)};
    for (int i = 0; i < 6; ++i)
        row.append(QString());
    return row;
}

CsvRow freee_purchase_row(const Purchase &p)
{
    CsvRow row = {QString(),
                  iso_date_cell(p.purchase_date),
                  QStringLiteral("支出"),
                  number_text(whole_yen(purchase_amount(p))),
                  freee_category(QStringLiteral("課税仕入"), is_reduced_purchase(p), purchase_percent(p)),
                  QStringLiteral("仕入高"),
                  safe_text_cell(p.supplier_name),
                  safe_text_cell(p.item_name)};
    for (int i = 0; i < 6; ++i)
        row.append(QString());
    return row;
}

CsvRow mfcloud_sales_row(const SalesLine &s, const GrossAndTax &amounts)
{
    const QString gross = number_text(amounts.gross);
    return {QString(),
            iso_date_cell(sales_date_of(s)),
            QStringLiteral("売掛金"),
            QString(),
            QString(),
            gross,
            QString(),
            QStringLiteral("売上高"),
            QString(),
            mfcloud_category(QStringLiteral("課税売上"), is_reduced_sale(s), s.rate_percent),
            gross,
            number_text(amounts.tax),
            description_cell(s.customer_name, s.product_name),
            QString(),
            QString(),
            QString()};
}

CsvRow mfcloud_purchase_row(const Purchase &p)
{
    const std::int64_t amount = whole_yen(purchase_amount(p));
    const QString yen = number_text(amount);
    return {QString(),
            iso_date_cell(p.purchase_date),
            QStringLiteral("仕入高"),
            QString(),
            mfcloud_category(QStringLiteral("課税仕入"), is_reduced_purchase(p), purchase_percent(p)),
            yen,
            number_text(tax_within(amount, purchase_percent(p))),
            QStringLiteral("買掛金"),
            QString(),
            QString(),
            yen,
            QString(),
            description_cell(p.supplier_name, p.item_name),
            QString(),
            QString(),
            QString()};
}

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

// A discount divided over both rates becomes one row per rate, each with its part of the amount and
// of the tax, so that the rows of a rate add up to that rate's figures on the invoice.
std::vector<SalesLine> rows_by_rate(const std::vector<SalesLine> &lines)
{
    std::vector<SalesLine> rows;
    rows.reserve(lines.size());
    for (const SalesLine &s : lines) {
        if (s.reduced_part_ex == 0 && s.reduced_part_tax == 0) {
            rows.push_back(s);
            continue;
        }
        SalesLine standard = s;
        standard.line_ex -= s.reduced_part_ex;
        standard.line_tax -= s.reduced_part_tax;
        standard.reduced_part_ex = standard.reduced_part_tax = 0;
        SalesLine reduced = standard;
        reduced.tax_class = TaxClass::Reduced;
        reduced.rate_percent = tax_rate_percent(
            TaxClass::Reduced, QDate::fromString(s.issued_at.value_or(QString()).left(10), Qt::ISODate));
        reduced.line_ex = s.reduced_part_ex;
        reduced.line_tax = s.reduced_part_tax;
        rows.push_back(std::move(standard));
        rows.push_back(std::move(reduced));
    }
    return rows;
}

// --- Payments ------------------------------------------------------------------------------------

// The payments' rows of a journal layout (payment_rows); their sum is the receivables settled.
std::vector<JournalRow> journal_payment_rows(std::vector<DatedCsvRow> rows)
{
    std::vector<JournalRow> out;
    out.reserve(rows.size());
    for (DatedCsvRow &r : rows)
        out.push_back({std::move(r.date), std::move(r.cells), 0, false, true});
    return out;
}

const QString PAYMENT_SECTION = QStringLiteral("■ 入金");
const CsvRow SIMPLE_PAYMENT_HEADER = {
    QStringLiteral("入金日"),   QStringLiteral("顧客名"), QStringLiteral("請求書番号"),
    QStringLiteral("入金方法"), QStringLiteral("入金額"), QStringLiteral("振込手数料"),
    QStringLiteral("借方"),     QStringLiteral("貸方"),   QStringLiteral("摘要"),
};

CsvRow simple_payment_row(const PaymentJournalEntry &e)
{
    QStringList debits;
    for (const JournalAmount &d : e.debits)
        debits << d.account + QLatin1Char(' ') + number_text(d.amount);
    return {iso_date_cell(e.date),
            safe_text_cell(e.customer_name),
            safe_text_cell(e.invoice_number),
            e.method,
            number_text(e.debits.front().amount),
            number_text(e.credit.amount - e.debits.front().amount),
            debits.join(QStringLiteral(" / ")),
            e.credit.account + QLatin1Char(' ') + number_text(e.credit.amount),
            description_cell(e.description, QString())};
}

// --- Tables --------------------------------------------------------------------------------------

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

// --- Cells ---------------------------------------------------------------------------------------

QString whole_yen_cell(double value)
{
    return number_text(whole_yen(value));
}

QString simple_number_cell(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return {};
    if (*value == 0)
        return QStringLiteral("0");
    if (is_small_whole(*value))
        return number_text(static_cast<std::int64_t>(*value));
    return QString::number(*value, 'f', QLocale::FloatingPointShortest);
}

double sales_amount(const SalesLine &line)
{
    return line.sale_price * static_cast<double>(line.quantity);
}

double purchase_amount(const Purchase &purchase)
{
    return std::isfinite(purchase.total_price) ? purchase.total_price : 0.0;
}

// --- Period --------------------------------------------------------------------------------------

bool date_in_period(const QString &date_text, const QString &date_from, const QString &date_to)
{
    if (date_from.isEmpty() && date_to.isEmpty())
        return true;
    const QString date = date_text.left(10);
    if (!date_from.isEmpty() && date < date_from)
        return false;
    if (!date_to.isEmpty() && date > date_to)
        return false;
    return true;
}

std::vector<SalesLine> filter_by_date(const std::vector<SalesLine> &items, const QString &date_from,
                                      const QString &date_to)
{
    std::vector<SalesLine> kept;
    for (const SalesLine &s : items)
        if (date_in_period(sales_date_of(s), date_from, date_to))
            kept.push_back(s);
    return kept;
}

std::vector<Purchase> filter_by_date(const std::vector<Purchase> &items, const QString &date_from,
                                     const QString &date_to)
{
    std::vector<Purchase> kept;
    for (const Purchase &p : items)
        if (date_in_period(p.purchase_date, date_from, date_to))
            kept.push_back(p);
    return kept;
}

// --- Tables --------------------------------------------------------------------------------------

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

// --- Files ---------------------------------------------------------------------------------------

int export_sales_simple(const QString &path, const std::vector<SalesLine> &items,
                        const PurchaseMatches &matches, const InvoiceNumbers &numbers)
{
    return write_export_table(path, sales_table(EXPORT_FORMAT_SIMPLE, items, matches, numbers));
}

int export_sales_yayoi(const QString &path, const std::vector<SalesLine> &items)
{
    return write_export_table(path, sales_table(EXPORT_FORMAT_YAYOI, items, {}, {}));
}

int export_sales_freee(const QString &path, const std::vector<SalesLine> &items)
{
    return write_export_table(path, sales_table(EXPORT_FORMAT_FREEE, items, {}, {}));
}

int export_sales_mfcloud(const QString &path, const std::vector<SalesLine> &items)
{
    return write_export_table(path, sales_table(EXPORT_FORMAT_MFCLOUD, items, {}, {}));
}

int export_inventory_simple(const QString &path, const std::vector<Purchase> &items,
                            const InvoiceNumbers &numbers)
{
    return write_export_table(path, inventory_table(EXPORT_FORMAT_SIMPLE, items, numbers));
}

int export_inventory_yayoi(const QString &path, const std::vector<Purchase> &items)
{
    return write_export_table(path, inventory_table(EXPORT_FORMAT_YAYOI, items, {}));
}

int export_inventory_freee(const QString &path, const std::vector<Purchase> &items)
{
    return write_export_table(path, inventory_table(EXPORT_FORMAT_FREEE, items, {}));
}

int export_inventory_mfcloud(const QString &path, const std::vector<Purchase> &items)
{
    return write_export_table(path, inventory_table(EXPORT_FORMAT_MFCLOUD, items, {}));
}

int export_combined_yayoi(const QString &path, const std::vector<SalesLine> &sales_items,
                          const std::vector<Purchase> &purchase_items,
                          const std::vector<PaymentJournalEntry> &payments)
{
    return write_export_table(
        path, combined_table(EXPORT_FORMAT_YAYOI, sales_items, purchase_items, {}, {}, payments));
}

int export_combined_freee(const QString &path, const std::vector<SalesLine> &sales_items,
                          const std::vector<Purchase> &purchase_items,
                          const std::vector<PaymentJournalEntry> &payments)
{
    return write_export_table(
        path, combined_table(EXPORT_FORMAT_FREEE, sales_items, purchase_items, {}, {}, payments));
}

int export_combined_mfcloud(const QString &path, const std::vector<SalesLine> &sales_items,
                            const std::vector<Purchase> &purchase_items,
                            const std::vector<PaymentJournalEntry> &payments)
{
    return write_export_table(
        path, combined_table(EXPORT_FORMAT_MFCLOUD, sales_items, purchase_items, {}, {}, payments));
}

int export_combined_simple(const QString &path, const std::vector<SalesLine> &sales_items,
                           const std::vector<Purchase> &purchase_items, const PurchaseMatches &matches,
                           const InvoiceNumbers &numbers, const std::vector<PaymentJournalEntry> &payments)
{
    return write_export_table(
        path, combined_table(EXPORT_FORMAT_SIMPLE, sales_items, purchase_items, matches, numbers, payments));
}

int export_sales(const QString &format, const QString &path, const std::vector<SalesLine> &items,
                 const PurchaseMatches &matches, const InvoiceNumbers &numbers)
{
    return write_export_table(path, sales_table(format, items, matches, numbers));
}

int export_inventory(const QString &format, const QString &path, const std::vector<Purchase> &items,
                     const InvoiceNumbers &numbers)
{
    return write_export_table(path, inventory_table(format, items, numbers));
}

int export_combined(const QString &format, const QString &path, const std::vector<SalesLine> &sales_items,
                    const std::vector<Purchase> &purchase_items, const PurchaseMatches &matches,
                    const InvoiceNumbers &numbers, const std::vector<PaymentJournalEntry> &payments)
{
    return write_export_table(
        path, combined_table(format, sales_items, purchase_items, matches, numbers, payments));
}

} // namespace orvane
