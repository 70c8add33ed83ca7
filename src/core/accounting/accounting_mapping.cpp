#include "accounting/accounting_mapping.h"

#include "db/database.h"
#include "errors.h"

#include <QRegularExpression>

namespace orvane {

namespace {

const QString COMMON = QStringLiteral("common");
const QString FISCAL_START = QStringLiteral("fiscal_year_start_month");

// The online edition of 弥生会計 cuts account names after 12 characters and sub-accounts after 15.
constexpr qsizetype YAYOI_ACCOUNT_LIMIT = 12;
constexpr qsizetype YAYOI_SUB_ACCOUNT_LIMIT = 15;

struct TaxDefaults
{
    QString inclusive;
    QString exclusive;
};

// Tax category names as each service ships them; 弥生 joins the category and the calculation
// kind (込 in tax-inclusive books, 内 for tax inside an amount in tax-exclusive books).
TaxDefaults tax_default(const QString &service, const QString &key)
{
    using namespace mapping_key;
    if (service == SERVICE_YAYOI) {
        if (key == TAX_SALES_STANDARD)
            return {QStringLiteral("課税売上込10%"), QStringLiteral("課税売上内10%")};
        if (key == TAX_SALES_REDUCED)
            return {QStringLiteral("課税売上込軽減8%"), QStringLiteral("課税売上内軽減8%")};
        if (key == TAX_PURCHASE_STANDARD)
            return {QStringLiteral("課対仕入込10%"), QStringLiteral("課対仕入内10%")};
        if (key == TAX_PURCHASE_REDUCED)
            return {QStringLiteral("課対仕入込軽減8%"), QStringLiteral("課対仕入内軽減8%")};
    } else if (service == SERVICE_FREEE) {
        if (key == TAX_SALES_STANDARD)
            return {QStringLiteral("課税売上10%"), QStringLiteral("課税売上10%")};
        if (key == TAX_SALES_REDUCED)
            return {QStringLiteral("課税売上8%（軽）"), QStringLiteral("課税売上8%（軽）")};
        if (key == TAX_PURCHASE_STANDARD)
            return {QStringLiteral("課対仕入10%"), QStringLiteral("課対仕入10%")};
        if (key == TAX_PURCHASE_REDUCED)
            return {QStringLiteral("課対仕入8%（軽）"), QStringLiteral("課対仕入8%（軽）")};
    } else {
        if (key == TAX_SALES_STANDARD)
            return {QStringLiteral("課税売上 10%"), QStringLiteral("課税売上 10%")};
        if (key == TAX_SALES_REDUCED)
            return {QStringLiteral("課税売上 (軽)8%"), QStringLiteral("課税売上 (軽)8%")};
        if (key == TAX_PURCHASE_STANDARD)
            return {QStringLiteral("課税仕入 10%"), QStringLiteral("課税仕入 10%")};
        if (key == TAX_PURCHASE_REDUCED)
            return {QStringLiteral("課税仕入 (軽)8%"), QStringLiteral("課税仕入 (軽)8%")};
    }
    return {QStringLiteral("対象外"), QStringLiteral("対象外")};
}

bool is_tax_key(const QString &key)
{
    return key.startsWith(QLatin1String("tax_"));
}

bool is_sub_account_key(const QString &key)
{
    return key.endsWith(QLatin1String("_sub"));
}

} // namespace

QString mapping_key::sub_account_of(const QString &account_key)
{
    return account_key + QStringLiteral("_sub");
}

const QStringList &accounting_services()
{
    static const QStringList services = {SERVICE_YAYOI, SERVICE_FREEE, SERVICE_MF};
    return services;
}

QString accounting_service_name(const QString &service)
{
    if (service == SERVICE_YAYOI)
        return QStringLiteral("弥生会計");
    if (service == SERVICE_FREEE)
        return QStringLiteral("freee会計");
    if (service == SERVICE_MF)
        return QStringLiteral("マネーフォワード クラウド会計");
    throw ValueError(QStringLiteral("不明な会計ソフトです: %1").arg(service));
}

const QStringList &mapping_account_keys()
{
    using namespace mapping_key;
    static const QStringList keys = {RECEIVABLE, SALES, PURCHASES, PAYABLE, BANK, CASH, FEES};
    return keys;
}

const std::vector<MappingField> &mapping_fields()
{
    using namespace mapping_key;
    static const std::vector<MappingField> fields = [] {
        const std::pair<QString, QString> accounts[] = {
            {RECEIVABLE, QStringLiteral("売掛金")}, {SALES, QStringLiteral("売上高")},
            {PURCHASES, QStringLiteral("仕入高")},  {PAYABLE, QStringLiteral("買掛金")},
            {BANK, QStringLiteral("普通預金")},     {CASH, QStringLiteral("現金")},
            {FEES, QStringLiteral("支払手数料")},
        };
        std::vector<MappingField> list;
        list.push_back({METHOD, QStringLiteral("経理方式")});
        for (const auto &[key, name] : accounts) {
            list.push_back({key, QStringLiteral("勘定科目（%1）").arg(name)});
            list.push_back({sub_account_of(key), QStringLiteral("補助科目（%1）").arg(name)});
        }
        list.push_back({DEPARTMENT, QStringLiteral("部門")});
        list.push_back({TAX_SALES_STANDARD, QStringLiteral("税区分（売上 10%）")});
        list.push_back({TAX_SALES_REDUCED, QStringLiteral("税区分（売上 軽減8%）")});
        list.push_back({TAX_PURCHASE_STANDARD, QStringLiteral("税区分（仕入 10%）")});
        list.push_back({TAX_PURCHASE_REDUCED, QStringLiteral("税区分（仕入 軽減8%）")});
        list.push_back({TAX_NONE, QStringLiteral("税区分（対象外）")});
        return list;
    }();
    return fields;
}

AccountingMapping::AccountingMapping(QString service, QMap<QString, QString> stored)
    : m_service(std::move(service))
{
    // The method first, so that the tax names compare with the defaults of that method.
    if (stored.contains(mapping_key::METHOD))
        set(mapping_key::METHOD, stored.take(mapping_key::METHOD));
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        set(it.key(), it.value());
}

QString AccountingMapping::default_value(const QString &service, const QString &key, const QString &method)
{
    using namespace mapping_key;
    if (key == METHOD)
        return METHOD_INCLUSIVE;
    if (is_sub_account_key(key) || key == DEPARTMENT)
        return {};
    if (is_tax_key(key)) {
        const TaxDefaults d = tax_default(service, key);
        return method == METHOD_EXCLUSIVE ? d.exclusive : d.inclusive;
    }
    if (key == RECEIVABLE)
        return QStringLiteral("売掛金");
    if (key == SALES)
        return QStringLiteral("売上高");
    if (key == PURCHASES)
        return QStringLiteral("仕入高");
    if (key == PAYABLE)
        return QStringLiteral("買掛金");
    if (key == BANK)
        return QStringLiteral("普通預金");
    if (key == CASH)
        return QStringLiteral("現金");
    if (key == FEES)
        return QStringLiteral("支払手数料");
    return {};
}

QString AccountingMapping::value(const QString &key) const
{
    const auto it = m_stored.constFind(key);
    if (it != m_stored.constEnd())
        return it.value();
    const QString method = key == mapping_key::METHOD ? QString() : value(mapping_key::METHOD);
    return default_value(m_service, key, method);
}

void AccountingMapping::set(const QString &key, const QString &value)
{
    const QString trimmed = value.trimmed();
    // A tax name equal to the default of its method is not stored, so that it follows the
    // method when that changes later.
    const QString method = key == mapping_key::METHOD ? QString() : this->value(mapping_key::METHOD);
    if (trimmed.isEmpty() || trimmed == default_value(m_service, key, method))
        m_stored.remove(key);
    else
        m_stored.insert(key, trimmed);
}

QStringList AccountingMapping::problems() const
{
    QStringList messages;
    const QString method = value(mapping_key::METHOD);
    if (method != METHOD_INCLUSIVE && method != METHOD_EXCLUSIVE)
        messages << QStringLiteral("経理方式は「税込」か「税抜」を選んでください。");
    for (const MappingField &field : mapping_fields()) {
        const QString text = value(field.key);
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) ||
            text.contains(QLatin1Char('\t')))
            messages << QStringLiteral("%1に改行やタブは使えません。").arg(field.label);
        const bool required = mapping_account_keys().contains(field.key) || is_tax_key(field.key);
        if (required && text.isEmpty())
            messages << QStringLiteral("%1を入力してください。").arg(field.label);
        if (m_service != SERVICE_YAYOI)
            continue;
        // 弥生 reads a purchase's 請求書区分 from the end of its tax name; the export adds it per
        // purchase (適格 or the transitional 区分80%), so a name that already ends with one would
        // carry it twice.
        static const QRegularExpression INVOICE_KIND(QStringLiteral("(適格|区分\\d+%)$"));
        if ((field.key == mapping_key::TAX_PURCHASE_STANDARD ||
             field.key == mapping_key::TAX_PURCHASE_REDUCED) &&
            INVOICE_KIND.match(text).hasMatch())
            messages << QStringLiteral("%1には請求書区分（適格・区分80%など）を付けないでください。"
                                       "仕入ごとに自動で付けます。")
                            .arg(field.label);
        if (mapping_account_keys().contains(field.key) && text.size() > YAYOI_ACCOUNT_LIMIT)
            messages << QStringLiteral("%1は%2文字までです（弥生会計の勘定科目名の上限）。")
                            .arg(field.label)
                            .arg(YAYOI_ACCOUNT_LIMIT);
        if (is_sub_account_key(field.key) && text.size() > YAYOI_SUB_ACCOUNT_LIMIT)
            messages << QStringLiteral("%1は%2文字までです（弥生会計の補助科目名の上限）。")
                            .arg(field.label)
                            .arg(YAYOI_SUB_ACCOUNT_LIMIT);
    }
    return messages;
}

