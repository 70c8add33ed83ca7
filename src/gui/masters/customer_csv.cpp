#include "masters/customer_csv.h"

#include "db/database.h"
#include "db/masters.h"
#include "db/sql_util.h"
#include "text/contact_numbers.h"
#include "widgets/dialogs.h"
#include "widgets/widgets.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orvane {

const std::vector<CustomerCsvField> CUSTOMER_CSV_FIELDS = {
    {QStringLiteral("name"),
     QStringLiteral("顧客名"),
     true,
     {QStringLiteral("顧客名"), QStringLiteral("会社名"), QStringLiteral("取引先"), QStringLiteral("氏名"),
      QStringLiteral("名前"), QStringLiteral("customer"), QStringLiteral("name")}},
    {QStringLiteral("furigana"),
     QStringLiteral("フリガナ"),
     false,
     {QStringLiteral("フリガナ"), QStringLiteral("ふりがな"), QStringLiteral("よみがな"),
      QStringLiteral("カナ"), QStringLiteral("kana")}},
    {QStringLiteral("default_honorific"),
     QStringLiteral("敬称"),
     false,
     {QStringLiteral("敬称"), QStringLiteral("honorific")}},
    {QStringLiteral("contact_name"),
     QStringLiteral("担当・代表者名"),
     false,
     {QStringLiteral("担当"), QStringLiteral("代表者"), QStringLiteral("contact")}},
    {QStringLiteral("postal_code"),
     QStringLiteral("郵便番号"),
     false,
     {QStringLiteral("郵便番号"), QStringLiteral("〒"), QStringLiteral("zip"), QStringLiteral("postal")}},
    {QStringLiteral("address"),
     QStringLiteral("住所"),
     false,
     {QStringLiteral("住所"), QStringLiteral("address")}},
    {QStringLiteral("phone"),
     QStringLiteral("電話番号"),
     false,
     {QStringLiteral("電話"), QStringLiteral("tel"), QStringLiteral("phone")}},
    {QStringLiteral("fax"),
     QStringLiteral("FAX番号"),
     false,
     {QStringLiteral("FAX"), QStringLiteral("ファックス"), QStringLiteral("fax")}},
    {QStringLiteral("email"),
     QStringLiteral("メールアドレス"),
     false,
     {QStringLiteral("メール"), QStringLiteral("mail")}},
    {QStringLiteral("notes"),
     QStringLiteral("備考"),
     false,
     {QStringLiteral("備考"), QStringLiteral("メモ"), QStringLiteral("note"), QStringLiteral("memo")}},
};

namespace {

const QString NOT_IMPORTED = QStringLiteral("(取り込まない)");
const QString CSV_FILTER = QStringLiteral("CSV Files (*.csv)");
const QString HONORIFIC_DEFAULT = QStringLiteral("御中");
constexpr int SAMPLE_LENGTH = 20;
constexpr int PREVIEW_RECORDS = 5;
constexpr int LABEL_MIN_WIDTH = 140;

// The member of a field key (const or not, as the customer), nullptr for an unknown key.
template <typename C> auto field_slot(C &c, const QString &key) -> decltype(&c.name)
{
    if (key == QLatin1String("name"))
        return &c.name;
    if (key == QLatin1String("furigana"))
        return &c.furigana;
    if (key == QLatin1String("default_honorific"))
        return &c.default_honorific;
    if (key == QLatin1String("contact_name"))
        return &c.contact_name;
    if (key == QLatin1String("postal_code"))
        return &c.postal_code;
    if (key == QLatin1String("address"))
        return &c.address;
    if (key == QLatin1String("phone"))
        return &c.phone;
    if (key == QLatin1String("fax"))
        return &c.fax;
    if (key == QLatin1String("email"))
        return &c.email;
    if (key == QLatin1String("notes"))
        return &c.notes;
    return nullptr;
}

qsizetype longest_row(const CsvTable &rows)
{
    qsizetype longest = 0;
    for (const CsvRow &row : rows)
        longest = std::max(longest, row.size());
    return longest;
}

QString count_line(int with_name)
{
    return QStringLiteral("取り込み対象: %1件（顧客名が空の行は除外されます）").arg(with_name);
}

} // namespace

QString customer_csv_value(const Customer &customer, const QString &key)
{
    const QString *slot = field_slot(customer, key);
    return slot ? *slot : QString();
}

void set_customer_csv_value(Customer &customer, const QString &key, const QString &value)
{
    if (QString *slot = field_slot(customer, key))
        *slot = value;
}

QString customer_export_file_name(const QDate &date)
{
    return QStringLiteral("顧客一覧_") + date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".csv");
}

