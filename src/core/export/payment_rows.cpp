// The payments' rows of the accounting export.
#include "export/payment_rows.h"

#include "export/csv_exporter.h"
#include "export/row_values.h"

#include <QStringList>

namespace orvane {

const CsvRow SIMPLE_PAYMENT_HEADER = {
    QStringLiteral("入金日"),   QStringLiteral("顧客名"), QStringLiteral("請求書番号"),
    QStringLiteral("入金方法"), QStringLiteral("入金額"), QStringLiteral("振込手数料"),
    QStringLiteral("借方"),     QStringLiteral("貸方"),   QStringLiteral("摘要"),
};

std::vector<DatedCsvRow> yayoi_payment_rows(const std::vector<PaymentJournalEntry> &entries)
{
    std::vector<DatedCsvRow> rows;
    for (const PaymentJournalEntry &e : entries) {
        for (const JournalAmount &d : e.debits) {
            const QString yen = number_text(d.amount);
            rows.push_back({e.date,
                            {yayoi_date_cell(e.date), d.account, yen, QString(), e.credit.account, yen,
                             QString(), description_cell(e.description, QString())}});
        }
    }
    return rows;
}

std::vector<DatedCsvRow> mfcloud_payment_rows(const std::vector<PaymentJournalEntry> &entries)
{
    std::vector<DatedCsvRow> rows;
    for (const PaymentJournalEntry &e : entries) {
        for (const JournalAmount &d : e.debits) {
            const QString yen = number_text(d.amount);
            rows.push_back({e.date,
                            {QString(), iso_date_cell(e.date), d.account, QString(), QString(), yen,
                             QString(), e.credit.account, QString(), QString(), yen, QString(),
                             description_cell(e.description, QString()), QString(), QString(), QString()}});
        }
    }
    return rows;
}

std::vector<DatedCsvRow> freee_payment_rows(const std::vector<PaymentJournalEntry> &entries)
{
    std::vector<DatedCsvRow> rows;
    for (const PaymentJournalEntry &e : entries) {
        const QString money_account = e.debits.front().account;
        const QString date = iso_date_cell(e.date);
        const QString total = number_text(e.credit.amount);
        rows.push_back({e.date,
                        {QString(), date, QStringLiteral("収入"), total, QStringLiteral("対象外"),
                         e.credit.account, safe_text_cell(e.customer_name), QString(), QString(), QString(),
                         description_cell(e.description, QString()), money_account, total, date}});
        for (std::size_t i = 1; i < e.debits.size(); ++i) {
            const QString fee = number_text(e.debits[i].amount);
            rows.push_back(
                {e.date,
                 {QString(), date, QStringLiteral("支出"), fee, QStringLiteral("対象外"), e.debits[i].account,
                  safe_text_cell(e.customer_name), QString(), QString(), QString(),
                  description_cell(e.description, QString()), money_account, fee, date}});
        }
    }
    return rows;
}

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

} // namespace orvane
