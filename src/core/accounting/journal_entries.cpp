#include "accounting/journal_entries.h"

#include "export/csv_exporter.h"
#include "money/money.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace orvane {

namespace {

std::int64_t whole(double value)
{
    return std::isfinite(value) ? static_cast<std::int64_t>(round_half_even(value)) : 0;
}

// The tax within a tax-inclusive whole-yen amount at the rate, to the nearest yen.
std::int64_t tax_within(std::int64_t amount, int rate)
{
    const double tax = static_cast<double>(amount) * rate / (100.0 + rate);
    return static_cast<std::int64_t>(std::llround(tax));
}

int purchase_rate(const Purchase &p)
{
    return std::fabs(p.tax_rate - 0.08) < 1e-9 ? 8 : 10;
}

QString sales_tax_key(TaxClass tax_class)
{
    return tax_class == TaxClass::Reduced ? mapping_key::TAX_SALES_REDUCED : mapping_key::TAX_SALES_STANDARD;
}

QString purchase_tax_key(int rate)
{
    return rate == 8 ? mapping_key::TAX_PURCHASE_REDUCED : mapping_key::TAX_PURCHASE_STANDARD;
}

bool two_digits(const QString &s, qsizetype at, int &value)
{
    const char16_t a = s[at].unicode(), b = s[at + 1].unicode();
    if (a < u'0' || a > u'9' || b < u'0' || b > u'9')
        return false;
    value = (a - u'0') * 10 + (b - u'0');
    return true;
}

// The day an invoice's date-time is on, as QDateTime's ISO reading of its first 19 characters
// gives it, else the day of its first 10; read by hand for the common YYYY-MM-DDTHH:MM:SS (the
// general reader is the dearest step of an invoice's entry).
QDate issue_day(const QString &issued_at, const QString &date)
{
    int century = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (issued_at.size() >= 19 && two_digits(issued_at, 0, century) && two_digits(issued_at, 2, year) &&
        issued_at[4] == u'-' && two_digits(issued_at, 5, month) && issued_at[7] == u'-' &&
        two_digits(issued_at, 8, day) && issued_at[10] == u'T' && two_digits(issued_at, 11, hour) &&
        issued_at[13] == u':' && two_digits(issued_at, 14, minute) && issued_at[16] == u':' &&
        two_digits(issued_at, 17, second) && hour < 24 && minute < 60 && second < 60) {
        const QDate d(century * 100 + year, month, day);
        if (d.isValid())
            return d;
    }
    const QDateTime issued = QDateTime::fromString(issued_at.left(19), Qt::ISODate);
    return issued.isValid() ? issued.date() : QDate::fromString(date, Qt::ISODate);
}

// YYYY-MM-DD as QDate::toString(Qt::ISODate) writes it.
QString iso_text(const QDate &date)
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return date.isValid() ? date.toString(Qt::ISODate) : QString();
    char16_t text[10];
    const auto put = [&](int at, int value, int width) {
        for (int k = width - 1; k >= 0; --k, value /= 10)
            text[at + k] = static_cast<char16_t>(u'0' + value % 10);
    };
    put(0, date.year(), 4);
    text[4] = u'-';
    put(5, date.month(), 2);
    text[7] = u'-';
    put(8, date.day(), 2);
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

} // namespace

InputTaxDeduction input_tax_deduction(const QString &date, bool qualified)
{
    // The transitional periods as the consumption tax law sets them (first day, percentage).
    static const std::pair<QLatin1String, int> PERIODS[] = {
        {QLatin1String("2031-10-01"), 0},  {QLatin1String("2030-10-01"), 30},
        {QLatin1String("2028-10-01"), 50}, {QLatin1String("2026-10-01"), 70},
        {QLatin1String("2023-10-01"), 80},
    };
    InputTaxDeduction d;
    const QString day = date.left(10);
    d.invoice_system = day >= QLatin1String("2023-10-01");
    d.qualified = qualified || !d.invoice_system;
    if (d.qualified)
        return d;
    for (const auto &[first_day, percent] : PERIODS) {
        if (day >= first_day) {
            d.percent = percent;
            break;
        }
    }
    return d;
}

bool is_purchase_tax_key(const QString &tax_key)
{
    return tax_key == mapping_key::TAX_PURCHASE_STANDARD || tax_key == mapping_key::TAX_PURCHASE_REDUCED;
}

QString booked_tax_key(const QString &tax_key, const InputTaxDeduction &deduction)
{
    return is_purchase_tax_key(tax_key) && deduction.percent == 0 ? mapping_key::TAX_NONE : tax_key;
}

