#include "purchases/csv_export_dialog.h"

#include "export/csv_exporter.h"
#include "widgets/widgets.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orvane {

namespace {

constexpr int MIN_WIDTH = 380;
constexpr int CUSTOM_INDENT = 24;
const QString DATE_FORMAT = QStringLiteral("yyyy-MM-dd");

} // namespace

CsvExportFormatDialog::CsvExportFormatDialog(QWidget *parent, const QDate &today)
    : QDialog(parent)
    , m_today(today.isValid() ? today : QDate::currentDate())
{
    setWindowTitle(QStringLiteral("CSV出力設定"));
    setModal(true);
    setMinimumWidth(MIN_WIDTH);

    auto *layout = new QVBoxLayout(this);

    auto *format_box = new QGroupBox(QStringLiteral("出力形式"), this);
    auto *format_layout = new QVBoxLayout(format_box);
    m_formats = new QButtonGroup(this);
    const std::pair<QString, QString> formats[] = {
        {EXPORT_FORMAT_YAYOI, QStringLiteral("弥生会計オンライン形式")},
        {EXPORT_FORMAT_FREEE, QStringLiteral("freee会計 取引インポート形式")},
        {EXPORT_FORMAT_MFCLOUD, QStringLiteral("マネーフォワード クラウド会計 仕訳形式")},
        {EXPORT_FORMAT_SIMPLE, QStringLiteral("シンプルCSV（汎用）")},
    };
    for (const auto &[key, label] : formats) {
        auto *button = new QRadioButton(label, format_box);
        m_formats->addButton(button);
        m_format_buttons.insert(key, button);
        format_layout->addWidget(button);
    }
    m_format_buttons.value(EXPORT_FORMAT_YAYOI)->setChecked(true);
    layout->addWidget(format_box);

    auto *period_box = new QGroupBox(QStringLiteral("出力期間"), this);
    auto *period_layout = new QVBoxLayout(period_box);
    m_periods = new QButtonGroup(this);
    const std::pair<Period, QString> periods[] = {
        {AllTime, QStringLiteral("全期間")},
        {ThisYear, QStringLiteral("今年度（%1年）").arg(m_today.year())},
        {LastYear, QStringLiteral("前年度（%1年）").arg(m_today.year() - 1)},
        {Custom, QStringLiteral("カスタム期間")},
    };
    for (const auto &[period, label] : periods) {
        auto *button = new QRadioButton(label, period_box);
        m_periods->addButton(button, period);
        m_period_buttons.insert(period, button);
        period_layout->addWidget(button);
    }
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
    custom_layout->addRow(plain_label(QStringLiteral("From:"), this), m_from);
    custom_layout->addRow(plain_label(QStringLiteral("To:"), this), m_to);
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

std::pair<QString, QString> CsvExportFormatDialog::selected_period() const
{
    const auto text = [](const QDate &date) { return date.toString(DATE_FORMAT); };
    switch (m_periods->checkedId()) {
    case ThisYear:
        return {text(QDate(m_today.year(), 1, 1)), text(QDate(m_today.year(), 12, 31))};
    case LastYear:
        return {text(QDate(m_today.year() - 1, 1, 1)), text(QDate(m_today.year() - 1, 12, 31))};
    case Custom:
        return {text(m_from->date()), text(m_to->date())};
    default:
        return {};
    }
}

} // namespace orvane
