#include "payments/payment_actions.h"

#include "db/database.h"
#include "db/sql_util.h"
#include "money/money.h"
#include "payments/payment_history_dialog.h"
#include "payments/payment_status.h"
#include "payments/payments_page.h"
#include "payments/reminder_mail.h"
#include "quotes/document_output.h"
#include "quotes/quote_actions.h"
#include "receipts/receipt_render.h"
#include "screens/quote_list_page.h"
#include "widgets/widgets.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

namespace {

QString yen(std::int64_t amount)
{
    return format_yen(double(amount)) + QStringLiteral("円");
}

std::optional<QDate> standard_paid_date(QWidget *parent, int count, std::int64_t total)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("まとめて入金済にする"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("選択した%1件（残額合計 %2）を、全額入金済として記録します。")
                                     .arg(count)
                                     .arg(yen(total)),
                                 &dialog));
    auto *form = new QFormLayout;
    auto *date = new NoScrollDateEdit(&dialog);
    date->setCalendarPopup(true);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setDate(QDate::currentDate());
    date->setMaximumDate(QDate::currentDate());
    form->addRow(QStringLiteral("入金日"), date);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("入金済にする"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return date->date();
}

QString invoice_text(const InvoiceBalance &b)
{
    return QStringLiteral("%1 %2 / %3").arg(b.number, b.customer_name, b.project_name);
}

} // namespace

