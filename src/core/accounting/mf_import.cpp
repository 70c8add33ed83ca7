// マネーフォワード クラウド会計の仕訳帳インポート: the 27 columns A–AA under the template's header row.
// Rows with the same 取引No and 取引日 that balance are one compound entry, so an invoice with lines
// at several rates is one entry: the receivable on its first row, a sales row per rate.
#include "accounting/official_layouts.h"

namespace orvane {

namespace {

const QStringList MF_COLUMNS = {
    QStringLiteral("取引No"),         QStringLiteral("取引日"),         QStringLiteral("借方勘定科目"),
    QStringLiteral("借方補助科目"),   QStringLiteral("借方部門"),       QStringLiteral("借方取引先"),
    QStringLiteral("借方税区分"),     QStringLiteral("借方インボイス"), QStringLiteral("借方金額(円)"),
    QStringLiteral("借方税額"),       QStringLiteral("貸方勘定科目"),   QStringLiteral("貸方補助科目"),
    QStringLiteral("貸方部門"),       QStringLiteral("貸方取引先"),     QStringLiteral("貸方税区分"),
    QStringLiteral("貸方インボイス"), QStringLiteral("貸方金額(円)"),   QStringLiteral("貸方税額"),
    QStringLiteral("摘要"),           QStringLiteral("仕訳メモ"),       QStringLiteral("タグ"),
    QStringLiteral("MF仕訳タイプ"),   QStringLiteral("決算整理仕訳"),   QStringLiteral("作成日時"),
    QStringLiteral("作成者"),         QStringLiteral("最終更新日時"),   QStringLiteral("最終更新者"),
};

// The インボイス column of a purchase: 「適格」 for a qualified invoice and for the days before the
// invoice system (the only value those days take), otherwise the transitional deduction of its
// date, 「80%控除」 until 2026-09-30.
QString invoice_kind(const InputTaxDeduction &d)
{
    if (d.qualified)
        return QStringLiteral("適格");
    return QStringLiteral("%1%控除").arg(d.percent);
}

// Eight cells of one side: account, sub-account, department, partner, tax, invoice, amount, tax.
void append_side(CsvRow &row, const JournalSide &side, const QString &invoice,
                 const InputTaxDeduction &deduction, const AccountingMapping &mapping)
{
    if (side.account.isEmpty()) {
        for (int i = 0; i < 8; ++i)
            row << QString();
        return;
    }
    const QString tax = booked_tax_key(side.tax, deduction);
    const bool taxed = tax != mapping_key::TAX_NONE;
    row << mapping.value(side.account) << mapping.value(mapping_key::sub_account_of(side.account))
        << (side.profit_and_loss ? mapping.value(mapping_key::DEPARTMENT) : QString()) << QString()
        << mapping.value(tax) << (taxed ? invoice : QString()) << QString::number(side.amount)
        << (taxed ? QString::number(side.tax_amount) : QString());
}

} // namespace

ExportTable mf_import_table(const std::vector<JournalEntry> &entries, const AccountingMapping &mapping)
{
    ExportTable table;
    table.encoding = CsvEncoding::Utf8Bom;
    table.columns = MF_COLUMNS;
    table.rows.reserve(entries.size() + 1);
    table.rows.push_back(MF_COLUMNS);
    std::int64_t number = 0;
    for (const JournalEntry &e : entries) {
        ++number;
        // Sales carry no インボイス value (it is read as 適格 for the seller's own side).
        const QString invoice = e.sale ? QString() : invoice_kind(e.deduction);
        const QString memo =
            e.number.isEmpty()
                ? QString()
                : QStringLiteral("%1 %2").arg(
                      e.payment ? QStringLiteral("入金 請求書") : QStringLiteral("請求書"), e.number);
        for (const JournalLine &line : e.lines) {
            CsvRow row;
            row.reserve(MF_COLUMNS.size());
            row << QString::number(number) << slash_date(e.date);
            append_side(row, line.debit, invoice, e.deduction, mapping);
            append_side(row, line.credit, invoice, e.deduction, mapping);
            row << e.description << memo;
            for (int i = 0; i < 7; ++i)
                row << QString();
            table.rows.push_back(std::move(row));
        }
        (e.payment ? table.payment_sum : e.sale ? table.sales_sum : table.purchase_sum) += e.amount;
    }
    table.data_rows = static_cast<int>(table.rows.size()) - 1;
    return table;
}

} // namespace orvane
