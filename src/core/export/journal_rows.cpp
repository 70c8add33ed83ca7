// The journal layouts' rows of sales lines and purchases.
#include "export/journal_rows.h"

#include "export/csv_exporter.h"
#include "export/row_values.h"
#include "tax/tax_rates.h"

#include <QDate>

namespace orvane {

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

namespace {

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

} // namespace

// Each sales line with its share of the net total plus its share of the document's tax, so that an
// invoice's rows add up to its printed total whatever the lines' prices and the document's rounding.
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

} // namespace orvane
