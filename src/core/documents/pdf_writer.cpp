// PDF output of the documents.
#include "documents/pdf_writer.h"

#include "db/database.h"
#include "errors.h"
#include "storage/disk_space.h"

#include <QBuffer>
#include <QFont>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace orvane {

namespace {

constexpr int LINE_HEIGHT_PERCENT = 130;

QFont document_font()
{
    QFont font;
    font.setFamilies({QStringLiteral("BIZ UDPGothic"), QStringLiteral("BIZ UDGothic")});
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

QPageLayout pdf_page_layout()
{
    return QPageLayout(
        QPageSize(QPageSize::A4), QPageLayout::Portrait,
        QMarginsF(DOCUMENT_MARGIN_MM, DOCUMENT_MARGIN_MM, DOCUMENT_MARGIN_MM, DOCUMENT_MARGIN_MM),
        QPageLayout::Millimeter);
}

QSizeF pdf_page_size()
{
    return QSizeF(pdf_page_layout().paintRectPixels(PDF_RESOLUTION_DPI).size());
}

void prepare_document(QTextDocument &doc, const QString &html, const QSizeF &page_size)
{
    doc.setDefaultFont(document_font());
    doc.setPageSize(page_size);
    doc.setHtml(html);
    // At the font's own line height the lines of a block touch (date over number, the lines of
    // 備考, the sender lines of a fax cover); a little leading keeps them apart on paper.
    // One edit for all blocks: a document shown in a view lays out again after every edit, and
    // each cell of a table relays the whole table (a 50-line quote took seconds cell by cell).
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (format.lineHeightType() != QTextBlockFormat::SingleHeight)
            continue;
        format.setLineHeight(LINE_HEIGHT_PERCENT, QTextBlockFormat::ProportionalHeight);
        cursor.setPosition(block.position());
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
}

int count_pages(const QString &html, const QSizeF &page_size)
{
    QTextDocument doc;
    prepare_document(doc, html, page_size);
    return doc.pageCount();
}

QString compose_with_cover(const QString &cover_html, const QString &body_html)
{
    return cover_html + QStringLiteral("<div style=\"page-break-before: always;\"></div>") + body_html;
}

QString fax_covered_html(const QString &body_html, FaxCoverInput cover, const Settings &settings)
{
    cover.body_page_count = count_pages(body_html);
    return compose_with_cover(render_fax_cover_html(cover, settings), body_html);
}

QString fax_covered_html(const QString &body_html, FaxCoverInput cover)
{
    return fax_covered_html(body_html, std::move(cover), get_settings());
}

QByteArray render_pdf(const QString &html)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(pdf_page_layout());
        writer.setResolution(PDF_RESOLUTION_DPI);
        writer.setCreator(QStringLiteral("Orvane"));
        QTextDocument doc;
        prepare_document(doc, html, QSizeF(writer.width(), writer.height()));
        doc.print(&writer);
    }
    buffer.close();
    return bytes;
}

void write_pdf(const QString &html, const QString &path)
{
    write_pdf_bytes(render_pdf(html), path);
}

void write_pdf_bytes(const QByteArray &bytes, const QString &path)
{
    save_file_whole(path, bytes, QStringLiteral("PDFファイルを書き込めませんでした: %1").arg(path));
}

} // namespace orvane
