// The three accounting CSV exports as the user runs them: sales (button "CSVエクスポート" of the
// sales screen), stock candidates (the same button of the inventory screen) and both together
// (toolbar entry "会計CSV一括出力"). Each asks for format and period, shows what the file will hold
// (its first rows, row count, sums and the cells its encoding cannot hold), asks for the file,
// writes it and says where it went, or why it could not be written.
#pragma once

#include "accounting/export_preview_dialog.h"
#include "export/export_job.h"
#include "widgets/prompts.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace orvane {

// What the format dialog answered.
struct ExportChoice
{
    QString format;
    QString date_from;
    QString date_to;
};

// The dialogs and boxes, replaceable for tests.
struct AccountingExportPrompts
{
    // The boxes and the save dialog "CSVとして保存".
    PromptsPtr prompts = standard_prompts();
    // CsvExportFormatDialog; nothing when cancelled.
    std::function<std::optional<ExportChoice>(QWidget *parent)> choose_format;
    // ExportPreviewDialog; false when the user went back.
    std::function<bool(QWidget *parent, const ExportPreviewSummary &summary)> confirm_preview;
    // ExportResultDialog: the count and the place of the written file, with a button to its folder.
    std::function<void(QWidget *parent, int count, const QString &path)> show_written;

    static AccountingExportPrompts standard();
};

class AccountingExport : public QObject
{
    Q_OBJECT
public:
    // dialog_parent: the window every dialog and box belongs to.
    explicit AccountingExport(QWidget *dialog_parent,
                              AccountingExportPrompts prompts = AccountingExportPrompts::standard(),
                              QObject *parent = nullptr);

    // Runs one export; the number of rows written, or nothing when cancelled or not written
    // (the user has then been told why).
    std::optional<int> run(ExportKind kind);

public Q_SLOTS:
    void on_sales_export_csv_requested() { run(ExportKind::Sales); }
    void on_inventory_export_csv_requested() { run(ExportKind::StockCandidates); }
    void on_accounting_export_requested() { run(ExportKind::Combined); }

private:
    QPointer<QWidget> m_dialog_parent;
    AccountingExportPrompts m_prompts;
};

} // namespace orvane
