#include "accounting/export_preview.h"

namespace orvane {

ExportPreview preview_export(const ExportTable &table, int first_rows, int problem_limit)
{
    ExportPreview preview;
    preview.columns = table.columns;
    preview.data_rows = table.data_rows;
    preview.sales_sum = table.sales_sum;
    preview.purchase_sum = table.purchase_sum;
    preview.payment_sum = table.payment_sum;
    const bool cp932 = table.encoding == CsvEncoding::Cp932;
    const std::size_t shown = std::min<std::size_t>(table.rows.size(), static_cast<std::size_t>(first_rows));
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const CsvRow &row = table.rows[r];
        if (!cp932) {
            if (r < shown)
                preview.first_rows.push_back(row);
            else
                break;
            continue;
        }
        CsvRow read_back;
        if (r < shown)
            read_back.reserve(row.size());
        for (qsizetype c = 0; c < row.size(); ++c) {
            const QString &cell = row.at(c);
            if (cp932_fits(cell)) {
                if (r < shown)
                    read_back << cell;
                continue;
            }
            EncodingProblem problem;
            problem.row = static_cast<int>(r) + 1;
            problem.column = c < table.columns.size() ? table.columns.at(c) : QString::number(c + 1);
            problem.text = cell;
            const QString fitted = cp932_fit(cell, &problem.changes);
            if (r < shown)
                read_back << fitted;
            ++preview.problem_count;
            if (static_cast<int>(preview.problems.size()) < problem_limit)
                preview.problems.push_back(std::move(problem));
        }
        if (r < shown)
            preview.first_rows.push_back(std::move(read_back));
    }
    return preview;
}

QString describe_problem(const EncodingProblem &problem)
{
    QStringList changes;
    for (const Cp932Change &change : problem.changes) {
        const QString text = QStringLiteral("%1 → %2").arg(change.from, change.to);
        if (!changes.contains(text))
            changes << text;
    }
    return QStringLiteral("%1行目「%2」: %3（%4）")
        .arg(problem.row)
        .arg(problem.column, changes.join(QStringLiteral("、")), problem.text);
}

} // namespace orvane