PaymentDialogs PaymentDialogs::standard()
{
    PaymentDialogs d;
    d.ask_payment = [](QWidget *parent, const PaymentDialogInput &input) -> std::optional<Payment> {
        PaymentDialog dialog(input, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.payment();
    };
    d.ask_receipt =
        [](QWidget *parent, const ReceiptRequest &proposal, const QString &method,
           std::int64_t received) -> std::optional<std::pair<ReceiptRequest, ReceiptDestination>> {
        ReceiptDialog dialog(proposal, method, received, parent);
        if (dialog.exec() != QDialog::Accepted || !dialog.request())
            return std::nullopt;
        return std::make_pair(*dialog.request(), dialog.destination());
    };
    d.ask_paid_date = &standard_paid_date;
    d.show_history = [](QWidget *parent, std::int64_t invoice_id, PaymentHistoryActions actions) {
        PaymentHistoryDialog dialog(invoice_id, std::move(actions), parent);
        dialog.exec();
    };
    return d;
}

PaymentActions::PaymentActions(ScreenService &screens, DocumentOutput &output, PromptsPtr prompts,
                               PaymentDialogs dialogs, QObject *parent)
    : QObject(parent)
    , m_screens(screens)
    , m_output(output)
    , m_prompts(prompts ? std::move(prompts) : standard_prompts())
    , m_dialogs(std::move(dialogs))
{
    const PaymentDialogs defaults = PaymentDialogs::standard();
    if (!m_dialogs.ask_payment)
        m_dialogs.ask_payment = defaults.ask_payment;
    if (!m_dialogs.ask_receipt)
        m_dialogs.ask_receipt = defaults.ask_receipt;
    if (!m_dialogs.ask_paid_date)
        m_dialogs.ask_paid_date = defaults.ask_paid_date;
    if (!m_dialogs.show_history)
        m_dialogs.show_history = defaults.show_history;
    m_screens.add_screen(
        PAYMENTS_SCREEN_KEY, [] { return render_payments_shell(); },
        [] { return read_payments_set_data_script(); });
}

void PaymentActions::refresh(const QList<std::int64_t> &changed)
{
    m_screens.refresh_screen(screen_keys::INVOICES, read_quote_list_update_script(changed));
    m_screens.refresh_screen(PAYMENTS_SCREEN_KEY);
}

bool PaymentActions::store_payment(const Payment &payment, bool editing)
{
    const PaymentContext context =
        payment_context(payment.invoice_id, editing ? std::optional(payment.id) : std::nullopt);
    const PaymentCheck check = check_payment(payment, context, QDate::currentDate());
    if (!check.ok()) {
        m_prompts->warning(m_screens.dialog_parent(), QStringLiteral("入金エラー"), check.error);
        return false;
    }
    for (const QString &question : check.questions) {
        if (!m_prompts->ask_yes_no(m_screens.dialog_parent(), QStringLiteral("確認"), question,
                                   QMessageBox::No))
            return false;
    }
    if (editing)
        update_payment(payment);
    else
        record_payment(payment);
    refresh({payment.invoice_id});
    return true;
}

bool PaymentActions::record_payment_for(std::int64_t invoice_id)
{
    const std::optional<InvoiceBalance> balance = sql::read(
        [&](SQLite::Database &db) { return read_invoice_balance(db, invoice_id, QDate::currentDate()); });
    if (!balance)
        return false;
    PaymentDialogInput input;
    input.invoice_text = invoice_text(*balance);
    input.total = balance->status.total;
    input.context = payment_context(invoice_id);
    input.payment.invoice_id = invoice_id;
    input.payment.paid_on = QDate::currentDate().toString(Qt::ISODate);
    input.payment.amount = balance->status.left;
    const std::optional<Payment> typed = m_dialogs.ask_payment(m_screens.dialog_parent(), input);
    if (!typed)
        return false;
    Payment p = *typed;
    p.invoice_id = invoice_id;
    return store_payment(p, false);
}

void PaymentActions::edit_payment(const Payment &payment)
{
    guarded(*m_prompts, m_screens.dialog_parent(), QStringLiteral("入金エラー"), [&] {
        const std::optional<InvoiceBalance> balance = sql::read([&](SQLite::Database &db) {
            return read_invoice_balance(db, payment.invoice_id, QDate::currentDate());
        });
        if (!balance)
            return;
        PaymentDialogInput input;
        input.invoice_text = invoice_text(*balance);
        input.total = balance->status.total;
        input.context = payment_context(payment.invoice_id, payment.id);
        input.payment = payment;
        input.editing = true;
        if (std::optional<Payment> typed = m_dialogs.ask_payment(m_screens.dialog_parent(), input)) {
            typed->id = payment.id;
            typed->invoice_id = payment.invoice_id;
            store_payment(*typed, true);
        }
    });
}

void PaymentActions::delete_payment_asked(const Payment &payment)
{
    guarded(*m_prompts, m_screens.dialog_parent(), QStringLiteral("削除エラー"), [&] {
        if (!m_prompts->ask_yes_no(m_screens.dialog_parent(), QStringLiteral("削除確認"),
                                   QStringLiteral("入金「%1」を削除しますか？この操作は取り消せません。")
                                       .arg(payment_display_text(payment)),
                                   QMessageBox::No))
            return;
        delete_payment(payment.id);
        refresh({payment.invoice_id});
    });
}

void PaymentActions::on_payment_record_requested(int invoice_id)
{
    guarded(*m_prompts, m_screens.dialog_parent(), QStringLiteral("入金エラー"),
            [&] { record_payment_for(invoice_id); });
}

void PaymentActions::on_payment_history_requested(int invoice_id)
{
    PaymentHistoryActions actions;
    actions.add = [this, invoice_id] { on_payment_record_requested(invoice_id); };
    actions.edit = [this](const Payment &p) { edit_payment(p); };
    actions.remove = [this](const Payment &p) { delete_payment_asked(p); };
    actions.receipt = [this](const Payment &p) { issue_receipt_for(p.invoice_id, p.id); };
    actions.whole_receipt = [this, invoice_id] { issue_receipt_for(invoice_id, std::nullopt); };
    m_dialogs.show_history(m_screens.dialog_parent(), invoice_id, std::move(actions));
}

void PaymentActions::issue_receipt_for(std::int64_t invoice_id, std::optional<std::int64_t> payment_id)
{
    guarded(*m_prompts, m_screens.dialog_parent(), QStringLiteral("領収書エラー"), [&] {
        if (const std::optional<Receipt> existing = find_receipt(invoice_id, payment_id)) {
            const int choice = m_prompts->choose(
                m_screens.dialog_parent(), QStringLiteral("領収書は発行済みです"),
                QStringLiteral(
                    "この入金の領収書（%1）は発行済みです。同じ内容で再発行すると「再発行」と印字されます。")
                    .arg(existing->number),
                {{QStringLiteral("印刷用PDFで再発行"), QMessageBox::AcceptRole},
                 {QStringLiteral("PDFをメールで再送"), QMessageBox::AcceptRole},
                 {QStringLiteral("キャンセル"), QMessageBox::RejectRole}},
                0);
            if (choice != 0 && choice != 1)
                return;
            output_receipt(reissue_receipt(existing->id),
                           choice == 0 ? ReceiptDestination::PrintSave : ReceiptDestination::Mail);
            return;
        }
        const ReceiptRequest proposal = default_receipt_request(invoice_id, payment_id);
        QString method;
        if (payment_id) {
            SQLite::Database db = get_connection();
            if (const std::optional<Payment> p = get_payment(db, *payment_id))
                method = p->method;
        }
        const auto typed =
            m_dialogs.ask_receipt(m_screens.dialog_parent(), proposal, method, proposal.amount);
        if (!typed)
            return;
        output_receipt(issue_receipt(typed->first), typed->second);
    });
}

void PaymentActions::output_receipt(const Receipt &receipt, ReceiptDestination destination)
{
    if (destination == ReceiptDestination::Mail) {
        m_output.email_receipt(receipt);
        return;
    }
    const std::optional<QString> path = m_output.generate_receipt_pdf(
        receipt, ReceiptOutput::Print, destination == ReceiptDestination::PrintSave);
    if (!path)
        return;
    const QString notice = receipt_stamp_notice(receipt_stamp(receipt, ReceiptOutput::Print));
    if (destination == ReceiptDestination::PrintOpen)
        m_screens.open_pdf(*path);
    QString text = destination == ReceiptDestination::PrintSave
                       ? QStringLiteral("領収書（%1）を保存しました:\n%2").arg(receipt.number, *path)
                       : QStringLiteral("領収書（%1）を開きました。").arg(receipt.number);
    if (!notice.isEmpty())
        text += QStringLiteral("\n\n") + notice;
    m_prompts->info(m_screens.dialog_parent(), QStringLiteral("領収書を発行しました"), text);
}

void PaymentActions::on_payment_remind_requested(const QString &ids)
{
    guarded(*m_prompts, m_screens.dialog_parent(), QStringLiteral("督促エラー"), [&] {
        if (const std::optional<QList<std::int64_t>> list = parse_quote_ids(ids); list && !list->isEmpty())
            remind(*list);
    });
}

void PaymentActions::remind(const QList<std::int64_t> &ids)
{
    const ReminderMail mail = prepare_reminder(ids);
    // The invoices go along as PDFs; a mailto link cannot carry files, so they are saved to the
    // temporary folder and named for the user to attach.
    QStringList paths;
    for (std::int64_t id : mail.invoice_ids) {
        if (const std::optional<QString> path = m_output.generate_pdf(id, false))
            paths << *path;
    }
    const bool opened = m_prompts->open_mail(mail.to, mail.subject, mail.body);
    QString text =
        opened ? QStringLiteral("督促メールを作成しました。内容を確認して送信してください。")
               : QStringLiteral("メールソフトを開けませんでした。以下の内容をコピーしてお使いください。\n\n"
                                "宛先: %1\n件名: %2\n\n%3")
                     .arg(mail.to, mail.subject, mail.body);
    if (mail.template_error)
        text += QStringLiteral(
            "\n\n※ 設定の督促テンプレートに読めない差し込み項目があるため、テンプレートのまま入れています。");
    if (!paths.isEmpty())
        text += QStringLiteral("\n\n請求書のPDFを添付してください:\n") + paths.join(QLatin1Char('\n'));
    m_prompts->info(m_screens.dialog_parent(), QStringLiteral("督促メール"), text);
    refresh(mail.invoice_ids);
}

void PaymentActions::on_payments_mark_paid_requested(const QString &ids)
{
    guarded(*m_prompts, m_screens.dialog_parent(), QStringLiteral("入金エラー"), [&] {
        if (const std::optional<QList<std::int64_t>> list = parse_quote_ids(ids); list && !list->isEmpty())
            mark_paid(*list);
    });
}

void PaymentActions::mark_paid(const QList<std::int64_t> &ids)
{
    std::int64_t total = 0;
    int count = 0;
    sql::read([&](SQLite::Database &db) {
        for (std::int64_t id : ids) {
            if (const auto b = read_invoice_balance(db, id, QDate::currentDate()); b && b->status.left > 0) {
                total += b->status.left;
                ++count;
            }
        }
    });
    if (count == 0)
        return;
    const std::optional<QDate> date = m_dialogs.ask_paid_date(m_screens.dialog_parent(), count, total);
    if (!date)
        return;
    const std::vector<Payment> made = mark_invoices_paid(ids, *date);
    refresh(ids);
    m_prompts->info(m_screens.dialog_parent(), QStringLiteral("入金済にしました"),
                    QStringLiteral("%1件を入金済にしました（合計 %2）。").arg(made.size()).arg(yen(total)));
}

void PaymentActions::on_quote_list_reload_requested()
{
    m_screens.refresh_screen(screen_keys::INVOICES);
}

void PaymentActions::on_payments_open_requested()
{
    m_screens.open_screen(PAYMENTS_SCREEN_KEY);
}

} // namespace orvane
