// The PDFs of stored documents and what is done with them.
#include "quotes/document_output.h"

#include "archive/archive_output.h"
#include "archive/document_archiving.h"
#include "db/database.h"
#include "quotes/delivery_date_dialog.h"
#include "widgets/dialogs.h"
#include "documents/delivery_date.h"
#include "documents/pdf_writer.h"
#include "documents/quote_email.h"
#include "documents/quote_render.h"
#include "receipts/receipt_render.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <cmath>

namespace orvane {

namespace {

// The customer of a record, when it still exists.
std::optional<Customer> customer_of(SQLite::Database &db, const Quote &quote)
{
    if (!quote.customer_id)
        return std::nullopt;
    return get_customer(db, *quote.customer_id);
}

// What the archive records for a PDF that leaves: mailed, faxed, saved by the user, or nothing for a
// temporary file only opened on screen.
std::optional<ArchiveEvent> leaving_event(bool mailed, bool faxed, bool ask_for_path)
{
    if (mailed)
        return ArchiveEvent::Mailed;
    if (faxed)
        return ArchiveEvent::Faxed;
    if (ask_for_path)
        return ArchiveEvent::Saved;
    return std::nullopt;
}

} // namespace

DocumentOutputHooks DocumentOutputHooks::standard()
{
    DocumentOutputHooks hooks;
    hooks.ask_delivery_date = [](QWidget *parent, const QDate &proposed) -> std::optional<QDate> {
        DeliveryDateDialog dialog(parent, proposed);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const QDate date = QDate::fromString(dialog.selected_date(), Qt::ISODate);
        return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    };
    hooks.set_clipboard_text = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    return hooks;
}

std::optional<QString> document_output_path(Prompts &prompts, QWidget *parent, const QString &file_name,
                                            bool ask_for_path)
{
    if (!ask_for_path)
        return temporary_output_path(file_name);
    const QString path =
        prompts.choose_save_path(parent, QStringLiteral("PDFとして保存"), default_save_path(file_name),
                                 QStringLiteral("PDF Files (*.pdf)"));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

void show_output_notice(Prompts &prompts, QWidget *parent, const OutputNotice &notice)
{
    if (notice.warning)
        prompts.warning(parent, notice.title, notice.text);
    else
        prompts.info(parent, notice.title, notice.text);
}

DocumentOutput::DocumentOutput(ScreenService &screens, PromptsPtr prompts, DocumentOutputHooks hooks,
                               QObject *parent)
    : QObject(parent)
    , m_screens(screens)
    , m_prompts(prompts ? std::move(prompts) : standard_prompts())
    , m_hooks(std::move(hooks))
{
    const DocumentOutputHooks defaults = DocumentOutputHooks::standard();
    if (!m_hooks.ask_delivery_date)
        m_hooks.ask_delivery_date = defaults.ask_delivery_date;
    if (!m_hooks.set_clipboard_text)
        m_hooks.set_clipboard_text = defaults.set_clipboard_text;
}

std::optional<QString> DocumentOutput::generate_pdf(std::int64_t quote_id, bool ask_for_path,
                                                    bool with_fax_cover, const QString &document_type,
                                                    const QString &delivery_date,
                                                    const std::optional<QString> &mail_recipient)
{
    try {
        std::optional<Quote> quote;
        DocumentOutputOptions options;
        options.with_fax_cover = with_fax_cover;
        {
            SQLite::Database db = get_connection();
            quote = get_quote(db, quote_id);
            if (!quote)
                return std::nullopt;
            quote->items = list_quote_items(db, quote_id);
            if (with_fax_cover) {
                if (const std::optional<Customer> customer = customer_of(db, *quote)) {
                    options.contact_name = customer->contact_name;
                    options.fax_number = customer->fax;
                }
                options.cover_page_width_px = static_cast<int>(std::lround(pdf_page_size().width()));
            }
        }
        const QuoteDocument doc = quote_document(*quote, document_type, delivery_date);
        const DocumentOutputPlan plan = plan_document_output(doc, options);
        const std::optional<QString> path =
            document_output_path(*m_prompts, m_screens.dialog_parent(), plan.file_name, ask_for_path);
        if (!path)
            return std::nullopt;
        const std::optional<QByteArray> bytes =
            pdf_to_send(*m_prompts, m_screens.dialog_parent(), doc, plan.number, plan.html,
                        leaving_event(mail_recipient.has_value(), with_fax_cover, ask_for_path),
                        mail_recipient.value_or(QString()));
        if (!bytes)
            return std::nullopt;
        write_pdf_bytes(*bytes, *path);
        return path;
    } catch (const std::exception &e) {
        show_output_notice(*m_prompts, m_screens.dialog_parent(), pdf_failed_notice(error_message(e)));
        return std::nullopt;
    }
}

std::optional<QString> DocumentOutput::ask_delivery_date(std::int64_t quote_id)
{
    const std::optional<Quote> quote = get_quote(quote_id);
    if (!quote)
        return std::nullopt;
    const QDate proposed =
        default_delivery_date(quote->issued_at.value_or(QString()), remembered_delivery_date(quote_id));
    const std::optional<QDate> chosen = m_hooks.ask_delivery_date(m_screens.dialog_parent(), proposed);
    if (!chosen || !chosen->isValid())
        return std::nullopt;
    const QString text = chosen->toString(Qt::ISODate);
    m_delivery_dates.insert(quote_id, text);
    return text;
}

std::optional<QString> DocumentOutput::remembered_delivery_date(std::int64_t quote_id) const
{
    const auto it = m_delivery_dates.constFind(quote_id);
    if (it == m_delivery_dates.constEnd())
        return std::nullopt;
    return *it;
}

void DocumentOutput::copy_fax_number(std::int64_t quote_id)
{
    QString fax;
    {
        SQLite::Database db = get_connection();
        const std::optional<Quote> quote = get_quote(db, quote_id);
        if (!quote)
            return;
        if (const std::optional<Customer> customer = customer_of(db, *quote))
            fax = customer->fax.trimmed();
    }
    if (fax.isEmpty())
        return;
    m_hooks.set_clipboard_text(fax);
    m_prompts->info(
        m_screens.dialog_parent(), QStringLiteral("FAX番号をコピーしました"),
        QStringLiteral(
            "顧客マスタ登録のFAX番号「%1」をクリップボードにコピーしました。\n"
            "送付状にも記載しています。印刷時にFAXドライバ／FAXソフトの宛先欄へ貼り付けてください。")
            .arg(fax));
}

void DocumentOutput::open_prepared_mail(const QString &pdf_path, const QuoteEmail &mail,
                                        const QString &mail_error)
{
    if (!mail_error.isEmpty()) {
        show_output_notice(*m_prompts, m_screens.dialog_parent(), mail_notice(pdf_path, false, mail_error));
        return;
    }
    const bool opened = m_prompts->open_mail(mail.to, mail.subject, mail.body);
    show_output_notice(*m_prompts, m_screens.dialog_parent(), mail_notice(pdf_path, opened, {}, mail));
}

void DocumentOutput::email(std::int64_t quote_id, const QString &document_type, const QString &delivery_date)
{
    // The mail first: its recipient goes into the archive's history with the PDF.
    QuoteEmail mail;
    QString mail_error;
    try {
        std::optional<Quote> quote = get_quote(quote_id);
        if (!quote)
            return;
        const std::vector<LineItem> items = list_quote_items(quote_id);
        if (!document_type.isEmpty())
            quote->document_type = document_type;
        mail = build_quote_email(*quote, items);
    } catch (const std::exception &e) {
        mail_error = error_message(e);
    }
    const std::optional<QString> path =
        generate_pdf(quote_id, true, false, document_type, delivery_date, mail.to);
    if (path)
        open_prepared_mail(*path, mail, mail_error);
}

void DocumentOutput::on_quote_pdf_requested(int quote_id)
{
    if (const std::optional<QString> path = generate_pdf(quote_id, true))
        show_output_notice(*m_prompts, m_screens.dialog_parent(), pdf_saved_notice(*path));
}

void DocumentOutput::on_quote_pdf_open_requested(int quote_id)
{
    if (const std::optional<QString> path = generate_pdf(quote_id, false))
        m_screens.open_pdf(*path);
}

void DocumentOutput::on_quote_pdf_fax_requested(int quote_id)
{
    if (const std::optional<QString> path = generate_pdf(quote_id, false, true)) {
        m_screens.open_pdf(*path);
        copy_fax_number(quote_id);
    }
}

void DocumentOutput::on_quote_pdf_email_requested(int quote_id)
{
    email(quote_id, QString(), QString());
}

void DocumentOutput::on_quote_dn_requested(int quote_id)
{
    const std::optional<QString> date = ask_delivery_date(quote_id);
    if (!date)
        return;
    if (const std::optional<QString> path =
            generate_pdf(quote_id, true, false, DOCUMENT_TYPE_DELIVERY_NOTE, *date))
        show_output_notice(*m_prompts, m_screens.dialog_parent(),
                           pdf_saved_notice(*path, DOCUMENT_TYPE_DELIVERY_NOTE));
}

void DocumentOutput::on_quote_dn_open_requested(int quote_id)
{
    const std::optional<QString> date = ask_delivery_date(quote_id);
    if (!date)
        return;
    if (const std::optional<QString> path =
            generate_pdf(quote_id, false, false, DOCUMENT_TYPE_DELIVERY_NOTE, *date))
        m_screens.open_pdf(*path);
}

void DocumentOutput::on_quote_dn_fax_requested(int quote_id)
{
    const std::optional<QString> date = ask_delivery_date(quote_id);
    if (!date)
        return;
    if (const std::optional<QString> path =
            generate_pdf(quote_id, false, true, DOCUMENT_TYPE_DELIVERY_NOTE, *date)) {
        m_screens.open_pdf(*path);
        copy_fax_number(quote_id);
    }
}

void DocumentOutput::on_quote_dn_email_requested(int quote_id)
{
    const std::optional<QString> date = ask_delivery_date(quote_id);
    if (!date)
        return;
    email(quote_id, DOCUMENT_TYPE_DELIVERY_NOTE, *date);
}

std::optional<QString> DocumentOutput::generate_receipt_pdf(const Receipt &receipt, ReceiptOutput output,
                                                            bool ask_for_path,
                                                            const std::optional<QString> &mail_recipient)
{
    try {
        const QString html = render_receipt_html(receipt, output, get_settings());
        const std::optional<QString> path = document_output_path(*m_prompts, m_screens.dialog_parent(),
                                                                 receipt_pdf_filename(receipt), ask_for_path);
        if (!path)
            return std::nullopt;
        // Saved or mailed, a receipt leaves like the other documents and is kept first.
        const std::optional<QByteArray> bytes =
            pdf_to_send(*m_prompts, m_screens.dialog_parent(), archive_item_for(receipt), html,
                        leaving_event(mail_recipient.has_value(), false, ask_for_path),
                        mail_recipient.value_or(QString()));
        if (!bytes)
            return std::nullopt;
        write_pdf_bytes(*bytes, *path);
        return path;
    } catch (const std::exception &e) {
        show_output_notice(*m_prompts, m_screens.dialog_parent(), pdf_failed_notice(error_message(e)));
        return std::nullopt;
    }
}

void DocumentOutput::email_receipt(const Receipt &receipt)
{
    // The mail first: its recipient goes into the archive's history with the PDF.
    QuoteEmail mail;
    QString mail_error;
    try {
        SQLite::Database db = get_connection();
        if (const std::optional<Quote> quote = get_quote(db, receipt.invoice_id))
            if (const std::optional<Customer> customer = customer_of(db, *quote))
                mail.to = customer->email.trimmed();
        const Settings settings = get_settings(db);
        mail.subject = QStringLiteral("領収書のご送付（%1）").arg(receipt.number);
        mail.body =
            QStringLiteral("%1 %2\n\nお世話になっております。\nご入金ありがとうございました。"
                           "領収書（%3）をお送りいたします。\nご確認のほど、よろしくお願いいたします。\n\n%4")
                .arg(receipt.addressee, receipt.honorific, receipt.number,
                     settings.value(QStringLiteral("company_name")));
    } catch (const std::exception &e) {
        mail_error = error_message(e);
    }
    const std::optional<QString> path =
        generate_receipt_pdf(receipt, ReceiptOutput::Electronic, true, mail.to);
    if (path)
        open_prepared_mail(*path, mail, mail_error);
}

} // namespace orvane
