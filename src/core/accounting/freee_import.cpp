// freee会計の取引インポート: a header row (freee reads the columns by it), then one row per journal
// line: 収入 for an invoice with 決済期日 from its printed due date, so that freee's bank matching
// settles it when the payment arrives; 支出 for a purchase. freee has no sub-accounts in this
// layout; the amounts are tax-inclusive (税計算区分 内税) with the invoice's own tax.
#include "accounting/official_layouts.h"

namespace orvane {

namespace {

const QStringList FREEE_COLUMNS = {
    QStringLiteral("収支区分"), QStringLiteral("管理番号"), QStringLiteral("発生日"),
    QStringLiteral("決済期日"), QStringLiteral("取引先"),   QStringLiteral("勘定科目"),
    QStringLiteral("税区分"),   QStringLiteral("金額"),     QStringLiteral("税計算区分"),
    QStringLiteral("税額"),     QStringLiteral("備考"),     QStringLiteral("品目"),
    QStringLiteral("部門"),     QStringLiteral("メモタグ"), QStringLiteral("決済日"),
    QStringLiteral("決済口座"), QStringLiteral("決済金額"),
};

// The tax category of a side as freee names it: a purchase without a qualified invoice is booked
// with the transitional category of its date, the purchase category with 「（控80）」 before its rate
// (課対仕入（控80） 10%); one of which nothing may be deducted any more is outside the tax.
QString freee_tax_name(const QString &tax_key, const InputTaxDeduction &deduction,
                       const AccountingMapping &mapping)
{
    const QString tax = booked_tax_key(tax_key, deduction);
    const QString name = mapping.value(tax);
    if (!is_purchase_tax_key(tax) || deduction.qualified)
        return name;
    qsizetype rate_at = 0;
    while (rate_at < name.size() && !name.at(rate_at).isDigit())
        ++rate_at;
    const QString kind = QStringLiteral("（控%1）").arg(deduction.percent);
    return rate_at == name.size() ? name + kind
                                  : name.left(rate_at) + kind + QLatin1Char(' ') + name.mid(rate_at);
}

// A payment is the receivable collected into the account it arrived in, settled on its day (so
// freee's bank matching pairs it with the deposit); a deducted fee is an expense paid out of the
// same account, so the account ends with what really arrived.
void append_payment_rows(ExportTable &table, const JournalEntry &e, const AccountingMapping &mapping)
{
    const QString date = slash_date(e.date);
    const JournalLine &received = e.lines.front();
    const QString account = mapping.value(received.debit.account);
    const QString total = QString::number(received.credit.amount);
    table.rows.push_back({QStringLiteral("収入"), QString(), date, QString(), safe_text_cell(e.partner),
                          mapping.value(received.credit.account), mapping.value(received.credit.tax), total,
                          QString(), QString(), e.description, QString(), QString(), QString(), date, account,
                          total});
    for (std::size_t i = 1; i < e.lines.size(); ++i) {
        const JournalSide &fee = e.lines[i].debit;
        const QString yen = QString::number(fee.amount);
        table.rows.push_back({QStringLiteral("支出"), QString(), date, QString(), safe_text_cell(e.partner),
                              mapping.value(fee.account), freee_tax_name(fee.tax, e.deduction, mapping), yen,
                              QStringLiteral("内税"), QString::number(fee.tax_amount), e.description,
                              QString(), mapping.value(mapping_key::DEPARTMENT), QString(), date, account,
                              yen});
    }
}

} // namespace

ExportTable freee_import_table(const std::vector<JournalEntry> &entries, const AccountingMapping &mapping)
{
    ExportTable table;
    table.encoding = CsvEncoding::Utf8Bom;
    table.columns = FREEE_COLUMNS;
    table.rows.reserve(entries.size() + 1);
    table.rows.push_back(FREEE_COLUMNS);
    const QString department = mapping.value(mapping_key::DEPARTMENT);
    for (const JournalEntry &e : entries) {
        if (e.payment) {
            append_payment_rows(table, e, mapping);
            table.payment_sum += e.amount;
            continue;
        }
        for (const JournalLine &line : e.lines) {
            // The profit-and-loss side is the one freee books; the receivable or payable follows
            // from 収入 / 支出 without a 決済日.
            const JournalSide &side = e.sale ? line.credit : line.debit;
            const bool taxed = booked_tax_key(side.tax, e.deduction) != mapping_key::TAX_NONE;
            CsvRow row;
            row.reserve(FREEE_COLUMNS.size());
            row << (e.sale ? QStringLiteral("収入") : QStringLiteral("支出")) << e.number
                << slash_date(e.date) << (e.sale ? slash_date(e.due_date) : QString())
                << safe_text_cell(e.partner) << mapping.value(side.account)
                << freee_tax_name(side.tax, e.deduction, mapping) << QString::number(side.amount)
                << (taxed ? QStringLiteral("内税") : QString())
                << (taxed ? QString::number(side.tax_amount) : QString())
                << (e.sale ? e.description : QString()) << (e.sale ? QString() : safe_text_cell(e.item))
                << department << QString() << QString() << QString() << QString();
            table.rows.push_back(std::move(row));
        }
        (e.sale ? table.sales_sum : table.purchase_sum) += e.amount;
    }
    table.data_rows = static_cast<int>(table.rows.size()) - 1;
    return table;
}

} // namespace orvane
