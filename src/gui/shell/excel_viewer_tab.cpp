#include "shell/excel_viewer_tab.h"

#include "widgets/dialogs.h"
#include "db/masters.h"
#include "screens/excel_viewer.h"
#include "screens/web_theme.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <exception>

namespace orvane {

QString choose_reference_file(QWidget *parent)
{
    const QString chosen = QFileDialog::getOpenFileName(parent, QStringLiteral("ファイルを開く"),
                                                        dialog_start_dir(), REFERENCE_FILE_FILTER);
    remember_dialog_choice(chosen);
    return chosen;
}

bool is_pdf_file(const QString &path)
{
    return QFileInfo(path).suffix().toLower() == QLatin1String("pdf");
}

ReferenceFile load_reference_file(const QString &path)
{
    if (is_pdf_file(path))
        return PdfFile{path};
    QString reason;
    try {
        const ThemeChoice theme = resolve_theme_settings({}, {}, [] { return get_settings(); });
        return WorkbookPage{render_excel_html(path, theme), QFileInfo(path).fileName()};
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    }
    return ReferenceFileError{
        QStringLiteral("読み込みエラー"),
        QStringLiteral("ファイルを読み込めませんでした:\n%1\n\n%2\n\n"
                       "※古い形式（.xls）には対応していません。.xlsx/.xlsm/.pdfのみ読み込めます。")
            .arg(QDir::toNativeSeparators(path), reason)};
}

} // namespace orvane
