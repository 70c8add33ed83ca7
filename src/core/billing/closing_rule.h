// A customer's closing rule for monthly invoicing (月締め): the closing day (締め日) and the payment
// term (支払サイト), the period they propose and the payment due date that follows.
#pragma once

#include <QDate>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <optional>

namespace orvane {

// A closing or payment day past the month's last day (31 in a 30-day month, 29 in February) is
// the last day: 31 stands for 末日.
inline constexpr int LAST_DAY_OF_MONTH = 31;

struct ClosingRule
{
    int closing_day = LAST_DAY_OF_MONTH; // 1..31
    int payment_month_offset = 1;        // 0 当月, 1 翌月, 2 翌々月, 3
    int payment_day = LAST_DAY_OF_MONTH; // 1..31
};

struct BillingPeriod
{
    QDate from;
    QDate to; // inclusive
};

// The closing date of a month: the closing day, or the month's last day when it has fewer days.
QDate closing_date(int year, int month, int closing_day);

// The period that closed last on or before today: from the day after the closing date before it to
// that closing date (末締め on 2026-12-21: 2026-11-01 to 2026-11-30; 20日締め: 11-21 to 12-20).
BillingPeriod proposed_period(const ClosingRule &rule, const QDate &today);

// The payment due date of a period ending on period_end (翌月末 of 11-30: 12-31).
QDate payment_due_date(const ClosingRule &rule, const QDate &period_end);

// "末日" or "20日"; "翌月末", "翌々月10日", "当月末".
QString closing_day_label(int closing_day);
QString payment_term_label(const ClosingRule &rule);

// The rule stored for a customer, or nothing when none was set. A stored value out of range is
// brought into it (a day below 1 is 1, above 31 is 末日; an offset outside 0..3 is 翌月).
std::optional<ClosingRule> get_closing_rule(SQLite::Database &db, std::int64_t customer_id);
// Throws ValueError with a Japanese message for a day outside 1..31 or an offset outside 0..3.
void save_closing_rule(SQLite::Database &db, std::int64_t customer_id, const ClosingRule &rule);
void delete_closing_rule(SQLite::Database &db, std::int64_t customer_id);

} // namespace orvane
