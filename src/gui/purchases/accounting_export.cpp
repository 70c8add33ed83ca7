#include "purchases/accounting_export.h"

#include "accounting/accounting_mapping_dialog.h"
#include "accounting/export_result_dialog.h"
#include "purchases/csv_export_dialog.h"
#include "widgets/dialogs.h"

namespace orvane {

namespace {

// freee会計 takes transaction files of at most 5 MB.
constexpr qsizetype FREEE_IMPORT_LIMIT = 5 * 1024 * 1024;

} // namespace

AccountingExportPrompts AccountingExportPrompts::standard()
{
    AccountingExportPrompts prompts;
    prompts.choose_format = [](QWidget *parent) -> std::optional<ExportChoice> {
        const auto edit_names = [](QWidget *p) -> std::optional<int> {
            if (!edit_accounting_settings(p))
                return std::nullopt;
            return load_fiscal_year_start_month();
        };
        CsvExportFormatDialog dialog(parent, QDate::currentDate(), load_fiscal_year_start_month(),
                                     edit_names);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const auto [from, to] = dialog.selected_period();
        return ExportChoice{dialog.selected_format(), from, to};
    };
    prompts.confirm_preview = [](QWidget *parent, const ExportPreviewSummary &summary) {
        ExportPreviewDialog dialog(parent, summary);
        return dialog.exec() == QDialog::Accepted;
    };
    prompts.show_written = [](QWidget *parent, int count, const QString &path) {
        ExportResultDialog dialog(parent, count, path);
        dialog.exec();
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
    if (is_service_layout(choice->format)) {
        // The service would refuse the file: say what to fix instead of writing it.
        const QStringList problems = inputs.mapping.problems();
        if (!problems.isEmpty()) {
            m_prompts.prompts->warning(
                parent, QStringLiteral("出力エラー"),
                QStringLiteral("会計ソフト連携の設定（%1）を確認してください。\n%2")
                    .arg(accounting_service_name(choice->format), problems.join(QLatin1Char('\n'))));
            return std::nullopt;
        }
    }
    const ExportTable table = build_export(kind, choice->format, inputs);
    // Encoded once: the preview tells its size, and these bytes are what is written.
    const QByteArray bytes = export_table_bytes(table);
    if (m_prompts.confirm_preview) {
        ExportPreviewSummary summary;
        summary.format_label = CsvExportFormatDialog::format_label(choice->format);
        summary.period_label = CsvExportFormatDialog::period_label(choice->date_from, choice->date_to);
        summary.preview = preview_export(table);
        summary.file_size = bytes.size();
        if (choice->format == SERVICE_FREEE && bytes.size() > FREEE_IMPORT_LIMIT)
            summary.limit_note =
                QStringLiteral("このファイルは5MBを超えるため、freee会計の取引インポートでは取り込めません。"
                               "期間を分けて出力してください。");
        if (!m_prompts.confirm_preview(parent, summary))
            return std::nullopt;
    }

    const QString path = m_prompts.prompts->choose_save_path(
        parent, QStringLiteral("CSVとして保存"),
        default_save_path(export_file_name(kind, choice->format, choice->date_from, choice->date_to)),
        QStringLiteral("CSV Files (*.csv)"));
    if (path.isEmpty())
        return std::nullopt;

    const int count = table.data_rows;
    try {
        write_csv_bytes(path, bytes);
    } catch (const CsvFileError &error) {
        // A folder that vanished, a missing permission, a full disk or a file held open by a
        // spreadsheet: nothing was replaced, and the user learns why.
        m_prompts.prompts->warning(parent, QStringLiteral("出力エラー"),
                                   QStringLiteral("CSVを保存できませんでした。\n%1").arg(error.message()));
        return std::nullopt;
    }
    if (m_prompts.show_written)
        m_prompts.show_written(parent, count, path);
    else
        m_prompts.prompts->info(parent, QStringLiteral("出力完了"),
                                QStringLiteral("CSVを保存しました（%1件）:\n%2").arg(count).arg(path));
    return count;
}

} // namespace orvane