QString slash_date(const QString &iso_date)
{
    return yayoi_date_cell(iso_date);
}

std::vector<JournalEntry> sales_entries(const std::vector<SalesLine> &lines, const JournalContext &context)
{
    using namespace mapping_key;
    std::vector<JournalEntry> entries;
    for (const InvoiceEntry &invoice : invoice_entries(lines)) {
        JournalEntry e;
        e.sale = true;
        e.date = invoice.issued_at.left(10);
        e.number = quote_number_text(invoice.issued_at, invoice.quote_id).value_or(QString());
        // The due date printed on the invoice: the stored one, else the issue date + 30 days.
        const QDate due = resolve_deadline(QDateTime(issue_day(invoice.issued_at, e.date), QTime()),
                                           context.due_dates.value(invoice.quote_id));
        e.due_date = iso_text(due);
        e.partner = invoice.customer_name;
        e.description = description_cell(invoice.customer_name, invoice.project_name);
        e.amount = invoice.total();
        for (std::size_t k = 0; k < invoice.parts.size(); ++k) {
            const InvoiceRatePart &part = invoice.parts[k];
            JournalLine line;
            if (k == 0)
                line.debit = {RECEIVABLE, TAX_NONE, e.amount, 0, false};
            line.credit = {SALES, sales_tax_key(part.tax_class), part.gross, part.tax, true};
            e.lines.push_back(line);
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<JournalEntry> purchase_entries(const std::vector<Purchase> &purchases,
                                           const JournalContext &context)
{
    using namespace mapping_key;
    std::vector<JournalEntry> entries;
    entries.reserve(purchases.size());
    for (const Purchase &p : purchases) {
        JournalEntry e;
        e.sale = false;
        e.date = p.purchase_date.left(10);
        e.partner = p.supplier_name;
        e.item = p.item_name;
        e.description = description_cell(p.supplier_name, p.item_name);
        e.deduction = input_tax_deduction(e.date, !context.numbers.for_purchase(p).number.isEmpty());
        e.amount = whole(purchase_amount(p));
        const int rate = purchase_rate(p);
        JournalLine line;
        line.debit = {PURCHASES, purchase_tax_key(rate), e.amount, tax_within(e.amount, rate), true};
        line.credit = {PAYABLE, TAX_NONE, e.amount, 0, false};
        e.lines.push_back(line);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<JournalEntry> payment_entries(const std::vector<PaymentJournalEntry> &payments)
{
    using namespace mapping_key;
    std::vector<JournalEntry> entries;
    entries.reserve(payments.size());
    for (const PaymentJournalEntry &p : payments) {
        if (p.debits.empty())
            continue;
        JournalEntry e;
        e.sale = false;
        e.payment = true;
        e.date = p.date.left(10);
        e.number = p.invoice_number;
        e.partner = p.customer_name;
        e.description = description_cell(p.description, QString());
        e.amount = p.credit.amount;
        // A bank's fee is paid to a registered bank.
        e.deduction = input_tax_deduction(e.date, true);
        // Cards and other ways settle into the bank account; only cash goes to the till.
        const QString money = p.method == PAYMENT_METHOD_CASH ? CASH : BANK;
        JournalLine received;
        received.debit = {money, TAX_NONE, p.debits.front().amount, 0, false};
        received.credit = {RECEIVABLE, TAX_NONE, p.credit.amount, 0, false};
        e.lines.push_back(received);
        for (std::size_t i = 1; i < p.debits.size(); ++i) {
            // A bank's transfer fee is a taxable purchase at the standard rate.
            const std::int64_t fee = p.debits[i].amount;
            JournalLine line;
            line.debit = {FEES, TAX_PURCHASE_STANDARD, fee, tax_within(fee, 10), true};
            e.lines.push_back(line);
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<JournalEntry> journal_entries(const std::vector<SalesLine> &lines,
                                          const std::vector<Purchase> &purchases,
                                          const std::vector<PaymentJournalEntry> &payments,
                                          const JournalContext &context, bool sorted)
{
    std::vector<JournalEntry> entries = sales_entries(lines, context);
    for (std::vector<JournalEntry> more : {purchase_entries(purchases, context), payment_entries(payments)})
        entries.insert(entries.end(), std::make_move_iterator(more.begin()),
                       std::make_move_iterator(more.end()));
    if (!sorted)
        return entries;
    // The order is sorted, not the entries: moving whole entries about cost more than building them.
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return entries[a].date < entries[b].date; });
    std::vector<JournalEntry> out;
    out.reserve(entries.size());
    for (const std::size_t k : order)
        out.push_back(std::move(entries[k]));
    return out;
}

} // namespace orvane
