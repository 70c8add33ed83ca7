// The PDFs of stored quotes and invoices and of their delivery notes: saved under a chosen name,
// opened in an application tab, with a fax cover in front, or handed to the mail program.
#pragma once

#include "documents/document_output_plan.h"
#include "receipts/receipts.h"
#include "receipts/stamp_duty.h"
#include "widgets/prompts.h"
#include "widgets/screen_service.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace orvane {
struct QuoteEmail;
}

namespace orvane {

// The delivery-date dialog and the clipboard, replaceable for tests; empty ones are the real ones.
struct DocumentOutputHooks
{
    // The delivery-date dialog with its proposed date; nothing when not accepted.
    std::function<std::optional<QDate>(QWidget *parent, const QDate &proposed)> ask_delivery_date;
    std::function<void(const QString &text)> set_clipboard_text;

    static DocumentOutputHooks standard();
};

// Where a PDF goes: asked with the save dialog "PDFとして保存" starting at the default save folder
// (nothing when cancelled), or the temporary folder when only opened.
std::optional<QString> document_output_path(Prompts &prompts, QWidget *parent, const QString &file_name,
                                            bool ask_for_path);
void show_output_notice(Prompts &prompts, QWidget *parent, const OutputNotice &notice);

class DocumentOutput : public QObject
{
    Q_OBJECT
public:
    explicit DocumentOutput(ScreenService &screens, PromptsPtr prompts = standard_prompts(),
                            DocumentOutputHooks hooks = DocumentOutputHooks::standard(),
                            QObject *parent = nullptr);

    // Writes the PDF and returns its path; nothing when the record does not exist, the user
    // cancelled, or it could not be written (the user has then been told why). Without asking,
    // the file goes to the temporary folder under its default name, replacing an older copy.
    // document_type empty: the stored type; "納品書" prints the delivery note. A PDF that leaves is
    // kept in the electronic-transaction archive first and the kept bytes are written: saved under a
    // chosen name, with a fax cover, or for a mail (mail_recipient given, possibly empty). One only
    // opened for viewing is not kept. When it cannot be kept the user decides whether to go on.
    std::optional<QString> generate_pdf(std::int64_t quote_id, bool ask_for_path = true,
                                        bool with_fax_cover = false, const QString &document_type = {},
                                        const QString &delivery_date = {},
                                        const std::optional<QString> &mail_recipient = std::nullopt);

    // The delivery date for a delivery note, "YYYY-MM-DD"; the proposal is the date chosen last
    // for this record while the application runs, else its issue date, else today.
    std::optional<QString> ask_delivery_date(std::int64_t quote_id);
    std::optional<QString> remembered_delivery_date(std::int64_t quote_id) const;

    // The customer's fax number to the clipboard, with a box saying so; nothing without a number.
    void copy_fax_number(std::int64_t quote_id);

    // A receipt's PDF, the same way as the other documents: for printing (with the stamp box where
    // the duty applies) or as the file that is sent (never a stamp). Returns the path, or nothing as
    // generate_pdf does.
    std::optional<QString> generate_receipt_pdf(const Receipt &receipt, ReceiptOutput output,
                                                bool ask_for_path = true,
                                                const std::optional<QString> &mail_recipient = std::nullopt);
    // The receipt's PDF saved, then a mail to the invoice's customer prepared for it.
    void email_receipt(const Receipt &receipt);

public Q_SLOTS:
    void on_quote_pdf_requested(int quote_id);
    void on_quote_pdf_open_requested(int quote_id);
    void on_quote_pdf_fax_requested(int quote_id);
    void on_quote_pdf_email_requested(int quote_id);
    void on_quote_dn_requested(int quote_id);
    void on_quote_dn_open_requested(int quote_id);
    void on_quote_dn_fax_requested(int quote_id);
    void on_quote_dn_email_requested(int quote_id);

private:
    void email(std::int64_t quote_id, const QString &document_type, const QString &delivery_date);
    // Hands a prepared mail to the mail program (or says why it could not be prepared) and tells the
    // user where the attached PDF is.
    void open_prepared_mail(const QString &pdf_path, const QuoteEmail &mail, const QString &mail_error);

    ScreenService &m_screens;
    PromptsPtr m_prompts;
    DocumentOutputHooks m_hooks;
    QHash<std::int64_t, QString> m_delivery_dates;
};

} // namespace orvane
