#include "accounting/export_preview_dialog.h"
#include "widgets/widgets.h"

#include "money/money.h"

#include <QHeaderView>
#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orvane {

ExportPreviewDialog::ExportPreviewDialog(QWidget *parent, const ExportPreviewSummary &summary)
    : QDialog(parent)
{
    const ExportPreview &p = summary.preview;
    setWindowTitle(QStringLiteral("出力内容の確認"));
    setModal(true);
    resize(900, 560);
    auto *layout = new QVBoxLayout(this);

    m_summary = new QLabel(this);
    m_summary->setTextFormat(Qt::PlainText);
    QString text = QStringLiteral("形式: %1\n期間: %2\n行数: %3行\n金額の合計: 売上 %4円 / 仕入 %5円")
                       .arg(summary.format_label, summary.period_label)
                       .arg(p.data_rows)
                       .arg(format_yen(static_cast<double>(p.sales_sum)),
                            format_yen(static_cast<double>(p.purchase_sum)));
    if (p.payment_sum != 0)
        text += QStringLiteral(" / 入金 %1円").arg(format_yen(static_cast<double>(p.payment_sum)));
    if (summary.file_size > 0)
        text += QStringLiteral("\nファイルの大きさ: %1 KB")
                    .arg(format_yen(std::ceil(summary.file_size / 1024.0)));
    m_summary->setText(text);
    layout->addWidget(m_summary);
    if (!summary.limit_note.isEmpty()) {
        auto *limit = new QLabel(summary.limit_note, this);
        limit->setObjectName(QStringLiteral("limitNote"));
        limit->setWordWrap(true);
        limit->setStyleSheet(QStringLiteral("color: #d9534f;"));
        layout->addWidget(limit);
    }

    auto *rows_heading = new QLabel(
        QStringLiteral("先頭の%1行（会計ソフトが読む内容）").arg(static_cast<int>(p.first_rows.size())),
        this);
    layout->addWidget(rows_heading);
    int columns = static_cast<int>(p.columns.size());
    for (const CsvRow &row : p.first_rows)
        columns = std::max(columns, static_cast<int>(row.size()));
    m_rows = new QTableWidget(static_cast<int>(p.first_rows.size()), columns, this);
    m_rows->setHorizontalHeaderLabels(p.columns);
    QStringList row_labels;
    for (std::size_t r = 0; r < p.first_rows.size(); ++r)
        row_labels << QString::number(p.first_row_number + static_cast<int>(r));
    m_rows->setVerticalHeaderLabels(row_labels);
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (std::size_t r = 0; r < p.first_rows.size(); ++r)
        for (qsizetype c = 0; c < p.first_rows[r].size(); ++c)
            m_rows->setItem(static_cast<int>(r), static_cast<int>(c),
                            new QTableWidgetItem(p.first_rows[r].at(c)));
    m_rows->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(m_rows, 2);

    m_problems_heading = plain_label(this);
    m_problems_heading->setWordWrap(true);
    m_problems = new QListWidget(this);
    if (p.problem_count == 0) {
        m_problems_heading->setText(QStringLiteral("この形式の文字コードで書けない文字はありません。"));
        m_problems->hide();
    } else {
        QString heading = QStringLiteral("Shift_JIS（CP932）で書けない文字を含むセル: %1件。"
                                         "似た文字に置き換えるか「?」として書き出します。")
                              .arg(p.problem_count);
        if (p.problem_count > static_cast<int>(p.problems.size()))
            heading += QStringLiteral("（先頭の%1件を表示）").arg(static_cast<int>(p.problems.size()));
        m_problems_heading->setText(heading);
        m_problems_heading->setStyleSheet(QStringLiteral("color: #d9534f;"));
        for (const EncodingProblem &problem : p.problems)
            m_problems->addItem(describe_problem(problem));
    }
    layout->addWidget(m_problems_heading);
    layout->addWidget(m_problems, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_continue = new QPushButton(QStringLiteral("保存先を選んで出力"), this);
    m_continue->setObjectName(QStringLiteral("primaryBtn"));
    m_continue->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_continue);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_continue, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace orvane
