// The customer list's CSV files: the export of every customer, and the import wizard in which the
// user assigns a CSV column to each customer field, with a proposal read from the heading row.
#pragma once

#include "db/records.h"
#include "widgets/prompts.h"
#include "text/csv.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace orvane {

class NoWheelComboBox;

struct CustomerCsvField
{
    QString key;
    QString label; // also the export's heading
    bool required = false;
    QStringList keywords; // of the automatic assignment, compared in lower case
};

// The ten fields in the export's column order.
extern const std::vector<CustomerCsvField> CUSTOMER_CSV_FIELDS;

// A customer's value of a field key, and setting it.
QString customer_csv_value(const Customer &customer, const QString &key);
void set_customer_csv_value(Customer &customer, const QString &key, const QString &value);

// "顧客一覧_" + YYYYMMDD + ".csv".
QString customer_export_file_name(const QDate &date);
// The heading row of the labels, then one row per customer.
CsvTable customer_csv_rows(const std::vector<Customer> &customers);
// Writes every customer as UTF-8 with byte-order mark and CR LF; the number written. A failure
// to write throws CsvFileError and leaves an existing file as it was.
int write_customers_csv(const QString &path);

// Files larger than this are refused before they are read: a customer list is far smaller.
inline constexpr qint64 CUSTOMER_CSV_MAX_BYTES = 32LL * 1024 * 1024;

// The rows of a file for import: UTF-8 (byte-order mark skipped), else code page 932, else UTF-8
// with replacement characters; rows without any field dropped. CsvFileError with the reason when
// the file cannot be opened or read, or is too large.
CsvTable read_customer_csv(const QString &path);

// Whether the first row looks like headings: any keyword of any field, with exact letter case,
// in the first row's fields joined by spaces.
bool csv_has_heading(const CsvTable &rows);
// The sample shown beside a column number: the heading (with a heading row), else the first
// non-empty value among the data rows; trimmed, cut to 20 characters and "…".
QString csv_column_sample(const CsvTable &rows, int column, bool heading);
// The heading cell first from the left holding one of the field's keywords, or -1.
int csv_auto_column(const CsvTable &rows, const CustomerCsvField &field);

// The data rows as customers: each field the trimmed value of its column (columns[i] for field i
// of CUSTOMER_CSV_FIELDS, -1 for none), empty for a short row. The honorific stays as read.
std::vector<Customer> csv_customer_records(const CsvTable &rows, bool heading, const QList<int> &columns);

struct CustomerImportResult
{
    int created = 0;
    int skipped_duplicate = 0;
    int skipped_empty = 0;
};

// Creates the records in file order in one transaction. A record without a name is skipped; so is
// a name already created from this file, or, with skip_existing, a name of a stored customer.
// An empty honorific becomes "御中".
CustomerImportResult import_customer_records(const std::vector<Customer> &records, bool skip_existing);

// The modal wizard for one file's rows; imported_count() after it closed.
class CustomerImportWizard : public QDialog
{
    Q_OBJECT
public:
    // Reads the file itself; CsvFileError when it cannot.
    explicit CustomerImportWizard(const QString &path, QWidget *parent = nullptr);
    CustomerImportWizard(const QString &path, CsvTable rows, PromptsPtr prompts, QWidget *parent = nullptr);

    int imported_count() const { return m_imported; }

    // Runs the import of the current choices (the import button).
    void run_import();

    QCheckBox *heading_box() const { return m_heading; }
    QCheckBox *duplicate_box() const { return m_skip_duplicates; }
    // The column choice of a field key, nullptr without rows or for an unknown key.
    NoWheelComboBox *column_choice(const QString &key) const;
    QTableWidget *preview_table() const { return m_preview; }
    QLabel *count_label() const { return m_count; }
    QLabel *file_label() const { return m_file; }
    QPushButton *import_button() const { return m_import; }
    // The chosen columns in field order, -1 for "(取り込まない)".
    QList<int> chosen_columns() const;

private:
    void rebuild_choices();
    void refresh_preview();

    QString m_path;
    CsvTable m_rows;
    PromptsPtr m_prompts;
    int m_imported = 0;
    int m_column_count = 0;
    QCheckBox *m_heading = nullptr;
    QCheckBox *m_skip_duplicates = nullptr;
    QList<NoWheelComboBox *> m_choices;
    QTableWidget *m_preview = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_file = nullptr;
    QPushButton *m_import = nullptr;
};

// Asks for a file (title "CSVとして保存", proposed 顧客一覧_YYYYMMDD.csv) and writes every customer;
// a message with the count.
void export_customers_csv(QWidget *parent, PromptsPtr prompts = standard_prompts());
// Asks for a file (title "顧客CSVを選択"), reads it and runs the wizard; the number created.
// run_wizard shows the wizard (exec() by default) and is replaceable for tests.
int run_customer_import_wizard(QWidget *parent, PromptsPtr prompts = standard_prompts(),
                               std::function<void(CustomerImportWizard &)> run_wizard = {});

} // namespace orvane
