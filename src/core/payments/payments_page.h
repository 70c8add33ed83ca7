// The screen 「入金管理」: the open invoices, overdue first, grouped by due date or by customer with
// the amount each customer owes; ticked invoices marked paid at once or reminded; a payment for
// one. A page shell; the rows arrive as JSON and the shared list draws those in view.
#pragma once

#include "payments/payment_status.h"
#include "screens/web_theme.h"

#include <QDate>
#include <QString>
#include <vector>

namespace orvane {

inline const QString PAYMENTS_SCREEN_KEY = QStringLiteral("payments");

// [id, number, customer, project, issued_on, due, state, label, total, left, overdue_days,
//  reminded, paid] with the amounts as whole yen numbers and reminded the date of the last
// reminder or "".
QString payments_rows_json(const std::vector<InvoiceBalance> &open);

// The script body that hands the open invoices to the page: false while its script has not run.
QString payments_set_data_script(const QString &rows_json);
QString read_payments_set_data_script(const QDate &today = QDate::currentDate());

QString render_payments_shell(const ThemeChoice &theme);
QString render_payments_shell();

} // namespace orvane
