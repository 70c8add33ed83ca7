#include "purchases/csv_export_dialog.h"

#include "accounting/accounting_mapping.h"
#include "export/csv_exporter.h"
#include "widgets/widgets.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orvane {

namespace {

constexpr int MIN_WIDTH = 380;
constexpr int CUSTOM_INDENT = 24;
const QString DATE_FORMAT = QStringLiteral("yyyy-MM-dd");

const std::pair<QString, QString> FORMATS[] = {
    {EXPORT_FORMAT_YAYOI, QStringLiteral("弥生会計オンライン形式")},
    {EXPORT_FORMAT_FREEE, QStringLiteral("freee会計 取引インポート形式")},
    {EXPORT_FORMAT_MFCLOUD, QStringLiteral("マネーフォワード クラウド会計 仕訳形式")},
    {EXPORT_FORMAT_SIMPLE, QStringLiteral("シンプルCSV（汎用）")},
    {SERVICE_YAYOI, QStringLiteral("弥生会計 弥生インポート形式（仕訳の取込用）")},
    {SERVICE_FREEE, QStringLiteral("freee会計 取引インポート（公式の列順）")},
    {SERVICE_MF, QStringLiteral("マネーフォワード クラウド会計 仕訳帳インポート（公式の列順）")},
};

// "2026年4月〜2027年3月", or "2026年1月〜12月" within one year.
QString months_label(const QDate &from, const QDate &to)
{
    if (from.year() == to.year())
        return QStringLiteral("%1年%2月〜%3月").arg(from.year()).arg(from.month()).arg(to.month());
    return QStringLiteral("%1年%2月〜%3年%4月")
        .arg(from.year())
        .arg(from.month())
        .arg(to.year())
        .arg(to.month());
}

QString day_label(const QDate &date)
{
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
}

} // namespace

CsvExportFormatDialog::CsvExportFormatDialog(QWidget *parent, const QDate &today, int fiscal_start_month,
                                             EditNames edit_names)
    : QDialog(parent)
    , m_today(today.isValid() ? today : QDate::currentDate())
    , m_fiscal_start_month(std::clamp(fiscal_start_month, 1, 12))
    , m_edit_names(std::move(edit_names))
{
    setWindowTitle(QStringLiteral("CSV出力設定"));
    setModal(true);
    setMinimumWidth(MIN_WIDTH);

    auto *layout = new QVBoxLayout(this);

    auto *format_box = new QGroupBox(QStringLiteral("出力形式"), this);
    auto *format_layout = new QVBoxLayout(format_box);
    m_formats = new QButtonGroup(this);
    for (const auto &[key, label] : FORMATS) {
        if (key == SERVICE_YAYOI) {
            auto *official = new QLabel(
                QStringLiteral("各会計ソフトの公式インポート形式（そのまま取り込めます）:"), format_box);
            format_layout->addWidget(official);
        }
        auto *button = new QRadioButton(label, format_box);
        m_formats->addButton(button);
        m_format_buttons.insert(key, button);
        format_layout->addWidget(button);
    }
    m_format_buttons.value(EXPORT_FORMAT_YAYOI)->setChecked(true);
    m_names = new QPushButton(QStringLiteral("勘定科目・税区分の名称を設定…"), format_box);
    format_layout->addWidget(m_names, 0, Qt::AlignLeft);
    connect(m_names, &QPushButton::clicked, this, [this] {
        if (!m_edit_names)
            return;
        if (const std::optional<int> month = m_edit_names(this)) {
            m_fiscal_start_month = std::clamp(*month, 1, 12);
            update_fiscal_labels();
        }
    });
    layout->addWidget(format_box);

    auto *period_box = new QGroupBox(QStringLiteral("出力期間"), this);
    auto *period_layout = new QVBoxLayout(period_box);
    m_periods = new QButtonGroup(this);
    const Period periods[] = {AllTime, ThisYear, LastYear, ThisFiscalYear, LastFiscalYear, Custom};
    for (const Period period : periods) {
        auto *button = new QRadioButton(period_box);
        m_periods->addButton(button, period);
        m_period_buttons.insert(period, button);
        period_layout->addWidget(button);
    }
    m_period_buttons.value(AllTime)->setText(QStringLiteral("全期間"));
    m_period_buttons.value(ThisYear)->setText(
        QStringLiteral("今年（%1）")
            .arg(months_label(QDate(m_today.year(), 1, 1), QDate(m_today.year(), 12, 31))));
    m_period_buttons.value(LastYear)->setText(
        QStringLiteral("昨年（%1）")
            .arg(months_label(QDate(m_today.year() - 1, 1, 1), QDate(m_today.year() - 1, 12, 31))));
    m_period_buttons.value(Custom)->setText(QStringLiteral("期間を指定"));
    update_fiscal_labels();
    m_period_buttons.value(AllTime)->setChecked(true);

    auto *custom = new QWidget(period_box);
    auto *custom_layout = new QFormLayout(custom);
    custom_layout->setContentsMargins(CUSTOM_INDENT, 0, 0, 0);
    const auto make_date = [&](const QDate &date) {
        auto *edit = new NoScrollDateEdit(custom);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(DATE_FORMAT);
        edit->setDate(date);
        return edit;
    };
    m_from = make_date(QDate(m_today.year(), 1, 1));
    m_to = make_date(m_today);
    custom_layout->addRow(plain_label(QStringLiteral("開始日"), this), m_from);
    custom_layout->addRow(plain_label(QStringLiteral("終了日"), this), m_to);
    period_layout->addWidget(custom);
    layout->addWidget(period_box);
    connect(m_periods, &QButtonGroup::idToggled, this, [this](int, bool) { update_custom_fields(); });
    update_custom_fields();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_export = new QPushButton(QStringLiteral("出力"), this);
    m_export->setObjectName(QStringLiteral("primaryBtn"));
    m_export->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(m_export);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_export, &QPushButton::clicked, this, &QDialog::accept);
}

