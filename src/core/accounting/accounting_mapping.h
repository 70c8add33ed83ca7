// The names the accounting services' own import layouts write, per service: accounts, sub-accounts,
// the department, tax category names and the bookkeeping method (税込 / 税抜), each with the
// service's default name, kept in the data store. The services refuse a row whose name differs by
// one character from the user's own masters, so every name is the user's to change.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

namespace SQLite {
class Database;
}

namespace orvane {

// The services' import layouts, also the format keys of the export.
inline const QString SERVICE_YAYOI = QStringLiteral("yayoi_import");
inline const QString SERVICE_FREEE = QStringLiteral("freee_import");
inline const QString SERVICE_MF = QStringLiteral("mf_import");
const QStringList &accounting_services();
// "弥生会計", "freee会計", "マネーフォワード クラウド会計".
QString accounting_service_name(const QString &service);

// The bookkeeping methods as stored.
inline const QString METHOD_INCLUSIVE = QStringLiteral("税込");
inline const QString METHOD_EXCLUSIVE = QStringLiteral("税抜");

// The keys of the names, in the order the settings show them.
namespace mapping_key {
inline const QString RECEIVABLE = QStringLiteral("account_receivable"); // 売掛金
inline const QString SALES = QStringLiteral("account_sales");           // 売上高
inline const QString PURCHASES = QStringLiteral("account_purchases");   // 仕入高
inline const QString PAYABLE = QStringLiteral("account_payable");       // 買掛金
inline const QString BANK = QStringLiteral("account_bank");             // 普通預金
inline const QString CASH = QStringLiteral("account_cash");             // 現金
inline const QString FEES = QStringLiteral("account_fees");             // 支払手数料
inline const QString DEPARTMENT = QStringLiteral("department");
inline const QString TAX_SALES_STANDARD = QStringLiteral("tax_sales_10");
inline const QString TAX_SALES_REDUCED = QStringLiteral("tax_sales_8");
inline const QString TAX_PURCHASE_STANDARD = QStringLiteral("tax_purchase_10");
inline const QString TAX_PURCHASE_REDUCED = QStringLiteral("tax_purchase_8");
inline const QString TAX_NONE = QStringLiteral("tax_none");
inline const QString METHOD = QStringLiteral("method");
// The sub-account of an account key: the account key with "_sub".
QString sub_account_of(const QString &account_key);
} // namespace mapping_key

struct MappingField
{
    QString key;
    QString label;
};
// Every name of a service's mapping, in display order (sub-accounts follow their account).
const std::vector<MappingField> &mapping_fields();
// The account keys (those that have a sub-account).
const QStringList &mapping_account_keys();

// The names of one service. value() gives the stored name or, when none is stored, the default
// (for tax names the default of the chosen method).
class AccountingMapping
{
public:
    explicit AccountingMapping(QString service = SERVICE_YAYOI, QMap<QString, QString> stored = {});

    const QString &service() const { return m_service; }
    QString value(const QString &key) const;
    // Sets a name; the default (or an empty text) clears it, so it follows the default again.
    void set(const QString &key, const QString &value);
    bool tax_inclusive() const { return value(mapping_key::METHOD) != METHOD_EXCLUSIVE; }
    // The names as they differ from the defaults.
    const QMap<QString, QString> &stored() const { return m_stored; }

    // The default of a name for a service and method.
    static QString default_value(const QString &service, const QString &key, const QString &method);

    // The problems that would make the service refuse the names, as messages for the user; empty
    // when there are none.
    QStringList problems() const;

private:
    QString m_service;
    QMap<QString, QString> m_stored;
};

AccountingMapping load_accounting_mapping(SQLite::Database &db, const QString &service);
AccountingMapping load_accounting_mapping(const QString &service);
// Replaces the stored names of the mapping's service (one transaction).
void save_accounting_mapping(SQLite::Database &db, const AccountingMapping &mapping);
void save_accounting_mapping(const AccountingMapping &mapping);
// Back to every default of the service.
void reset_accounting_mapping(const QString &service);

// The first month of the user's fiscal year (1 to 12; 1 unless set), for the period "今期".
int load_fiscal_year_start_month(SQLite::Database &db);
int load_fiscal_year_start_month();
void save_fiscal_year_start_month(int month);

} // namespace orvane
