#include "export/csv_exporter.h"

#include "export/payment_rows.h"

#include "errors.h"
#include "money/money.h"
#include "money/rational_ops.h"

#include <QDate>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace orvane {

namespace {

constexpr qsizetype DESCRIPTION_LIMIT = 100;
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

std::int64_t sales_whole_yen(const SalesLine &line)
{
    const double product = line.sale_price * static_cast<double>(line.quantity);
    if (is_small_whole(line.sale_price) && is_small_whole(product))
        return static_cast<std::int64_t>(product);
    return static_cast<std::int64_t>(exact::round_half_even_of(exact_sales_amount(line)));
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

QString purchase_date_of(const Purchase &p)
{
    return p.purchase_date;
}

QString sales_date_of(const SalesLine &s)
{
    return s.issued_at.value_or(QString());
}

bool is_invisible_lead(char16_t c)
{
    // Zero-width characters that a spreadsheet skips as readily as a space.
    return c == 0x200B || c == 0x2060 || c == 0xFEFF;
}

bool is_lead_space(QChar c)
{
    return c.isSpace() || is_invisible_lead(c.unicode());
}

// A signed plain number as spreadsheets read one ("-5", "+1,234.5", "-3 %"), or a lone sign: these
// are values, not formulas. Anything with a second operator ("+81-3-1234", "-1+1") is a formula.
bool is_signed_plain_number(const QString &text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto skip_space = [&] {
        while (i < n && is_lead_space(text[i]))
            ++i;
    };
    const auto is_digit = [&](qsizetype k) { return k < n && text[k] >= u'0' && text[k] <= u'9'; };
    skip_space();
    if (i >= n || (text[i] != u'+' && text[i] != u'-'))
        return false;
    ++i;
    skip_space();
    if (i >= n)
        return true;
    bool digits = false;
    while (is_digit(i)) {
        ++i;
        digits = true;
    }
    // Thousands groups: exactly three digits after each comma.
    while (digits && i < n && text[i] == u',' && is_digit(i + 1) && is_digit(i + 2) && is_digit(i + 3) &&
           !is_digit(i + 4))
        i += 4;
    if (i < n && text[i] == u'.' && is_digit(i + 1)) {
        ++i;
        while (is_digit(i))
            ++i;
        digits = true;
    }
    if (!digits)
        return false;
    skip_space();
    if (i < n && text[i] == u'%')
        ++i;
    skip_space();
    return i == n;
}

// The first n code points (a surrogate pair is never cut in half).
QString left_code_points(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype units = 0;
    qsizetype points = 0;
    while (units < text.size() && points < limit) {
        units +=
            (text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate())
                ? 2
                : 1;
        ++points;
    }
    return text.left(units);
}

// --- Rows ----------------------------------------------------------------------------------------

// One journal line with the date it sorts by; freee rows get their number once the order is final.
struct JournalRow
{
    QString sort_date;
    CsvRow cells;
};

CsvRow yayoi_sales_row(const SalesLine &s)
{
    const QString yen = number_text(sales_whole_yen(s));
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

// The running number (first cell) is filled in by the file writer.
CsvRow freee_sales_row(const SalesLine &s)
{
    CsvRow row = {QString(),
                  iso_date_cell(sales_date_of(s)),
                  QStringLiteral("収入"),
                  number_text(sales_whole_yen(s)),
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

CsvRow simple_sales_row(const SalesLine &s, const PurchaseMatches &matches, const InvoiceNumbers &numbers)
{
    const auto found = matches.constFind(s.item_id);
    const Purchase *matched = found != matches.constEnd() ? &found.value() : nullptr;
    const QString unit = s.unit.trimmed().isEmpty() ? QStringLiteral("個") : s.unit;
    const double amount = is_small_whole(s.sale_price) ? s.sale_price * static_cast<double>(s.quantity)
                                                       : rational_to_double(exact_sales_amount(s));
    return {iso_date_cell(sales_date_of(s)),
            safe_text_cell(s.customer_name),
            safe_text_cell(s.project_name),
            safe_text_cell(s.product_name),
            simple_number_cell(static_cast<double>(s.quantity)),
            safe_text_cell(unit),
            simple_number_cell(s.unit_price),
            matched ? simple_number_cell(matched->total_price) : QString(),
            simple_number_cell(amount),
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

// --- Files ---------------------------------------------------------------------------------------

int write_table(const QString &path, const CsvRow &header, const std::vector<CsvRow> &rows,
                CsvEncoding encoding)
{
    QString text;
    append_csv_row(text, header);
    for (const CsvRow &row : rows)
        append_csv_row(text, row);
    write_csv_bytes(path, encode_csv_text(text, encoding));
    return static_cast<int>(rows.size());
}

void number_freee_rows(std::vector<CsvRow> &rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i][0] = QString::number(i + 1);
}

// Sales rows, then purchase rows, ordered by date with a stable sort.
std::vector<CsvRow> sorted_journal(std::vector<JournalRow> entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const JournalRow &a, const JournalRow &b) { return a.sort_date < b.sort_date; });
    std::vector<CsvRow> rows;
    rows.reserve(entries.size());
    for (JournalRow &e : entries)
        rows.push_back(std::move(e.cells));
    return rows;
}

std::vector<JournalRow> journal_rows(std::vector<DatedCsvRow> rows)
{
    std::vector<JournalRow> out;
    out.reserve(rows.size());
    for (DatedCsvRow &r : rows)
        out.push_back({std::move(r.date), std::move(r.cells)});
    return out;
}

// Sales, purchases and then payments, each day's rows in that order.
template <typename SalesFn, typename PurchaseFn>
std::vector<CsvRow> combined_rows(const std::vector<SalesLine> &sales, const std::vector<Purchase> &purchases,
                                  SalesFn sales_row, PurchaseFn purchase_row,
                                  std::vector<JournalRow> payment_rows = {})
{
    std::vector<JournalRow> entries;
    entries.reserve(sales.size() + purchases.size() + payment_rows.size());
    for (std::size_t i = 0; i < sales.size(); ++i)
        entries.push_back({sales_date_of(sales[i]).left(10), sales_row(i)});
    for (const Purchase &p : purchases)
        entries.push_back({purchase_date_of(p).left(10), purchase_row(p)});
    for (JournalRow &row : payment_rows)
        entries.push_back(std::move(row));
    return sorted_journal(std::move(entries));
}

std::vector<CsvRow> simple_sales_rows(const std::vector<SalesLine> &items, const PurchaseMatches &matches,
                                      const InvoiceNumbers &numbers)
{
    std::vector<CsvRow> rows;
    rows.reserve(items.size());
    for (const SalesLine &s : items)
        rows.push_back(simple_sales_row(s, matches, numbers));
    return rows;
}

std::vector<CsvRow> simple_purchase_rows(const std::vector<Purchase> &items, const InvoiceNumbers &numbers)
{
    std::vector<CsvRow> rows;
    rows.reserve(items.size());
    for (const Purchase &p : items)
        rows.push_back(simple_purchase_row(p, numbers));
    return rows;
}

template <typename T, typename Fn> std::vector<CsvRow> map_rows(const std::vector<T> &items, Fn fn)
{
    std::vector<CsvRow> rows;
    rows.reserve(items.size());
    for (const T &item : items)
        rows.push_back(fn(item));
    return rows;
}

[[noreturn]] void unknown_format(const QString &format)
{
    throw ValueError(QStringLiteral("不明な出力形式です: %1").arg(format));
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

QString iso_date_cell(const QString &date_text)
{
    // Dates are never changed by the guard; only a stored text that is no date at all could be.
    return safe_text_cell(date_text.left(10));
}

QString yayoi_date_cell(const QString &date_text)
{
    const QString head = date_text.left(10);
    if (head.isEmpty())
        return {};
    // Read by hand: QDate::fromString with a format costs more than the rest of a row.
    const auto digits = [&](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = head[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    if (head.size() == 10 && head[4] == u'-' && head[7] == u'-') {
        const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
        if (year >= 0 && month >= 0 && day >= 0 && QDate::isValid(year, month, day)) {
            QString out = head;
            out[4] = u'/';
            out[7] = u'/';
            return out;
        }
    }
    return safe_text_cell(head);
}

QString safe_text_cell(const QString &text)
{
    if (text.isEmpty())
        return {};
    const char16_t first = text[0].unicode();
    bool guard = first == u'\t' || first == u'\r';
    if (!guard) {
        qsizetype i = 0;
        while (i < text.size() && is_lead_space(text[i]))
            ++i;
        if (i < text.size()) {
            const char16_t c = text[i].unicode();
            switch (c) {
            case u'=':
            case u'@':
            case u'＝':
            case u'＠':
            case u'＋':
            case u'－':
                guard = true;
                break;
            case u'+':
            case u'-':
                guard = !is_signed_plain_number(text);
                break;
            default:
                break;
            }
        }
    }
    return guard ? QLatin1Char('\'') + text : text;
}

QString description_cell(const QString &first, const QString &second)
{
    QString joined = first;
    if (!second.isEmpty()) {
        if (!joined.isEmpty())
            joined += QLatin1Char(' ');
        joined += second;
    }
    return safe_text_cell(left_code_points(joined, DESCRIPTION_LIMIT));
}

double sales_amount(const SalesLine &line)
{
    return line.sale_price * static_cast<double>(line.quantity);
}

double purchase_amount(const Purchase &purchase)
{
    return std::isfinite(purchase.total_price) ? purchase.total_price : 0.0;
}

std::vector<GrossAndTax> mfcloud_sales_amounts(const std::vector<SalesLine> &lines)
{
    std::vector<GrossAndTax> result(lines.size());
    // The lines of one invoice, in their order (they need not be next to each other).
    QHash<std::int64_t, std::vector<std::size_t>> groups;
    std::vector<std::int64_t> order;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto it = groups.find(lines[i].quote_id);
        if (it == groups.end()) {
            order.push_back(lines[i].quote_id);
            it = groups.insert(lines[i].quote_id, {});
        }
        it->push_back(i);
    }

    for (const std::int64_t quote_id : order) {
        const std::vector<std::size_t> &members = groups[quote_id];
        std::int64_t tax_sum = 0;
        bool whole = true;
        for (const std::size_t i : members) {
            result[i].tax = static_cast<std::int64_t>(std::trunc(lines[i].line_tax));
            tax_sum += result[i].tax;
            whole = whole && is_small_whole(lines[i].line_ex);
        }
        if (whole) {
            for (const std::size_t i : members)
                result[i].gross = static_cast<std::int64_t>(lines[i].line_ex) + result[i].tax;
            continue;
        }
        // Amounts with fractions of a yen: the whole yen are divided so that, with the tax, the
        // lines add up to the invoice's total as it is printed (rounded half to even); each line
        // gets the whole part of its amount and the yen still missing go to the largest
        // fractions, earlier lines first on ties.
        std::vector<Rational> amounts;
        amounts.reserve(members.size());
        Rational subtotal = 0;
        for (const std::size_t i : members) {
            amounts.push_back(exact_decimal(lines[i].line_ex));
            subtotal += amounts.back();
        }
        const boost::multiprecision::cpp_int total = exact::round_half_even_of(subtotal + Rational(tax_sum));
        const boost::multiprecision::cpp_int net_target = total - tax_sum;
        std::vector<boost::multiprecision::cpp_int> net(members.size());
        std::vector<Rational> fraction(members.size());
        boost::multiprecision::cpp_int handed_out = 0;
        for (std::size_t k = 0; k < members.size(); ++k) {
            net[k] = exact::floor_of(amounts[k]);
            fraction[k] = amounts[k] - Rational(net[k]);
            handed_out += net[k];
        }
        std::vector<std::size_t> by_fraction(members.size());
        std::iota(by_fraction.begin(), by_fraction.end(), 0);
        std::stable_sort(by_fraction.begin(), by_fraction.end(),
                         [&](std::size_t a, std::size_t b) { return fraction[a] > fraction[b]; });
        boost::multiprecision::cpp_int missing = net_target - handed_out;
        for (std::size_t k = 0; missing > 0 && !by_fraction.empty(); k = (k + 1) % by_fraction.size()) {
            net[by_fraction[k]] += 1;
            missing -= 1;
        }
        for (std::size_t k = 0; k < members.size(); ++k)
            result[members[k]].gross = static_cast<std::int64_t>(net[k]) + result[members[k]].tax;
    }
    return result;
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

// --- Files ---------------------------------------------------------------------------------------

int export_sales_simple(const QString &path, const std::vector<SalesLine> &items,
                        const PurchaseMatches &matches, const InvoiceNumbers &numbers)
{
    return write_table(path, SIMPLE_SALES_HEADER, simple_sales_rows(items, matches, numbers),
                       CsvEncoding::Utf8Bom);
}

int export_sales_yayoi(const QString &path, const std::vector<SalesLine> &items)
{
    return write_table(path, YAYOI_HEADER, map_rows(items, yayoi_sales_row), CsvEncoding::Cp932);
}

int export_sales_freee(const QString &path, const std::vector<SalesLine> &items)
{
    std::vector<CsvRow> rows = map_rows(items, freee_sales_row);
    number_freee_rows(rows);
    return write_table(path, FREEE_HEADER, rows, CsvEncoding::Utf8Bom);
}

int export_sales_mfcloud(const QString &path, const std::vector<SalesLine> &lines)
{
    const std::vector<SalesLine> items = rows_by_rate(lines);
    const std::vector<GrossAndTax> amounts = mfcloud_sales_amounts(items);
    std::vector<CsvRow> rows;
    rows.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        rows.push_back(mfcloud_sales_row(items[i], amounts[i]));
    return write_table(path, MFCLOUD_HEADER, rows, CsvEncoding::Utf8Bom);
}

int export_inventory_simple(const QString &path, const std::vector<Purchase> &items,
                            const InvoiceNumbers &numbers)
{
    return write_table(path, SIMPLE_PURCHASE_HEADER, simple_purchase_rows(items, numbers),
                       CsvEncoding::Utf8Bom);
}

int export_inventory_yayoi(const QString &path, const std::vector<Purchase> &items)
{
    return write_table(path, YAYOI_HEADER, map_rows(items, yayoi_purchase_row), CsvEncoding::Cp932);
}

int export_inventory_freee(const QString &path, const std::vector<Purchase> &items)
{
    std::vector<CsvRow> rows = map_rows(items, freee_purchase_row);
    number_freee_rows(rows);
    return write_table(path, FREEE_HEADER, rows, CsvEncoding::Utf8Bom);
}

int export_inventory_mfcloud(const QString &path, const std::vector<Purchase> &items)
{
    return write_table(path, MFCLOUD_HEADER, map_rows(items, mfcloud_purchase_row), CsvEncoding::Utf8Bom);
}

int export_combined_yayoi(const QString &path, const std::vector<SalesLine> &sales_items,
                          const std::vector<Purchase> &purchase_items,
                          const std::vector<PaymentJournalEntry> &payments)
{
    const std::vector<CsvRow> rows = combined_rows(
        sales_items, purchase_items, [&](std::size_t i) { return yayoi_sales_row(sales_items[i]); },
        yayoi_purchase_row, journal_rows(yayoi_payment_rows(payments)));
    return write_table(path, YAYOI_HEADER, rows, CsvEncoding::Cp932);
}

int export_combined_freee(const QString &path, const std::vector<SalesLine> &sales_items,
                          const std::vector<Purchase> &purchase_items,
                          const std::vector<PaymentJournalEntry> &payments)
{
    std::vector<CsvRow> rows = combined_rows(
        sales_items, purchase_items, [&](std::size_t i) { return freee_sales_row(sales_items[i]); },
        freee_purchase_row, journal_rows(freee_payment_rows(payments)));
    number_freee_rows(rows);
    return write_table(path, FREEE_HEADER, rows, CsvEncoding::Utf8Bom);
}

int export_combined_mfcloud(const QString &path, const std::vector<SalesLine> &sales_lines,
                            const std::vector<Purchase> &purchase_items,
                            const std::vector<PaymentJournalEntry> &payments)
{
    const std::vector<SalesLine> sales_items = rows_by_rate(sales_lines);
    const std::vector<GrossAndTax> amounts = mfcloud_sales_amounts(sales_items);
    const std::vector<CsvRow> rows = combined_rows(
        sales_items, purchase_items,
        [&](std::size_t i) { return mfcloud_sales_row(sales_items[i], amounts[i]); }, mfcloud_purchase_row,
        journal_rows(mfcloud_payment_rows(payments)));
    return write_table(path, MFCLOUD_HEADER, rows, CsvEncoding::Utf8Bom);
}

int export_combined_simple(const QString &path, const std::vector<SalesLine> &sales_items,
                           const std::vector<Purchase> &purchase_items, const PurchaseMatches &matches,
                           const InvoiceNumbers &numbers, const std::vector<PaymentJournalEntry> &payments)
{
    const std::vector<CsvRow> sales = simple_sales_rows(sales_items, matches, numbers);
    const std::vector<CsvRow> purchases = simple_purchase_rows(purchase_items, numbers);
    QString text;
    append_csv_row(text, {SALES_SECTION});
    append_csv_row(text, SIMPLE_SALES_HEADER);
    for (const CsvRow &row : sales)
        append_csv_row(text, row);
    append_csv_row(text, {});
    append_csv_row(text, {PURCHASE_SECTION});
    append_csv_row(text, SIMPLE_PURCHASE_HEADER);
    for (const CsvRow &row : purchases)
        append_csv_row(text, row);
    const int paid = append_payment_section(text, payments);
    write_csv_bytes(path, encode_csv_text(text, CsvEncoding::Utf8Bom));
    return static_cast<int>(sales.size() + purchases.size()) + paid;
}

int export_sales(const QString &format, const QString &path, const std::vector<SalesLine> &items,
                 const PurchaseMatches &matches, const InvoiceNumbers &numbers)
{
    if (format == EXPORT_FORMAT_YAYOI)
        return export_sales_yayoi(path, items);
    if (format == EXPORT_FORMAT_FREEE)
        return export_sales_freee(path, items);
    if (format == EXPORT_FORMAT_MFCLOUD)
        return export_sales_mfcloud(path, items);
    if (format == EXPORT_FORMAT_SIMPLE)
        return export_sales_simple(path, items, matches, numbers);
    unknown_format(format);
}

int export_inventory(const QString &format, const QString &path, const std::vector<Purchase> &items,
                     const InvoiceNumbers &numbers)
{
    if (format == EXPORT_FORMAT_YAYOI)
        return export_inventory_yayoi(path, items);
    if (format == EXPORT_FORMAT_FREEE)
        return export_inventory_freee(path, items);
    if (format == EXPORT_FORMAT_MFCLOUD)
        return export_inventory_mfcloud(path, items);
    if (format == EXPORT_FORMAT_SIMPLE)
        return export_inventory_simple(path, items, numbers);
    unknown_format(format);
}

int export_combined(const QString &format, const QString &path, const std::vector<SalesLine> &sales_items,
                    const std::vector<Purchase> &purchase_items, const PurchaseMatches &matches,
                    const InvoiceNumbers &numbers, const std::vector<PaymentJournalEntry> &payments)
{
    if (format == EXPORT_FORMAT_YAYOI)
        return export_combined_yayoi(path, sales_items, purchase_items, payments);
    if (format == EXPORT_FORMAT_FREEE)
        return export_combined_freee(path, sales_items, purchase_items, payments);
    if (format == EXPORT_FORMAT_MFCLOUD)
        return export_combined_mfcloud(path, sales_items, purchase_items, payments);
    if (format == EXPORT_FORMAT_SIMPLE)
        return export_combined_simple(path, sales_items, purchase_items, matches, numbers, payments);
    unknown_format(format);
}

} // namespace orvane
