// Reminder mails.
#include "payments/reminder_mail.h"

#include "db/database.h"
#include "errors.h"
#include "money/money.h"

namespace orvane {

namespace {

QString yen(std::int64_t amount)
{
    return format_yen(double(amount)) + QStringLiteral("円");
}

QString bank_account_text(const Settings &settings)
{
    QStringList parts;
    for (const char *key : {"bank_name", "bank_branch", "account_type", "account_number"}) {
        const QString value = settings.value(QString::fromLatin1(key)).trimmed();
        if (!value.isEmpty())
            parts << value;
    }
    const QString holder = settings.value(QStringLiteral("account_holder")).trimmed();
    if (!holder.isEmpty())
        parts << QStringLiteral("名義 ") + holder;
    return parts.isEmpty() ? QStringLiteral("（設定の振込先をご確認ください）")
                           : parts.join(QLatin1Char(' '));
}

} // namespace

TemplateValues reminder_values(const std::vector<InvoiceBalance> &invoices, const Settings &settings)
{
    QStringList numbers, lines, dues;
    std::int64_t left = 0;
    for (const InvoiceBalance &b : invoices) {
        numbers << b.number;
        const QString due = b.due_date.value_or(QStringLiteral("なし"));
        if (!dues.contains(due))
            dues << due;
        left += b.status.left;
        lines << QStringLiteral("・請求書番号 %1（%2）ご請求額 %3 / 残額 %4 / お支払期限 %5")
                     .arg(b.number, b.project_name.isEmpty() ? QStringLiteral("件名なし") : b.project_name,
                          yen(b.status.total), yen(b.status.left), due);
    }
    TemplateValues v;
    v.insert(QStringLiteral("customer_name"), invoices.empty() ? QString() : invoices.front().customer_name);
    v.insert(QStringLiteral("invoice_numbers"), numbers.join(QStringLiteral("、")));
    v.insert(QStringLiteral("invoice_lines"), lines.join(QLatin1Char('\n')));
    v.insert(QStringLiteral("amount_left"), yen(left));
    v.insert(QStringLiteral("due_dates"), dues.join(QStringLiteral("、")));
    v.insert(QStringLiteral("bank_account"), bank_account_text(settings));
    v.insert(QStringLiteral("company_name"), settings.value(QStringLiteral("company_name")));
    return v;
}

ReminderMail build_reminder_mail(const std::vector<InvoiceBalance> &invoices, const Settings &settings,
                                 const std::optional<Customer> &customer)
{
    if (invoices.empty())
        throw ValueError(QStringLiteral("督促する請求書を選んでください。"));
    for (const InvoiceBalance &b : invoices) {
        if (b.status.left <= 0)
            throw ValueError(QStringLiteral("請求書 %1 は入金済のため督促できません。").arg(b.number));
        if (b.customer_name != invoices.front().customer_name)
            throw ValueError(
                QStringLiteral("督促メールは顧客ごとに作成します。同じ顧客の請求書を選んでください。"));
    }
    const TemplateValues values = reminder_values(invoices, settings);
    const QString subject_template = template_setting(settings, QStringLiteral("reminder_subject_template"),
                                                      DEFAULT_REMINDER_SUBJECT_TEMPLATE);
    const QString body_template =
        template_setting(settings, QStringLiteral("reminder_body_template"), DEFAULT_REMINDER_BODY_TEMPLATE);
    ReminderMail mail;
    mail.to = customer ? customer->email.trimmed() : QString();
    mail.template_error = !fill_template(subject_template, values).has_value() ||
                          !fill_template(body_template, values).has_value();
    std::tie(mail.subject, mail.body) = fill_template_pair(subject_template, body_template, values);
    for (const InvoiceBalance &b : invoices)
        mail.invoice_ids << b.id;
    return mail;
}

ReminderMail prepare_reminder(const QList<std::int64_t> &invoice_ids, const QDate &today)
{
    return with_transaction([&](SQLite::Database &db) {
        std::vector<InvoiceBalance> invoices;
        for (std::int64_t id : invoice_ids) {
            if (std::optional<InvoiceBalance> b = read_invoice_balance(db, id, today))
                invoices.push_back(std::move(*b));
        }
        std::optional<Customer> customer;
        if (!invoices.empty() && invoices.front().customer_id)
            customer = get_customer(db, *invoices.front().customer_id);
        ReminderMail mail = build_reminder_mail(invoices, get_settings(db), customer);
        record_reminders(db, mail.invoice_ids);
        return mail;
    });
}

} // namespace orvane
