// Invoice registration numbers (登録番号, "T" and 13 digits) in any text: recognising and
// normalising them, the corporate check digit, the web searches and the National Tax Agency lookup
// that help to find a shop's number, the naming of shops, and which saved number applies to a row.
#pragma once

#include "config/config.h"
#include "db/records.h"

#include <QMap>
#include <QString>
#include <cstdint>

namespace SQLite {
class Database;
}

namespace orvane {

// The National Tax Agency's public lookup of qualified-invoice issuers.
inline const QString NTA_DETAIL_URL =
    QStringLiteral("https://") + config::NTA_INVOICE_HOST + QStringLiteral("/regno-search/detail");
inline const QString NTA_SEARCH_URL =
    QStringLiteral("https://") + config::NTA_INVOICE_HOST + QStringLiteral("/regno-search/");

// The number found in a short input (a form field), normalised; a bare run of exactly 13 digits
// counts when nothing else is in the field. Empty when there is none.
QString normalize_registration_number(const QString &text);

// The first number written with its "T" in a long text (page text, mail, clipboard), normalised, or
// empty. Bare digit runs are never taken: order numbers look the same.
QString find_registration_number(const QString &text);

// Whether the 13 digits (with or without the leading "T") carry a valid corporate-number check
// digit. Sole proprietors' numbers need not pass.
bool corporate_check_digit_ok(const QString &number);

// The line a form shows under a registration-number field: empty for an empty field; the form to
// type when the text does not normalise to a number; otherwise the number and whether its check
// digit fits a corporate number (information only: sole proprietors' numbers need not pass).
QString registration_number_status(const QString &text);

// The message that refuses a registration number that does not normalise.
inline const QString REGISTRATION_NUMBER_FORM = QStringLiteral("登録番号は「T」＋13桁の数字です。");

// The lookup's detail page of a usable number, else its search page.
QString nta_detail_url(const QString &number);

// A Google web search for the query.
QString google_search_url(const QString &query);

// Search texts: for reaching the product page (shop and item), and for the shop's legal notice
// that carries its number. The second is never empty.
QString item_search_query(const QString &item_name, const QString &supplier_name);
QString shop_info_search_query(const QString &supplier_name, const QString &item_name = QString());

// The host of an http(s) address in lower case without a leading "www."; empty otherwise.
QString shop_host(const QString &url);

// The shop of a row: the shop typed on the sales line, else the supplier, else the product page's host.
QString shop_label(const QString &supplier_name, const QString &source_url = QString(),
                   const QString &shop_name = QString());

// The shop of a purchase: the seller written on its sales line, else its supplier.
QString purchase_shop(const Purchase &row);

// Whether the shop is a marketplace, where each seller has its own number under one shop name.
bool is_marketplace(const QString &shop);

// The number that applies to a row and whether it is the row's own ("個別") number.
struct EffectiveNumber
{
    QString number;
    bool own = false;

    friend bool operator==(const EffectiveNumber &, const EffectiveNumber &) = default;
};

// The row's own number wins over the shop's.
EffectiveNumber effective_number(const QString &own, const QString &shop_number);

// The saved numbers: per shop name (trimmed), per purchase id and per sales line id.
class InvoiceNumbers
{
public:
    using ShopMap = QMap<QString, QString>;
    using IdMap = QMap<std::int64_t, QString>;

    InvoiceNumbers() = default;
    InvoiceNumbers(ShopMap shop, IdMap purchase = {}, IdMap item = {});

    // The three maps as the data store holds them now, read in one connection (or in the caller's).
    static InvoiceNumbers from_store();
    static InvoiceNumbers from_store(SQLite::Database &db);

    const ShopMap &shop() const { return m_shop; }
    const IdMap &purchase() const { return m_purchase; }
    const IdMap &item() const { return m_item; }

    EffectiveNumber for_purchase(const Purchase &row) const;
    // matched: the purchase matched to the line, or null.
    QString sales_shop(const SalesLine &row, const Purchase *matched = nullptr) const;
    EffectiveNumber for_sales(const SalesLine &row, const Purchase *matched = nullptr) const;

private:
    QString shop_number(const QString &shop) const;

    ShopMap m_shop;
    IdMap m_purchase;
    IdMap m_item;
};

} // namespace orvane
