// The names the accounting files use, per service: accounts, sub-accounts, the department, the tax
// category names and the bookkeeping method, each prefilled with the service's default and with a
// reset per service; and the first month of the fiscal year for the period "今期". Names a service
// would refuse are named in the dialog and nothing is saved until they are fixed.
#pragma once

#include "accounting/accounting_mapping.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace orvane {

class AccountingMappingDialog : public QDialog
{
    Q_OBJECT
public:
    // mappings: one per service of accounting_services(); initial_service: the tab shown first.
    AccountingMappingDialog(QWidget *parent, const std::vector<AccountingMapping> &mappings,
                            int fiscal_start_month, const QString &initial_service = {});

    // The names as the fields hold them.
    std::vector<AccountingMapping> mappings() const;
    int fiscal_start_month() const;

    QLineEdit *field(const QString &service, const QString &key) const;
    QComboBox *method_box(const QString &service) const;
    QPushButton *reset_button(const QString &service) const;
    QComboBox *fiscal_month_box() const { return m_fiscal_month; }
    QPushButton *save_button() const { return m_save; }
    QLabel *problems_label() const { return m_problems; }
    QTabWidget *tabs() const { return m_tabs; }

    void accept() override;

private:
    void fill(const QString &service, const AccountingMapping &mapping);
    AccountingMapping mapping_of(const QString &service) const;

    QTabWidget *m_tabs = nullptr;
    QHash<QString, QLineEdit *> m_fields; // service + "/" + key
    QHash<QString, QComboBox *> m_methods;
    QHash<QString, QPushButton *> m_resets;
    QComboBox *m_fiscal_month = nullptr;
    QLabel *m_problems = nullptr;
    QPushButton *m_save = nullptr;
};

// Loads the names, shows the dialog and saves what the user confirmed; true when saved.
bool edit_accounting_settings(QWidget *parent, const QString &initial_service = {});

} // namespace orvane