CsvTable customer_csv_rows(const std::vector<Customer> &customers)
{
    CsvTable rows;
    rows.reserve(customers.size() + 1);
    CsvRow heading;
    for (const CustomerCsvField &f : CUSTOMER_CSV_FIELDS)
        heading.append(f.label);
    rows.push_back(heading);
    for (const Customer &c : customers) {
        CsvRow row;
        for (const CustomerCsvField &f : CUSTOMER_CSV_FIELDS)
            row.append(customer_csv_value(c, f.key));
        rows.push_back(std::move(row));
    }
    return rows;
}

int write_customers_csv(const QString &path)
{
    const std::vector<Customer> customers = list_customers();
    write_csv_file(path, customer_csv_rows(customers), CsvEncoding::Utf8Bom);
    return int(customers.size());
}

CsvTable read_customer_csv(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() && info.size() > CUSTOMER_CSV_MAX_BYTES)
        throw CsvFileError(QStringLiteral("%1: ファイルが大きすぎます（%2 MBまで読み込めます）")
                               .arg(path)
                               .arg(CUSTOMER_CSV_MAX_BYTES / (1024 * 1024)));
    const DecodedText decoded = decode_text_bytes(read_file_bytes(path));
    CsvTable rows;
    CsvReader reader(decoded.text);
    CsvRow row;
    while (reader.next(row)) {
        if (!row.isEmpty())
            rows.push_back(row);
    }
    return rows;
}

bool csv_has_heading(const CsvTable &rows)
{
    if (rows.empty())
        return false;
    const QString first = rows.front().join(QLatin1Char(' '));
    for (const CustomerCsvField &f : CUSTOMER_CSV_FIELDS) {
        for (const QString &keyword : f.keywords) {
            if (first.contains(keyword, Qt::CaseSensitive))
                return true;
        }
    }
    return false;
}

QString csv_column_sample(const CsvTable &rows, int column, bool heading)
{
    QString sample;
    if (heading && !rows.empty() && column < rows.front().size()) {
        sample = rows.front().at(column).trimmed();
    } else {
        for (std::size_t i = heading ? 1 : 0; i < rows.size(); ++i) {
            const CsvRow &row = rows[i];
            if (column < row.size() && !row.at(column).trimmed().isEmpty()) {
                sample = row.at(column).trimmed();
                break;
            }
        }
    }
    if (sample.size() > SAMPLE_LENGTH)
        sample = sample.left(SAMPLE_LENGTH) + QStringLiteral("…");
    return sample;
}

int csv_auto_column(const CsvTable &rows, const CustomerCsvField &field)
{
    if (rows.empty())
        return -1;
    const CsvRow &heading = rows.front();
    for (int i = 0; i < heading.size(); ++i) {
        const QString cell = heading.at(i).trimmed().toLower();
        for (const QString &keyword : field.keywords) {
            if (cell.contains(keyword.toLower()))
                return i;
        }
    }
    return -1;
}

std::vector<Customer> csv_customer_records(const CsvTable &rows, bool heading, const QList<int> &columns)
{
    std::vector<Customer> records;
    const std::size_t first = heading ? 1 : 0;
    if (rows.size() > first)
        records.reserve(rows.size() - first);
    for (std::size_t r = first; r < rows.size(); ++r) {
        const CsvRow &row = rows[r];
        Customer c;
        for (std::size_t i = 0; i < CUSTOMER_CSV_FIELDS.size(); ++i) {
            const int column = i < std::size_t(columns.size()) ? columns.at(qsizetype(i)) : -1;
            const QString value = column >= 0 && column < row.size() ? row.at(column).trimmed() : QString();
            set_customer_csv_value(c, CUSTOMER_CSV_FIELDS[i].key, value);
        }
        // Stored as the customer form stores them, whatever width the other program wrote.
        c.postal_code = normalize_postal_code(c.postal_code);
        c.phone = normalize_phone_number(c.phone);
        c.fax = normalize_phone_number(c.fax);
        records.push_back(std::move(c));
    }
    return records;
}

CustomerImportResult import_customer_records(const std::vector<Customer> &records, bool skip_existing)
{
    return sql::write([&](SQLite::Database &db) {
        CustomerImportResult result;
        QSet<QString> names;
        if (skip_existing) {
            SQLite::Statement st(db, "SELECT name FROM customers");
            while (st.executeStep())
                names.insert(sql::text(st.getColumn(0)));
        }
        std::vector<Customer> to_create;
        for (const Customer &record : records) {
            if (record.name.isEmpty()) {
                ++result.skipped_empty;
                continue;
            }
            if (names.contains(record.name)) {
                ++result.skipped_duplicate;
                continue;
            }
            names.insert(record.name);
            Customer c = record;
            if (c.default_honorific.isEmpty())
                c.default_honorific = HONORIFIC_DEFAULT;
            to_create.push_back(std::move(c));
        }
        result.created = int(create_customers(db, to_create).size());
        return result;
    });
}