AccountingMapping load_accounting_mapping(SQLite::Database &db, const QString &service)
{
    accounting_service_name(service); // an unknown service throws
    SQLite::Statement st(db, "SELECT name, value FROM accounting_settings WHERE service = ?");
    st.bind(1, service.toStdString());
    QMap<QString, QString> stored;
    while (st.executeStep())
        stored.insert(QString::fromStdString(st.getColumn(0).getString()),
                      QString::fromStdString(st.getColumn(1).getString()));
    return AccountingMapping(service, stored);
}

AccountingMapping load_accounting_mapping(const QString &service)
{
    SQLite::Database db = get_connection();
    return load_accounting_mapping(db, service);
}

void save_accounting_mapping(SQLite::Database &db, const AccountingMapping &mapping)
{
    SQLite::Statement clear(db, "DELETE FROM accounting_settings WHERE service = ?");
    clear.bind(1, mapping.service().toStdString());
    clear.exec();
    SQLite::Statement insert(db, "INSERT INTO accounting_settings (service, name, value) VALUES (?, ?, ?)");
    for (auto it = mapping.stored().cbegin(); it != mapping.stored().cend(); ++it) {
        insert.bind(1, mapping.service().toStdString());
        insert.bind(2, it.key().toStdString());
        insert.bind(3, it.value().toStdString());
        insert.exec();
        insert.reset();
    }
}

