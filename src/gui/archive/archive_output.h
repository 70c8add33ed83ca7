// The archive on the way out: every PDF that leaves (saved, mailed, faxed) is kept first, and what
// is sent are the bytes kept. When it cannot be kept the user is told and decides whether to send
// it anyway; a failure never passes as a success.
#pragma once

#include "archive/archive_store.h"
#include "documents/quote_render.h"
#include "widgets/prompts.h"

#include <QByteArray>
#include <optional>

class QWidget;

namespace orvane {

inline const QString ARCHIVE_FAILED_TITLE = QStringLiteral("電子取引の保存に失敗しました");

// The PDF of html to send as event (nothing: only viewed, not archived). Nothing when the archive
// failed and the user chose not to send. Throws what rendering throws.
std::optional<QByteArray> pdf_to_send(Prompts &prompts, QWidget *parent, const QuoteDocument &doc,
                                      const QString &number, const QString &html,
                                      std::optional<ArchiveEvent> event, const QString &recipient = {});
// The same for a document indexed as item (a receipt).
std::optional<QByteArray> pdf_to_send(Prompts &prompts, QWidget *parent, const ArchiveItem &item,
                                      const QString &html, std::optional<ArchiveEvent> event,
                                      const QString &recipient = {});

} // namespace orvane
