// The preview's saving and its PDF menu: save as, open in the application, fax cover, mail.
#include "quotes/quote_preview_dialog.h"

#include "quotes/quote_preview_parts.h"
#include "archive/archive_output.h"

#include "db/masters.h"
#include "db/purchases.h"
#include "db/quotes.h"
#include "widgets/dialogs.h"
#include "quotes/document_output.h"
#include "documents/document_output_plan.h"
#include "documents/pdf_writer.h"
#include "documents/quote_email.h"
#include "documents/quote_render.h"
#include "money/total_adjust.h"
#include "quotes/quote_panel.h"
#include "widgets/widgets.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace orvane {

using namespace quote_preview_parts;

// ---- saving and output -----------------------------------------------------------------------

bool QuotePreviewDialog::persist()
{
    Q_EMIT items_changed(items());
    // Without the stored id the save did not happen (the handler has told the user why), and the
    // dialog must not act as if it had.
    const std::optional<SavedDraft> saved = m_panel ? m_panel->save_draft() : std::nullopt;
    if (!saved)
        return false;
    m_state.saved_as(saved->quote_id, saved->date);
    render_document();
    return true;
}

void QuotePreviewDialog::on_save_clicked()
{
    if (m_state.size() == 0) {
        m_prompts->warning(this, NO_LINES_TITLE, NO_LINES_TEXT);
        return;
    }
    if (!persist())
        return;
    m_saved = true;
    m_save_btn->setEnabled(false);
    m_save_close_btn->setText(QStringLiteral("閉じる"));
}

void QuotePreviewDialog::on_save_close_clicked()
{
    if (m_saved) {
        accept();
        return;
    }
    if (m_state.size() == 0) {
        m_prompts->warning(this, NO_LINES_TITLE, NO_LINES_TEXT);
        return;
    }
    if (!persist())
        return;
    m_saved = true;
    accept();
}

bool QuotePreviewDialog::ensure_persisted()
{
    if (m_state.quote_id())
        return true;
    if (m_state.size() == 0) {
        m_prompts->warning(this, NO_LINES_TITLE, NO_LINES_TEXT);
        return false;
    }
    if (!persist())
        return false;
    m_saved = true;
    m_save_btn->setEnabled(false);
    m_save_close_btn->setText(QStringLiteral("閉じる"));
    return true;
}

QString QuotePreviewDialog::write_document_pdf(bool ask_path, bool with_fax_cover,
                                               const std::optional<QString> &mail_recipient)
{
    if (!ensure_persisted())
        return {};
    if (m_rendered_html.isEmpty()) {
        show_output_notice(*m_prompts, this, pdf_failed_notice(m_view->toPlainText()));
        return {};
    }
    try {
        // The preview's cover carries no contact or fax number and keeps its default width.
        DocumentOutputOptions options;
        options.with_fax_cover = with_fax_cover;
        const QuoteDocument doc = document();
        const DocumentOutputPlan plan = plan_document_output(doc, options, m_rendered_html);
        // The save above told the user so in a box of its own: the file dialog follows it.
        if (ask_path)
            wait_until_boxes_closed();
        const std::optional<QString> path = document_output_path(*m_prompts, this, plan.file_name, ask_path);
        if (!path)
            return {};
        // What leaves is kept in the archive first (viewing alone is not kept).
        std::optional<ArchiveEvent> event;
        if (mail_recipient)
            event = ArchiveEvent::Mailed;
        else if (with_fax_cover)
            event = ArchiveEvent::Faxed;
        else if (ask_path)
            event = ArchiveEvent::Saved;
        const std::optional<QByteArray> bytes = pdf_to_send(*m_prompts, this, doc, plan.number, plan.html,
                                                            event, mail_recipient.value_or(QString()));
        if (!bytes)
            return {};
        write_pdf_bytes(*bytes, *path);
        return *path;
    } catch (const std::exception &error) {
        show_output_notice(*m_prompts, this, pdf_failed_notice(error_message(error)));
        return {};
    }
}

void QuotePreviewDialog::on_pdf_save_as()
{
    const QString path = write_document_pdf(true, false);
    if (!path.isEmpty())
        show_output_notice(*m_prompts, this, pdf_saved_notice(path));
}

void QuotePreviewDialog::on_pdf_open()
{
    const QString path = write_document_pdf(false, false);
    if (!path.isEmpty())
        open_in_app(path);
}

void QuotePreviewDialog::on_pdf_fax_open()
{
    const QString path = write_document_pdf(false, true);
    if (!path.isEmpty())
        open_in_app(path);
}

void QuotePreviewDialog::open_in_app(const QString &path)
{
    Q_EMIT open_pdf_in_app_requested(path);
    // The tab opens in the main window, behind this maximised dialog: say so, and offer to step
    // aside. Staying keeps every other output at hand.
    const int choice =
        m_prompts->choose(this, QStringLiteral("PDFを開きました"),
                          QStringLiteral("PDFをメインウィンドウの新しいタブで開きました。\n"
                                         "このプレビューの後ろに表示されています。"),
                          {{QStringLiteral("プレビューを閉じてPDFを見る"), QMessageBox::AcceptRole},
                           {QStringLiteral("プレビューに戻る"), QMessageBox::RejectRole}},
                          0);
    if (choice != 0)
        return;
    // Closed as the close button would: a saved draft counts as done, nothing is saved again.
    if (m_saved)
        accept();
    else
        reject();
    if (QWidget *main = parentWidget() ? parentWidget()->window() : nullptr) {
        main->raise();
        main->activateWindow();
    }
}

void QuotePreviewDialog::on_pdf_mail()
{
    // Saved first, so that the mail (whose recipient the archive records) is built from the record.
    if (!ensure_persisted())
        return;
    const QuoteDocument doc = document();
    std::optional<Quote> quote = get_quote(*doc.quote_id);
    if (!quote) {
        // Deleted meanwhile from another window: the mail still goes out with what is shown here.
        quote.emplace();
        quote->id = *doc.quote_id;
        quote->customer_name = doc.customer_name;
        quote->project_name = doc.project_name;
        quote->document_type = doc.document_type;
        quote->created_at = doc.created_at;
        if (m_state.is_invoice())
            quote->issued_at = doc.issued_at;
        quote->tax_rounding = doc.tax_rounding;
    }
    QuoteEmail mail;
    QString mail_error;
    try {
        mail = build_quote_email(*quote, items());
    } catch (const std::exception &error) {
        mail_error = error_message(error);
    }
    const QString path = write_document_pdf(true, false, mail.to);
    if (path.isEmpty())
        return;
    if (!mail_error.isEmpty()) {
        show_output_notice(*m_prompts, this, mail_notice(path, false, mail_error));
        return;
    }
    const bool opened = m_prompts->open_mail(mail.to, mail.subject, mail.body);
    show_output_notice(*m_prompts, this, mail_notice(path, opened, {}, mail));
}

} // namespace orvane