void save_accounting_mapping(const AccountingMapping &mapping)
{
    with_transaction([&](SQLite::Database &db) { save_accounting_mapping(db, mapping); });
}

void reset_accounting_mapping(const QString &service)
{
    save_accounting_mapping(AccountingMapping(service));
}

int load_fiscal_year_start_month(SQLite::Database &db)
{
    SQLite::Statement st(db, "SELECT value FROM accounting_settings WHERE service = ? AND name = ?");
    st.bind(1, COMMON.toStdString());
    st.bind(2, FISCAL_START.toStdString());
    if (!st.executeStep())
        return 1;
    bool ok = false;
    const int month = QString::fromStdString(st.getColumn(0).getString()).toInt(&ok);
    return ok && month >= 1 && month <= 12 ? month : 1;
}

int load_fiscal_year_start_month()
{
    SQLite::Database db = get_connection();
    return load_fiscal_year_start_month(db);
}

void save_fiscal_year_start_month(int month)
{
    if (month < 1 || month > 12)
        throw ValueError(QStringLiteral("期首の月は1から12で指定してください。"));
    with_transaction([&](SQLite::Database &db) {
        SQLite::Statement st(db, "INSERT INTO accounting_settings (service, name, value) VALUES (?, ?, ?) "
                                 "ON CONFLICT (service, name) DO UPDATE SET value = excluded.value");
        st.bind(1, COMMON.toStdString());
        st.bind(2, FISCAL_START.toStdString());
        st.bind(3, QString::number(month).toStdString());
        st.exec();
    });
}

} // namespace orvane
