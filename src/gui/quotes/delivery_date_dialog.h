// The question asked before every delivery note: the date the goods were delivered, printed as
// the note's date and its "納品日".
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>

namespace orvane {

class NoScrollDateEdit;

class DeliveryDateDialog : public QDialog
{
    Q_OBJECT
public:
    // default_date is proposed (today when it is not a valid date); see default_delivery_date.
    explicit DeliveryDateDialog(QWidget *parent = nullptr, const QDate &default_date = {});

    // The chosen date as "YYYY-MM-DD".
    QString selected_date() const;

    NoScrollDateEdit *date_edit() const { return m_date_edit; }

private:
    NoScrollDateEdit *m_date_edit = nullptr;
};

} // namespace orvane
