// Reference files opened read-only in a tab beside the quote panel: a PDF in the engine's own
// viewer, an Excel workbook as a page of sheet tabs whose text can be sent to the panel.
#pragma once

#include <QString>
#include <variant>

class QWidget;

namespace orvane {

inline const QString REFERENCE_FILE_FILTER = QStringLiteral("Excel・PDFファイル (*.xlsx *.xlsm *.pdf)");

// The open dialog for a reference file; an empty text when cancelled.
QString choose_reference_file(QWidget *parent);

// A PDF, by its extension in any letter case.
bool is_pdf_file(const QString &path);

// What a reference file turns into.
struct PdfFile
{
    QString path;
};
struct WorkbookPage
{
    QString html;
    QString tab_text; // the file's name without its folder
};
struct ReferenceFileError
{
    QString title;
    QString text;
};
using ReferenceFile = std::variant<PdfFile, WorkbookPage, ReferenceFileError>;

// Reads a workbook with the stored theme, or says why it could not be read (the warning's
// title and text). A PDF is not read here: the engine's viewer shows it.
ReferenceFile load_reference_file(const QString &path);

} // namespace orvane
