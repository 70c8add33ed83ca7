// What the user sees before an accounting file is written: its first rows as the service will read
// them (after the file's encoding), the number of rows, the sums of the amounts, and every cell the
// encoding cannot hold as it is, named with its row and column — never a silent "?".
#pragma once

#include "export/csv_exporter.h"
#include "text/cp932_fit.h"

#include <vector>

namespace orvane {

struct EncodingProblem
{
    int row = 0; // line of the file, from 1
    QString column;
    QString text; // the cell as it is stored
    std::vector<Cp932Change> changes;
};

struct ExportPreview
{
    QStringList columns;
    std::vector<CsvRow> first_rows; // as the file holds them
    int first_row_number = 1;       // file line of first_rows[0]
    int data_rows = 0;
    std::int64_t sales_sum = 0;
    std::int64_t purchase_sum = 0;
    std::int64_t payment_sum = 0;
    std::vector<EncodingProblem> problems; // at most the limit asked for
    int problem_count = 0;                 // every affected cell
};

ExportPreview preview_export(const ExportTable &table, int first_rows = 20, int problem_limit = 1000);

// One line for the user: "3行目「摘要」: 髙 → ?, 〜 → ～".
QString describe_problem(const EncodingProblem &problem);

} // namespace orvane
