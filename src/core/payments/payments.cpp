// Payments and reminders in the data store.
#include "payments/payments.h"

#include "db/database.h"
#include "db/quotes.h"
#include "db/sql_util.h"
#include "errors.h"
#include "money/money.h"
#include "payments/payment_status.h"

#include <QRegularExpression>

namespace orvane {

namespace {

const char PAYMENT_COLUMNS[] = "id, invoice_id, paid_on, amount, fee, method, memo, created_at";

Payment payment_from(SQLite::Statement &st, int first = 0)
{
    Payment p;
    p.id = sql::integer(st.getColumn(first));
    p.invoice_id = sql::integer(st.getColumn(first + 1));
    p.paid_on = sql::text(st.getColumn(first + 2));
    p.amount = sql::integer(st.getColumn(first + 3));
    p.fee = sql::integer(st.getColumn(first + 4));
    p.method = sql::text(st.getColumn(first + 5));
    p.memo = sql::text(st.getColumn(first + 6));
    p.created_at = sql::text(st.getColumn(first + 7));
    return p;
}

void throw_if_refused(const Payment &payment, const PaymentContext &context, const QDate &today)
{
    const PaymentCheck check = check_payment(payment, context, today);
    if (!check.ok())
        throw ValueError(check.error);
}

} // namespace

const QStringList &payment_methods()
{
    static const QStringList methods = {PAYMENT_METHOD_TRANSFER, PAYMENT_METHOD_CASH, PAYMENT_METHOD_CARD,
                                        PAYMENT_METHOD_OTHER};
    return methods;
}

PaymentCheck check_payment(const Payment &payment, const PaymentContext &context, const QDate &today)
{
    PaymentCheck check;
    static const QRegularExpression ymd(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate paid_on = QDate::fromString(payment.paid_on, Qt::ISODate);
    if (!ymd.match(payment.paid_on).hasMatch() || !paid_on.isValid()) {
        check.error = QStringLiteral("入金日を YYYY-MM-DD の形で入力してください。");
        return check;
    }
    if (paid_on > today) {
        check.error = QStringLiteral("入金日（%1）が未来の日付です。入金を確認した日を入力してください。")
                          .arg(payment.paid_on);
        return check;
    }
    if (payment.amount <= 0) {
        check.error = QStringLiteral("入金額は1円以上で入力してください。");
        return check;
    }
    if (payment.fee < 0) {
        check.error = QStringLiteral("振込手数料に負の金額は入力できません。");
        return check;
    }
    if (payment.fee > 0 && payment.method != PAYMENT_METHOD_TRANSFER) {
        check.error = QStringLiteral("振込手数料は入金方法が「振込」のときだけ入力できます。");
        return check;
    }
    if (!payment_methods().contains(payment.method)) {
        check.error = QStringLiteral("入金方法は「振込」「現金」「カード」「その他」から選んでください。");
        return check;
    }
    if (context.invoice_date.isValid() && paid_on < context.invoice_date)
        check.questions << QStringLiteral("入金日（%1）が請求日（%2）より前です。このまま記録しますか？")
                               .arg(payment.paid_on, context.invoice_date.toString(Qt::ISODate));
    const std::int64_t left = std::max<std::int64_t>(context.left, 0);
    if (payment.settled() > left) {
        check.overpayment = payment.settled() - left;
        check.questions << QStringLiteral("入金額%1（手数料を含む）が残額%2を超えています。"
                                          "超過分%3は過入金として記録します。よろしいですか？")
                               .arg(format_yen(double(payment.settled())) + QStringLiteral("円"),
                                    format_yen(double(left)) + QStringLiteral("円"),
                                    format_yen(double(check.overpayment)) + QStringLiteral("円"));
    }
    return check;
}

QString payment_display_text(const Payment &payment)
{
    QString text = QStringLiteral("%1 %2円（%3）")
                       .arg(payment.paid_on, format_yen(double(payment.amount)), payment.method);
    if (payment.fee > 0)
        text += QStringLiteral("＋手数料%1円").arg(format_yen(double(payment.fee)));
    return text;
}

std::int64_t record_payment(SQLite::Database &db, const Payment &payment, const QDate &today)
{
    throw_if_refused(payment, payment_context(db, payment.invoice_id), today);
    sql::exec(db,
              "INSERT INTO payments (invoice_id, paid_on, amount, fee, method, memo, created_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?)",
              payment.invoice_id, payment.paid_on, payment.amount, payment.fee, payment.method,
              payment.memo.trimmed(), current_timestamp());
    return db.getLastInsertRowid();
}

std::int64_t record_payment(const Payment &payment, const QDate &today)
{
    return with_transaction([&](SQLite::Database &db) { return record_payment(db, payment, today); });
}

bool update_payment(SQLite::Database &db, const Payment &payment, const QDate &today)
{
    const std::optional<Payment> stored = get_payment(db, payment.id);
    if (!stored)
        return false;
    throw_if_refused(payment, payment_context(db, stored->invoice_id, payment.id), today);
    sql::exec(db, "UPDATE payments SET paid_on = ?, amount = ?, fee = ?, method = ?, memo = ? WHERE id = ?",
              payment.paid_on, payment.amount, payment.fee, payment.method, payment.memo.trimmed(),
              payment.id);
    return true;
}

bool update_payment(const Payment &payment, const QDate &today)
{
    return with_transaction([&](SQLite::Database &db) { return update_payment(db, payment, today); });
}

bool delete_payment(SQLite::Database &db, std::int64_t payment_id)
{
    SQLite::Statement st(db, "SELECT receipt_number FROM receipts WHERE payment_id = ? ORDER BY id");
    sql::bind_all(st, payment_id);
    QStringList receipts;
    while (st.executeStep())
        receipts << sql::text(st.getColumn(0));
    if (!receipts.isEmpty())
        throw ValueError(QStringLiteral("この入金には領収書（%1）が発行済みのため削除できません。")
                             .arg(receipts.join(QStringLiteral("、"))));
    return sql::exec(db, "DELETE FROM payments WHERE id = ?", payment_id) > 0;
}

bool delete_payment(std::int64_t payment_id)
{
    return with_transaction([&](SQLite::Database &db) { return delete_payment(db, payment_id); });
}

std::optional<Payment> get_payment(SQLite::Database &db, std::int64_t payment_id)
{
    SQLite::Statement st(db, std::string("SELECT ") + PAYMENT_COLUMNS + " FROM payments WHERE id = ?");
    sql::bind_all(st, payment_id);
    if (!st.executeStep())
        return std::nullopt;
    return payment_from(st);
}

std::vector<Payment> list_payments(SQLite::Database &db, std::int64_t invoice_id)
{
    SQLite::Statement st(db, std::string("SELECT ") + PAYMENT_COLUMNS +
                                 " FROM payments WHERE invoice_id = ? ORDER BY paid_on, id");
    sql::bind_all(st, invoice_id);
    std::vector<Payment> out;
    while (st.executeStep())
        out.push_back(payment_from(st));
    return out;
}

std::vector<Payment> list_payments(std::int64_t invoice_id)
{
    SQLite::Database db = get_connection();
    return list_payments(db, invoice_id);
}

std::vector<PaymentWithInvoice> list_payments_between(SQLite::Database &db, const QString &date_from,
                                                      const QString &date_to)
{
    SQLite::Statement st(db, "SELECT p.id, p.invoice_id, p.paid_on, p.amount, p.fee, p.method, p.memo, "
                             "p.created_at, q.customer_name, q.project_name, q.issued_at, q.created_at "
                             "FROM payments p JOIN quotes q ON q.id = p.invoice_id "
                             "WHERE (? = '' OR p.paid_on >= ?) AND (? = '' OR p.paid_on <= ?) "
                             "ORDER BY p.paid_on, p.id");
    const QString from = date_from.left(10);
    const QString to = date_to.left(10);
    sql::bind_all(st, from, from, to, to);
    std::vector<PaymentWithInvoice> out;
    while (st.executeStep()) {
        PaymentWithInvoice row;
        row.payment = payment_from(st);
        row.customer_name = sql::text(st.getColumn(8));
        row.project_name = sql::text(st.getColumn(9));
        row.invoice_number = invoice_list_number(row.payment.invoice_id, sql::opt_text(st.getColumn(10)),
                                                 sql::text(st.getColumn(11)));
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<PaymentWithInvoice> list_payments_between(const QString &date_from, const QString &date_to)
{
    return sql::read([&](SQLite::Database &db) { return list_payments_between(db, date_from, date_to); });
}

namespace {

QHash<std::int64_t, PaymentSums> payment_sums_of(SQLite::Statement &st)
{
    QHash<std::int64_t, PaymentSums> out;
    while (st.executeStep()) {
        PaymentSums s;
        s.amount = sql::integer(st.getColumn(1));
        s.fee = sql::integer(st.getColumn(2));
        s.count = static_cast<int>(sql::integer(st.getColumn(3)));
        s.last_paid_on = sql::text(st.getColumn(4));
        out.insert(sql::integer(st.getColumn(0)), s);
    }
    return out;
}

} // namespace

QHash<std::int64_t, PaymentSums> read_payment_sums(SQLite::Database &db)
{
    SQLite::Statement st(db, "SELECT invoice_id, SUM(amount), SUM(fee), COUNT(*), MAX(paid_on) FROM payments "
                             "GROUP BY invoice_id");
    return payment_sums_of(st);
}

QHash<std::int64_t, PaymentSums> read_payment_sums(SQLite::Database &db,
                                                   const QList<std::int64_t> &invoice_ids)
{
    SQLite::Statement st(db, "SELECT invoice_id, SUM(amount), SUM(fee), COUNT(*), MAX(paid_on) FROM payments "
                             "WHERE invoice_id IN (SELECT value FROM json_each(?)) GROUP BY invoice_id");
    st.bind(1, sql::json_ids(invoice_ids));
    return payment_sums_of(st);
}

QString record_reminders(SQLite::Database &db, const QList<std::int64_t> &invoice_ids)
{
    const QString now = current_timestamp();
    SQLite::Statement st(db, "INSERT INTO payment_reminders (invoice_id, prepared_at) "
                             "SELECT id, ? FROM quotes WHERE id = ?");
    for (std::int64_t id : invoice_ids) {
        st.reset();
        sql::bind_all(st, now, id);
        st.exec();
    }
    return now;
}

QHash<std::int64_t, QString> read_last_reminders(SQLite::Database &db)
{
    SQLite::Statement st(db,
                         "SELECT invoice_id, MAX(prepared_at) FROM payment_reminders GROUP BY invoice_id");
    QHash<std::int64_t, QString> out;
    while (st.executeStep())
        out.insert(sql::integer(st.getColumn(0)), sql::text(st.getColumn(1)));
    return out;
}

std::vector<Payment> mark_invoices_paid(const QList<std::int64_t> &invoice_ids, const QDate &paid_on,
                                        const QDate &today)
{
    if (!paid_on.isValid() || paid_on > today)
        throw ValueError(QStringLiteral("入金日が正しくありません（未来の日付は指定できません）。"));
    return with_transaction([&](SQLite::Database &db) {
        std::vector<Payment> made;
        QList<std::int64_t> seen;
        for (std::int64_t id : invoice_ids) {
            if (seen.contains(id))
                continue;
            seen << id;
            const std::optional<InvoiceBalance> balance = read_invoice_balance(db, id, today);
            if (!balance || balance->status.left <= 0)
                continue;
            Payment p;
            p.invoice_id = id;
            p.paid_on = paid_on.toString(Qt::ISODate);
            p.amount = balance->status.left;
            p.method = PAYMENT_METHOD_TRANSFER;
            p.memo = QStringLiteral("一括入金");
            p.id = record_payment(db, p, today);
            made.push_back(p);
        }
        return made;
    });
}

QString payments_block_message(const QString &document_name, const std::vector<Payment> &payments,
                               const QString &change)
{
    QStringList lines;
    for (const Payment &p : payments)
        lines << QStringLiteral("・") + payment_display_text(p);
    return QStringLiteral("「%1」には入金が%2件記録されているため、%3できません。\n%4\n"
                          "先に入金管理で入金を削除してください。")
        .arg(document_name)
        .arg(payments.size())
        .arg(change, lines.join(QLatin1Char('\n')));
}

} // namespace orvane
