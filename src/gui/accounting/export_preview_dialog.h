// The last look before an accounting file is written: the file's first rows as the service will
// read them, how many rows it holds, the sums of the amounts, and every cell the file's encoding
// cannot hold as it is, with its row. The user goes on to choose the file or goes back.
#pragma once

#include "accounting/export_preview.h"

#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace orvane {

struct ExportPreviewSummary
{
    QString format_label; // as the format dialog names it
    QString period_label; // "2026年1月1日〜2026年12月31日" or "全期間"
    ExportPreview preview;
    qint64 file_size = 0; // bytes
    QString limit_note;   // the service's limit the file goes beyond, or empty
};

class ExportPreviewDialog : public QDialog
{
    Q_OBJECT
public:
    ExportPreviewDialog(QWidget *parent, const ExportPreviewSummary &summary);

    QLabel *summary_label() const { return m_summary; }
    QTableWidget *rows_table() const { return m_rows; }
    QListWidget *problems_list() const { return m_problems; }
    QLabel *problems_heading() const { return m_problems_heading; }
    QPushButton *continue_button() const { return m_continue; }

private:
    QLabel *m_summary = nullptr;
    QTableWidget *m_rows = nullptr;
    QLabel *m_problems_heading = nullptr;
    QListWidget *m_problems = nullptr;
    QPushButton *m_continue = nullptr;
};

} // namespace orvane
