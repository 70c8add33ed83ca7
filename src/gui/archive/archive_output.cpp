// Keeping a PDF before it leaves.
#include "archive/archive_output.h"

#include "archive/document_archiving.h"
#include "documents/pdf_writer.h"

namespace orvane {

std::optional<QByteArray> pdf_to_send(Prompts &prompts, QWidget *parent, const QuoteDocument &doc,
                                      const QString &number, const QString &html,
                                      std::optional<ArchiveEvent> event, const QString &recipient)
{
    return pdf_to_send(prompts, parent, archive_item_for(doc, number), html, event, recipient);
}

std::optional<QByteArray> pdf_to_send(Prompts &prompts, QWidget *parent, const ArchiveItem &item,
                                      const QString &html, std::optional<ArchiveEvent> event,
                                      const QString &recipient)
{
    QByteArray bytes = render_pdf(html);
    if (!event)
        return bytes;
    try {
        return archive_output(item, bytes, *event, recipient).bytes;
    } catch (const ArchiveError &e) {
        const bool send_anyway = prompts.ask_yes_no(
            parent, ARCHIVE_FAILED_TITLE,
            e.message() +
                QStringLiteral("\n\nこの書類は電子取引として保管されていません。"
                               "このまま送付（保存）しますか？\n"
                               "「はい」を選んだ場合は、空き容量などを直してから同じ書類をもう一度出力し、"
                               "保管してください。"),
            QMessageBox::No);
        if (!send_anyway)
            return std::nullopt;
        return bytes;
    }
}

} // namespace orvane
