#include "purchases/accounting_export.h"

#include "purchases/csv_export_dialog.h"
#include "widgets/dialogs.h"

namespace orvane {

AccountingExportPrompts AccountingExportPrompts::standard()
{
    AccountingExportPrompts prompts;
    prompts.choose_format = [](QWidget *parent) -> std::optional<ExportChoice> {
        CsvExportFormatDialog dialog(parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const auto [from, to] = dialog.selected_period();
        return ExportChoice{dialog.selected_format(), from, to};
    };
    return prompts;
}

AccountingExport::AccountingExport(QWidget *dialog_parent, AccountingExportPrompts prompts, QObject *parent)
    : QObject(parent)
    , m_dialog_parent(dialog_parent)
    , m_prompts(std::move(prompts))
{
    if (!m_prompts.prompts)
        m_prompts.prompts = standard_prompts();
}

std::optional<int> AccountingExport::run(ExportKind kind)
{
    QWidget *parent = m_dialog_parent.data();
    const std::optional<ExportChoice> choice = m_prompts.choose_format(parent);
    if (!choice)
        return std::nullopt;

    // Read before the file is chosen, as the records stand when the user asked.
    const ExportInputs inputs = read_export_inputs(kind, choice->format, choice->date_from, choice->date_to);

    const QString path = m_prompts.prompts->choose_save_path(
        parent, QStringLiteral("CSVとして保存"), default_save_path(export_file_name(kind, choice->format)),
        QStringLiteral("CSV Files (*.csv)"));
    if (path.isEmpty())
        return std::nullopt;

    int count = 0;
    try {
        count = write_export(kind, choice->format, path, inputs);
    } catch (const CsvFileError &error) {
        // A folder that vanished, a missing permission, a full disk or a file held open by a
        // spreadsheet: nothing was replaced, and the user learns why.
        m_prompts.prompts->warning(parent, QStringLiteral("出力エラー"),
                                   QStringLiteral("CSVを保存できませんでした。\n%1").arg(error.message()));
        return std::nullopt;
    }
    m_prompts.prompts->info(parent, QStringLiteral("出力完了"),
                            QStringLiteral("CSVを保存しました（%1件）:\n%2").arg(count).arg(path));
    return count;
}

} // namespace orvane
