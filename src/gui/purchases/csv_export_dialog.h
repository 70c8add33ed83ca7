// The question before every accounting CSV export: the file format and the period of the records.
#pragma once

#include <QDate>
#include <QDialog>
#include <QHash>
#include <QString>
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
    enum Period { AllTime, ThisYear, LastYear, Custom };

    // today decides the years offered and where the custom bounds start.
    explicit CsvExportFormatDialog(QWidget *parent = nullptr, const QDate &today = QDate::currentDate());

    // "yayoi", "freee", "mfcloud" or "simple".
    QString selected_format() const;
    // The bounds as "YYYY-MM-DD", or two empty texts for the whole period. Custom bounds are taken
    // as they are, also when From lies after To.
    std::pair<QString, QString> selected_period() const;

    QRadioButton *format_button(const QString &format) const { return m_format_buttons.value(format); }
    QRadioButton *period_button(Period period) const { return m_period_buttons.value(period); }
    NoScrollDateEdit *from_edit() const { return m_from; }
    NoScrollDateEdit *to_edit() const { return m_to; }
    QPushButton *export_button() const { return m_export; }

private:
    void update_custom_fields();

    QDate m_today;
    QButtonGroup *m_formats = nullptr;
    QButtonGroup *m_periods = nullptr;
    QHash<QString, QRadioButton *> m_format_buttons;
    QHash<int, QRadioButton *> m_period_buttons;
    NoScrollDateEdit *m_from = nullptr;
    NoScrollDateEdit *m_to = nullptr;
    QPushButton *m_export = nullptr;
};

} // namespace orvane