// ---- the wizard ----

CustomerImportWizard::CustomerImportWizard(const QString &path, QWidget *parent)
    : CustomerImportWizard(path, read_customer_csv(path), standard_prompts(), parent)
{}

CustomerImportWizard::CustomerImportWizard(const QString &path, CsvTable rows, PromptsPtr prompts,
                                           QWidget *parent)
    : QDialog(parent)
    , m_path(path)
    , m_rows(std::move(rows))
    , m_prompts(prompts ? std::move(prompts) : standard_prompts())
{
    setWindowTitle(QStringLiteral("顧客CSVインポート"));
    setMinimumWidth(640);
    setModal(true);
    auto *column = new QVBoxLayout(this);

    if (m_rows.empty()) {
        column->addWidget(new QLabel(QStringLiteral("このCSVには読み取れる行がありませんでした。"), this));
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        column->addWidget(buttons);
        return;
    }
    m_column_count = int(longest_row(m_rows));

    m_file = new QLabel(QStringLiteral("ファイル: %1（%2行を検出）").arg(path).arg(m_rows.size()), this);
    m_file->setWordWrap(true);
    column->addWidget(m_file);
    m_heading = new QCheckBox(QStringLiteral("1行目は項目名（ヘッダー行）"), this);
    m_heading->setChecked(csv_has_heading(m_rows));
    column->addWidget(m_heading);
    auto *hint = new QLabel(
        QStringLiteral("各項目にどのCSV列を割り当てるか選んでください（列の並び順は問いません）。"), this);
    hint->setWordWrap(true);
    column->addWidget(hint);

    for (const CustomerCsvField &f : CUSTOMER_CSV_FIELDS) {
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(f.required ? f.label + QStringLiteral("（必須）") : f.label, this);
        label->setMinimumWidth(LABEL_MIN_WIDTH);
        row->addWidget(label);
        auto *choice = new NoWheelComboBox(this);
        row->addWidget(choice, 1);
        column->addLayout(row);
        m_choices.append(choice);
        connect(choice, &QComboBox::currentIndexChanged, this, &CustomerImportWizard::refresh_preview);
    }

    column->addWidget(new QLabel(QStringLiteral("プレビュー（先頭5件）"), this));
    m_preview = new QTableWidget(0, int(CUSTOMER_CSV_FIELDS.size()), this);
    QStringList labels;
    for (const CustomerCsvField &f : CUSTOMER_CSV_FIELDS)
        labels.append(f.label);
    m_preview->setHorizontalHeaderLabels(labels);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->verticalHeader()->setVisible(false);
    // Tall enough for every row it previews, with the header and a horizontal scroll bar.
    m_preview->setMinimumHeight(m_preview->horizontalHeader()->sizeHint().height() +
                                int(PREVIEW_RECORDS) * m_preview->verticalHeader()->defaultSectionSize() +
                                m_preview->horizontalScrollBar()->sizeHint().height() +
                                2 * m_preview->frameWidth());
    column->addWidget(m_preview, 1);

    m_skip_duplicates =
        new QCheckBox(QStringLiteral("同じ顧客名が既に登録されている場合はスキップする"), this);
    m_skip_duplicates->setChecked(true);
    column->addWidget(m_skip_duplicates);
    m_count = new QLabel(this);
    column->addWidget(m_count);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_import = new QPushButton(QStringLiteral("インポート実行"), this);
    m_import->setObjectName(QStringLiteral("primaryBtn"));
    m_import->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_import);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_import, &QPushButton::clicked, this, &CustomerImportWizard::run_import);
    connect(m_heading, &QCheckBox::toggled, this, &CustomerImportWizard::rebuild_choices);
    rebuild_choices();
}

NoWheelComboBox *CustomerImportWizard::column_choice(const QString &key) const
{
    for (std::size_t i = 0; i < CUSTOMER_CSV_FIELDS.size() && i < std::size_t(m_choices.size()); ++i) {
        if (CUSTOMER_CSV_FIELDS[i].key == key)
            return m_choices.at(qsizetype(i));
    }
    return nullptr;
}

QList<int> CustomerImportWizard::chosen_columns() const
{
    QList<int> columns;
    for (NoWheelComboBox *choice : m_choices)
        columns.append(choice->currentIndex() - 1);
    return columns;
}

