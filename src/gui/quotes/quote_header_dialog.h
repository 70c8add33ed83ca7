// The last check before a quote or invoice is finished: asks for the addressee and the subject
// when either is still empty, and whether a new addressee goes into the customer master.
#pragma once

#include <QDialog>
#include <QSet>
#include <QString>

class QCheckBox;
class QLineEdit;

namespace orvane {

class NoWheelComboBox;

struct QuoteHeaderValues
{
    QString customer_name;
    QString project_name;
    bool register_customer = false;
};

class QuoteHeaderDialog : public QDialog
{
    Q_OBJECT
public:
    explicit QuoteHeaderDialog(const QString &customer_name = {}, const QString &project_name = {},
                               QWidget *parent = nullptr);

    QuoteHeaderValues get_values() const;

    NoWheelComboBox *customer_combo() const { return m_customer_combo; }
    QLineEdit *project_edit() const { return m_project_edit; }
    QCheckBox *register_check() const { return m_register_check; }

private:
    void update_register_check();
    void on_next_clicked();

    NoWheelComboBox *m_customer_combo = nullptr;
    QLineEdit *m_project_edit = nullptr;
    QCheckBox *m_register_check = nullptr;
    QSet<QString> m_existing_names;
};

} // namespace orvane
