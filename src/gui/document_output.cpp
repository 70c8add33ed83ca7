// The PDFs of stored documents and what is done with them.
#include "document_output.h"

#include "db/database.h"
#include "delivery_date_dialog.h"
#include "dialogs.h"
#include "documents/delivery_date.h"
#include "documents/fax_cover.h"
#include "documents/pdf_writer.h"
#include "documents/quote_email.h"
#include "documents/quote_render.h"
#include "errors.h"
#include "external_browser.h"
#include "money/money.h"

#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <cmath>
#include <exception>

namespace orvane {

namespace {

QString label_for(const QString &document_type)
{
    if (document_type == DOCUMENT_TYPE_DELIVERY_NOTE)
        return DOCUMENT_TYPE_DELIVERY_NOTE;
    if (document_type == DOCUMENT_TYPE_INVOICE)
        return DOCUMENT_TYPE_INVOICE;
    return DOCUMENT_TYPE_QUOTE;
}

// The customer of a record, when it still exists.
std::optional<Customer> customer_of(SQLite::Database &db, const Quote &quote)
{
    if (!quote.customer_id)
        return std::nullopt;
    return get_customer(db, *quote.customer_id);
}

QString error_text(const std::exception &e)
{
    if (const auto *error = dynamic_cast<const Error *>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

} // namespace

DocumentOutputPrompts DocumentOutputPrompts::standard()
{
    DocumentOutputPrompts prompts;
    prompts.choose_save_path = [](QWidget *parent, const QString &start_path) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("PDFとして保存"), start_path,
                                            QStringLiteral("PDF Files (*.pdf)"));
    };
    prompts.ask_delivery_date = [](QWidget *parent, const QDate &proposed) -> std::optional<QDate> {
        DeliveryDateDialog dialog(parent, proposed);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const QDate date = QDate::fromString(dialog.selected_date(), Qt::ISODate);
        return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    };
    prompts.open_mail = [](const QString &to, const QString &subject, const QString &body) {
        return open_mailto_compose(to, subject, body);
    };
    prompts.set_clipboard_text = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    return prompts;
}

DocumentOutput::DocumentOutput(DocumentOutputHost &host, DocumentOutputPrompts prompts, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_prompts(std::move(prompts))
{}

void DocumentOutput::warn(const QString &title, const QString &text)
{
    m_prompts.boxes.warning(m_host.dialog_parent(), title, text);
}

std::optional<QString> DocumentOutput::generate_pdf(std::int64_t quote_id, bool ask_for_path,
                                                    bool with_fax_cover, const QString &document_type,
                                                    const QString &delivery_date)
{
    try {
        std::optional<Quote> quote;
        std::optional<Customer> customer;
        {
            SQLite::Database db = get_connection();
            quote = get_quote(db, quote_id);
            if (!quote)
                return std::nullopt;
            quote->items = list_quote_items(db, quote_id);
            if (with_fax_cover)
                customer = customer_of(db, *quote);
        }
        const QuoteDocument doc = quote_document(*quote, document_type, delivery_date);
        const QString number =
            build_quote_number(number_basis(doc.document_type, quote->created_at, doc.issued_at), quote_id)
                .number;
        const QString file_name =
            build_pdf_filename(quote->customer_name, quote->project_name, label_for(doc.document_type),
                               number, with_fax_cover ? QStringLiteral("_FAX送付状付き") : QString());

        QString path;
        if (ask_for_path) {
            path = m_prompts.choose_save_path(m_host.dialog_parent(), default_save_path(file_name));
            if (path.isEmpty())
                return std::nullopt;
        } else {
            // Copies only opened for viewing or faxing stay out of the user's document folders.
            path = QDir(QDir::tempPath()).filePath(file_name);
        }

        QString html = render_quote_html(doc);
        if (with_fax_cover) {
            FaxCoverInput cover;
            cover.customer_name = quote->customer_name;
            cover.project_name = quote->project_name;
            cover.document_type = doc.document_type;
            cover.quote_number = number;
            cover.total =
                format_yen(calculate_totals(quote->items, quote->tax_rounding).total) + QStringLiteral("円");
            cover.contact_name = customer ? customer->contact_name : QString();
            cover.fax_number = customer ? customer->fax : QString();
            cover.page_width_px = static_cast<int>(std::lround(pdf_page_size().width()));
            html = fax_covered_html(html, cover);
        }
        write_pdf(html, path);
        return path;
    } catch (const std::exception &e) {
        warn(QStringLiteral("PDF出力エラー"),
             QStringLiteral("PDFを作成できませんでした。\n") + error_text(e));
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
    const std::optional<QDate> chosen = m_prompts.ask_delivery_date(m_host.dialog_parent(), proposed);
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
    m_prompts.set_clipboard_text(fax);
    m_prompts.boxes.info(
        m_host.dialog_parent(), QStringLiteral("FAX番号をコピーしました"),
        QStringLiteral(
            "顧客マスタ登録のFAX番号「%1」をクリップボードにコピーしました。\n"
            "送付状にも記載しています。印刷時にFAXドライバ／FAXソフトの宛先欄へ貼り付けてください。")
            .arg(fax));
}

void DocumentOutput::email(std::int64_t quote_id, const QString &document_type, const QString &delivery_date)
{
    const std::optional<QString> path = generate_pdf(quote_id, true, false, document_type, delivery_date);
    if (!path)
        return;
    QuoteEmail mail;
    try {
        std::optional<Quote> quote = get_quote(quote_id);
        if (!quote)
            return;
        const std::vector<LineItem> items = list_quote_items(quote_id);
        if (!document_type.isEmpty())
            quote->document_type = document_type;
        mail = build_quote_email(*quote, items);
    } catch (const std::exception &e) {
        warn(QStringLiteral("メールソフトを開けませんでした"),
             QStringLiteral("PDFは保存されました:\n%1\n\n").arg(*path) + error_text(e));
        return;
    }
    if (m_prompts.open_mail(mail.to, mail.subject, mail.body))
        m_prompts.boxes.info(
            m_host.dialog_parent(), QStringLiteral("メールを準備しました"),
            QStringLiteral(
                "PDFを保存しました:\n%1\n\n"
                "既定のメールソフトで新規メールを開きました。mailto:の仕様上、"
                "PDFの添付は自動では行われないため、開いたメールに上記PDFを手動で添付してください。")
                .arg(*path));
    else
        warn(QStringLiteral("メールソフトを開けませんでした"),
             QStringLiteral("PDFは保存されました:\n%1\n\n"
                            "既定のメールソフトを開けなかったため、メールはお使いのメールソフトからご自身で作"
                            "成してください。")
                 .arg(*path));
}

void DocumentOutput::on_quote_pdf_requested(int quote_id)
{
    if (const std::optional<QString> path = generate_pdf(quote_id, true))
        m_prompts.boxes.info(m_host.dialog_parent(), QStringLiteral("出力完了"),
                             QStringLiteral("PDFを保存しました:\n") + *path);
}

void DocumentOutput::on_quote_pdf_open_requested(int quote_id)
{
    if (const std::optional<QString> path = generate_pdf(quote_id, false))
        m_host.open_pdf_in_app(*path);
}

void DocumentOutput::on_quote_pdf_fax_requested(int quote_id)
{
    if (const std::optional<QString> path = generate_pdf(quote_id, false, true)) {
        m_host.open_pdf_in_app(*path);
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
    if (const std::optional<QString> path = generate_pdf(quote_id, true, false, DOCUMENT_TYPE_DELIVERY_NOTE, *date))
        m_prompts.boxes.info(m_host.dialog_parent(), QStringLiteral("出力完了"),
                             QStringLiteral("納品書のPDFを保存しました:\n") + *path);
}

void DocumentOutput::on_quote_dn_open_requested(int quote_id)
{
    const std::optional<QString> date = ask_delivery_date(quote_id);
    if (!date)
        return;
    if (const std::optional<QString> path = generate_pdf(quote_id, false, false, DOCUMENT_TYPE_DELIVERY_NOTE, *date))
        m_host.open_pdf_in_app(*path);
}

void DocumentOutput::on_quote_dn_fax_requested(int quote_id)
{
    const std::optional<QString> date = ask_delivery_date(quote_id);
    if (!date)
        return;
    if (const std::optional<QString> path = generate_pdf(quote_id, false, true, DOCUMENT_TYPE_DELIVERY_NOTE, *date)) {
        m_host.open_pdf_in_app(*path);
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

} // namespace orvane
