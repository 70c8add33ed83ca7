// Closing days, payment terms and their storage (table customer_billing_rules).
#include "billing/closing_rule.h"

#include "db/database.h"
#include "db/sql_util.h"
#include "errors.h"

#include <algorithm>

namespace orvane {

namespace {

int clamp_day(int day)
{
    return std::clamp(day, 1, LAST_DAY_OF_MONTH);
}

} // namespace

QDate closing_date(int year, int month, int closing_day)
{
    const QDate first(year, month, 1);
    return QDate(year, month, std::min(clamp_day(closing_day), first.daysInMonth()));
}

BillingPeriod proposed_period(const ClosingRule &rule, const QDate &today)
{
    QDate close = closing_date(today.year(), today.month(), rule.closing_day);
    if (close > today) {
        const QDate before = today.addMonths(-1);
        close = closing_date(before.year(), before.month(), rule.closing_day);
    }
    const QDate month_before = close.addMonths(-1);
    const QDate previous_close = closing_date(month_before.year(), month_before.month(), rule.closing_day);
    return {previous_close.addDays(1), close};
}

QDate payment_due_date(const ClosingRule &rule, const QDate &period_end)
{
    const QDate month = QDate(period_end.year(), period_end.month(), 1).addMonths(rule.payment_month_offset);
    return closing_date(month.year(), month.month(), rule.payment_day);
}

QString closing_day_label(int closing_day)
{
    const int day = clamp_day(closing_day);
    return day == LAST_DAY_OF_MONTH ? QStringLiteral("末日") : QStringLiteral("%1日").arg(day);
}

QString payment_term_label(const ClosingRule &rule)
{
    static const QString months[] = {QStringLiteral("当月"), QStringLiteral("翌月"), QStringLiteral("翌々月"),
                                     QStringLiteral("3か月後の")};
    const QString month = months[std::clamp(rule.payment_month_offset, 0, 3)];
    const int day = clamp_day(rule.payment_day);
    return day == LAST_DAY_OF_MONTH ? month + QStringLiteral("末") : month + QStringLiteral("%1日").arg(day);
}

std::optional<ClosingRule> get_closing_rule(SQLite::Database &db, std::int64_t customer_id)
{
    SQLite::Statement st(db,
                         "SELECT closing_day, payment_month_offset, payment_day FROM customer_billing_rules "
                         "WHERE customer_id = ?");
    sql::bind(st, 1, customer_id);
    if (!st.executeStep())
        return std::nullopt;
    ClosingRule rule;
    rule.closing_day = clamp_day(st.getColumn(0).getInt());
    const int offset = st.getColumn(1).getInt();
    rule.payment_month_offset = offset >= 0 && offset <= 3 ? offset : 1;
    rule.payment_day = clamp_day(st.getColumn(2).getInt());
    return rule;
}

void save_closing_rule(SQLite::Database &db, std::int64_t customer_id, const ClosingRule &rule)
{
    if (rule.closing_day < 1 || rule.closing_day > LAST_DAY_OF_MONTH || rule.payment_day < 1 ||
        rule.payment_day > LAST_DAY_OF_MONTH)
        throw ValueError(QStringLiteral("締め日と支払日は1日から31日（末日）の間で指定してください。"));
    if (rule.payment_month_offset < 0 || rule.payment_month_offset > 3)
        throw ValueError(QStringLiteral("支払サイトは当月から3か月後までの間で指定してください。"));
    SQLite::Statement st(db, "INSERT INTO customer_billing_rules "
                             "(customer_id, closing_day, payment_month_offset, payment_day, updated_at) "
                             "VALUES (?, ?, ?, ?, ?) ON CONFLICT (customer_id) DO UPDATE SET "
                             "closing_day = excluded.closing_day, "
                             "payment_month_offset = excluded.payment_month_offset, "
                             "payment_day = excluded.payment_day, updated_at = excluded.updated_at");
    sql::bind(st, 1, customer_id);
    sql::bind(st, 2, rule.closing_day);
    sql::bind(st, 3, rule.payment_month_offset);
    sql::bind(st, 4, rule.payment_day);
    sql::bind(st, 5, current_timestamp());
    st.exec();
}

void delete_closing_rule(SQLite::Database &db, std::int64_t customer_id)
{
    SQLite::Statement st(db, "DELETE FROM customer_billing_rules WHERE customer_id = ?");
    sql::bind(st, 1, customer_id);
    st.exec();
}

} // namespace orvane
