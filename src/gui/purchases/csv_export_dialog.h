// The question before every accounting CSV export: the file format and the period of the records.
#pragma once

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QAbstractButton;
class QButtonGroup;
class QPushButton;
class QRadioButton;

namespace orvane {

class NoScrollDateEdit;

class CsvExportFormatDialog : public QDialog
{
    Q_OBJECT
public:
    // The period choices.
    enum Period { AllTime, ThisYear, LastYear, ThisFiscalYear, LastFiscalYear, Custom };

    // Opens the names of the accounting services; the fiscal year's first month afterwards, or
    // nothing when the user cancelled.
    using EditNames = std::function<std::optional<int>(QWidget *parent)>;

    // today decides the years offered and where the custom bounds start; fiscal_start_month the
    // first month of "今期".
    explicit CsvExportFormatDialog(QWidget *parent = nullptr, const QDate &today = QDate::currentDate(),
                                   int fiscal_start_month = 1, EditNames edit_names = {});

    // "yayoi", "freee", "mfcloud", "simple" or a service's import layout.
    QString selected_format() const;
    // The bounds as "YYYY-MM-DD", or two empty texts for the whole period. Custom bounds are taken
    // as they are, also when 開始日 lies after 終了日.
    std::pair<QString, QString> selected_period() const;
    // "2026年4月1日〜2027年3月31日", or "全期間".
    QString selected_period_label() const;

    // The name of a format as the dialog offers it.
    static QString format_label(const QString &format);
    // The period label of two bounds as selected_period() gives them.
    static QString period_label(const QString &date_from, const QString &date_to);

    QRadioButton *format_button(const QString &format) const { return m_format_buttons.value(format); }
    QRadioButton *period_button(Period period) const { return m_period_buttons.value(period); }
    NoScrollDateEdit *from_edit() const { return m_from; }
    NoScrollDateEdit *to_edit() const { return m_to; }
    QPushButton *export_button() const { return m_export; }
    QPushButton *names_button() const { return m_names; }

private:
    void update_custom_fields();
    void update_fiscal_labels();
    std::pair<QDate, QDate> fiscal_year(int years_back) const;

    QDate m_today;
    int m_fiscal_start_month = 1;
    EditNames m_edit_names;
    QButtonGroup *m_formats = nullptr;
    QButtonGroup *m_periods = nullptr;
    QHash<QString, QRadioButton *> m_format_buttons;
    QHash<int, QRadioButton *> m_period_buttons;
    NoScrollDateEdit *m_from = nullptr;
    NoScrollDateEdit *m_to = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_names = nullptr;
};

} // namespace orvane