void CustomerImportWizard::rebuild_choices()
{
    const bool heading = m_heading->isChecked();
    QStringList entries{NOT_IMPORTED};
    entries.reserve(m_column_count + 1);
    for (int c = 0; c < m_column_count; ++c) {
        const QString sample = csv_column_sample(m_rows, c, heading);
        entries.append(sample.isEmpty() ? QStringLiteral("列%1").arg(c + 1)
                                        : QStringLiteral("列%1: %2").arg(c + 1).arg(sample));
    }
    for (std::size_t i = 0; i < CUSTOMER_CSV_FIELDS.size(); ++i) {
        NoWheelComboBox *choice = m_choices.at(qsizetype(i));
        const QSignalBlocker blocker(choice);
        choice->clear();
        choice->addItems(entries);
        const int column = heading ? csv_auto_column(m_rows, CUSTOMER_CSV_FIELDS[i]) : -1;
        choice->setCurrentIndex(column + 1);
    }
    refresh_preview();
}

void CustomerImportWizard::refresh_preview()
{
    const bool heading = m_heading->isChecked();
    const QList<int> columns = chosen_columns();
    const std::vector<Customer> records = csv_customer_records(m_rows, heading, columns);

    const int shown = int(std::min<std::size_t>(records.size(), PREVIEW_RECORDS));
    m_preview->setRowCount(shown);
    for (int r = 0; r < shown; ++r) {
        for (std::size_t i = 0; i < CUSTOMER_CSV_FIELDS.size(); ++i)
            m_preview->setItem(r, int(i),
                               new QTableWidgetItem(
                                   customer_csv_value(records[std::size_t(r)], CUSTOMER_CSV_FIELDS[i].key)));
    }

    if (columns.value(0, -1) < 0) {
        m_count->setText(QStringLiteral("「顧客名」に列を割り当ててください。"));
        m_import->setEnabled(false);
        return;
    }
    int with_name = 0;
    for (const Customer &c : records) {
        if (!c.name.isEmpty())
            ++with_name;
    }
    m_count->setText(count_line(with_name));
    m_import->setEnabled(with_name > 0);
}

void CustomerImportWizard::run_import()
{
    if (!m_import || !m_import->isEnabled())
        return;
    const std::vector<Customer> records =
        csv_customer_records(m_rows, m_heading->isChecked(), chosen_columns());
    CustomerImportResult result;
    try {
        result = import_customer_records(records, m_skip_duplicates->isChecked());
    } catch (const std::exception &e) {
        m_prompts->warning(this, QStringLiteral("インポートエラー"), error_message(e));
        return;
    }
    m_imported = result.created;
    QString text = QStringLiteral("%1件を取り込みました。").arg(result.created);
    if (result.skipped_duplicate > 0)
        text += QStringLiteral("\n（重複のためスキップ: %1件）").arg(result.skipped_duplicate);
    if (result.skipped_empty > 0)
        text += QStringLiteral("\n（顧客名が空のためスキップ: %1件）").arg(result.skipped_empty);
    m_prompts->info(parentWidget(), QStringLiteral("インポート完了"), text);
    accept();
}

// ---- the two entries of the list's menu ----

void export_customers_csv(QWidget *parent, PromptsPtr prompts)
{
    if (!prompts)
        prompts = standard_prompts();
    const QString path = prompts->choose_save_path(
        parent, QStringLiteral("CSVとして保存"),
        default_save_path(customer_export_file_name(QDate::currentDate())), CSV_FILTER);
    if (path.isEmpty())
        return;
    // A failure to write is not caught here: it reaches the crash guard with its reason.
    const int count = write_customers_csv(path);
    prompts->info(parent, QStringLiteral("出力完了"),
                  QStringLiteral("CSVを保存しました（%1件）:\n%2").arg(count).arg(path));
}

int run_customer_import_wizard(QWidget *parent, PromptsPtr prompts,
                               std::function<void(CustomerImportWizard &)> run_wizard)
{
    if (!prompts)
        prompts = standard_prompts();
    const QString path =
        prompts->choose_open_path(parent, QStringLiteral("顧客CSVを選択"), QString(), CSV_FILTER);
    if (path.isEmpty())
        return 0;
    CsvTable rows;
    try {
        rows = read_customer_csv(path);
    } catch (const Error &e) {
        prompts->warning(parent, QStringLiteral("読み込みエラー"),
                         QStringLiteral("CSVファイルを読み込めませんでした。\n") + e.message());
        return 0;
    }
    CustomerImportWizard wizard(path, std::move(rows), prompts, parent);
    if (run_wizard)
        run_wizard(wizard);
    else
        wizard.exec();
    return wizard.imported_count();
}

} // namespace orvane
