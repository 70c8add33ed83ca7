// 弥生インポート形式: a row per journal line without a header. 識別フラグ 2000 marks an entry of one
// row; an invoice with lines at several rates is one slip of several rows, 2110 first, 2100 between,
// 2101 last. Amounts are tax-inclusive and never negative (the online edition refuses them), so a
// negative entry is written with its sides exchanged.
#include "accounting/official_layouts.h"

namespace orvane {

namespace {

const QStringList YAYOI_COLUMNS = {
    QStringLiteral("識別フラグ"), QStringLiteral("伝票No."),      QStringLiteral("決算"),
    QStringLiteral("取引日付"),   QStringLiteral("借方勘定科目"), QStringLiteral("借方補助科目"),
    QStringLiteral("借方部門"),   QStringLiteral("借方税区分"),   QStringLiteral("借方金額"),
    QStringLiteral("借方税金額"), QStringLiteral("貸方勘定科目"), QStringLiteral("貸方補助科目"),
    QStringLiteral("貸方部門"),   QStringLiteral("貸方税区分"),   QStringLiteral("貸方金額"),
    QStringLiteral("貸方税金額"), QStringLiteral("摘要"),         QStringLiteral("番号"),
    QStringLiteral("期日"),       QStringLiteral("タイプ"),       QStringLiteral("生成元"),
    QStringLiteral("仕訳メモ"),   QStringLiteral("付箋1"),        QStringLiteral("付箋2"),
    QStringLiteral("調整"),
};

QString flag_of(std::size_t index, std::size_t count)
{
    if (count == 1)
        return QStringLiteral("2000");
    if (index == 0)
        return QStringLiteral("2110");
    return index + 1 == count ? QStringLiteral("2101") : QStringLiteral("2100");
}

// The tax category as 弥生 reads it: a purchase's category followed by its invoice kind (請求書区分)
// from the invoice system on, 「適格」 for a qualified invoice and 「区分80%」 (the transitional
// percentage) for any other; sales and the days before the invoice system carry none.
QString yayoi_tax_name(const QString &tax_key, const InputTaxDeduction &deduction,
                       const AccountingMapping &mapping)
{
    const QString name = mapping.value(tax_key);
    if (!is_purchase_tax_key(tax_key) || !deduction.invoice_system)
        return name;
    return deduction.qualified ? name + QStringLiteral("適格")
                               : name + QStringLiteral("区分%1%").arg(deduction.percent);
}

// Six cells of one side: account, sub-account, department, tax category, amount, tax. A side left
// open in a slip has no account and the amount 0, as the layout asks.
void append_side(CsvRow &row, const JournalSide &side, const InputTaxDeduction &deduction,
                 const AccountingMapping &mapping)
{
    if (side.account.isEmpty()) {
        row << QString() << QString() << QString() << QString() << QStringLiteral("0") << QString();
        return;
    }
    const QString tax = booked_tax_key(side.tax, deduction);
    const bool taxed = tax != mapping_key::TAX_NONE;
    row << mapping.value(side.account) << mapping.value(mapping_key::sub_account_of(side.account))
        << (side.profit_and_loss ? mapping.value(mapping_key::DEPARTMENT) : QString())
        << yayoi_tax_name(tax, deduction, mapping) << QString::number(side.amount)
        << (taxed ? QString::number(side.tax_amount) : QString());
}

JournalLine positive(JournalLine line, bool swap)
{
    if (swap)
        std::swap(line.debit, line.credit);
    line.debit.amount = std::llabs(line.debit.amount);
    line.debit.tax_amount = std::llabs(line.debit.tax_amount);
    line.credit.amount = std::llabs(line.credit.amount);
    line.credit.tax_amount = std::llabs(line.credit.tax_amount);
    return line;
}

} // namespace

ExportTable yayoi_import_table(const std::vector<JournalEntry> &entries, const AccountingMapping &mapping)
{
    ExportTable table;
    table.encoding = CsvEncoding::Cp932;
    table.columns = YAYOI_COLUMNS;
    table.rows.reserve(entries.size());
    for (const JournalEntry &e : entries) {
        const bool swap = e.amount < 0;
        const QString memo =
            e.number.isEmpty()
                ? QString()
                : QStringLiteral("%1 %2").arg(
                      e.payment ? QStringLiteral("入金 請求書") : QStringLiteral("請求書"), e.number);
        for (std::size_t k = 0; k < e.lines.size(); ++k) {
            const JournalLine line = positive(e.lines[k], swap);
            CsvRow row;
            row.reserve(YAYOI_COLUMNS.size());
            row << flag_of(k, e.lines.size()) << QString() << QString() << slash_date(e.date);
            append_side(row, line.debit, e.deduction, mapping);
            append_side(row, line.credit, e.deduction, mapping);
            row << e.description << QString() << QString() << QStringLiteral("0") << QString() << memo
                << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("no");
            table.rows.push_back(std::move(row));
        }
        (e.payment ? table.payment_sum : e.sale ? table.sales_sum : table.purchase_sum) += e.amount;
    }
    table.data_rows = static_cast<int>(table.rows.size());
    return table;
}

ExportTable official_table(const QString &service, const std::vector<JournalEntry> &entries,
                           const AccountingMapping &mapping)
{
    if (service == SERVICE_YAYOI)
        return yayoi_import_table(entries, mapping);
    if (service == SERVICE_FREEE)
        return freee_import_table(entries, mapping);
    if (service == SERVICE_MF)
        return mf_import_table(entries, mapping);
    throw ValueError(QStringLiteral("不明な出力形式です: %1").arg(service));
}

} // namespace orvane