std::pair<QDate, QDate> CsvExportFormatDialog::fiscal_year(int years_back) const
{
    // The fiscal year that holds today begins in this year's start month once it has come.
    const int start_year = m_today.month() >= m_fiscal_start_month ? m_today.year() : m_today.year() - 1;
    const QDate from(start_year - years_back, m_fiscal_start_month, 1);
    return {from, from.addYears(1).addDays(-1)};
}

void CsvExportFormatDialog::update_fiscal_labels()
{
    const auto [this_from, this_to] = fiscal_year(0);
    const auto [last_from, last_to] = fiscal_year(1);
    m_period_buttons.value(ThisFiscalYear)
        ->setText(QStringLiteral("今期（%1）").arg(months_label(this_from, this_to)));
    m_period_buttons.value(LastFiscalYear)
        ->setText(QStringLiteral("前期（%1）").arg(months_label(last_from, last_to)));
}

void CsvExportFormatDialog::update_custom_fields()
{
    const bool custom = m_periods->checkedId() == Custom;
    m_from->setEnabled(custom);
    m_to->setEnabled(custom);
}

QString CsvExportFormatDialog::selected_format() const
{
    for (auto it = m_format_buttons.cbegin(); it != m_format_buttons.cend(); ++it)
        if (it.value()->isChecked())
            return it.key();
    return EXPORT_FORMAT_YAYOI;
}

QString CsvExportFormatDialog::format_label(const QString &format)
{
    for (const auto &[key, label] : FORMATS)
        if (key == format)
            return label;
    return format;
}

std::pair<QString, QString> CsvExportFormatDialog::selected_period() const
{
    const auto text = [](const QDate &date) { return date.toString(DATE_FORMAT); };
    switch (m_periods->checkedId()) {
    case ThisYear:
        return {text(QDate(m_today.year(), 1, 1)), text(QDate(m_today.year(), 12, 31))};
    case LastYear:
        return {text(QDate(m_today.year() - 1, 1, 1)), text(QDate(m_today.year() - 1, 12, 31))};
    case ThisFiscalYear:
    case LastFiscalYear: {
        const auto [from, to] = fiscal_year(m_periods->checkedId() == ThisFiscalYear ? 0 : 1);
        return {text(from), text(to)};
    }
    case Custom:
        return {text(m_from->date()), text(m_to->date())};
    default:
        return {};
    }
}

QString CsvExportFormatDialog::period_label(const QString &date_from, const QString &date_to)
{
    if (date_from.isEmpty() && date_to.isEmpty())
        return QStringLiteral("全期間");
    const auto label = [](const QString &iso) {
        const QDate date = QDate::fromString(iso, Qt::ISODate);
        return date.isValid() ? day_label(date) : iso;
    };
    return QStringLiteral("%1〜%2").arg(label(date_from), label(date_to));
}

QString CsvExportFormatDialog::selected_period_label() const
{
    const auto [from, to] = selected_period();
    return period_label(from, to);
}

} // namespace orvane
