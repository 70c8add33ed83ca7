#include "text/invoice_number.h"

#include "db/database.h"
#include "text/text_length.h"
#include "text/url_safety.h"

#include <QStringList>
#include <QUrl>

namespace orvane {

namespace {

constexpr int DIGITS = 13;
constexpr qsizetype ITEM_NAME_MAX = 50;

const QStringList MARKETPLACE_WORDS = {
    QStringLiteral("amazon"),  QStringLiteral("アマゾン"), QStringLiteral("rakuten"),
    QStringLiteral("楽天"),    QStringLiteral("yahoo"),    QStringLiteral("ヤフー"),
    QStringLiteral("mercari"), QStringLiteral("メルカリ"), QStringLiteral("rakuma"),
    QStringLiteral("ラクマ"),  QStringLiteral("paypay"),   QStringLiteral("qoo10"),
    QStringLiteral("ebay"),    QStringLiteral("etsy"),     QStringLiteral("temu"),
    QStringLiteral("shein"),
};

const QString SHOP_INFO_WORDS = QStringLiteral(" 特定商取引法 インボイス 登録番号");
const QString GOOGLE_SEARCH_URL = QStringLiteral("https://www.google.com/search?q=");

bool is_ascii_digit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool is_ascii_alnum(QChar c)
{
    return is_ascii_digit(c) || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool is_separator(QChar c)
{
    return c == u'-' || c.isSpace();
}

// Full-width digits and T, and the dash-like characters people type or copy between the digit
// groups, in their plain form.
QChar map_fullwidth(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'０' && u <= u'９')
        return QChar(u'0' + (u - u'０'));
    switch (u) {
    case u'Ｔ':
    case u'ｔ':
        return u'T';
    case u'－': // full-width hyphen-minus
    case u'―':  // horizontal bar
    case u'‐':  // hyphen
    case u'ー': // katakana long-vowel mark
    case u'−':  // minus sign
        return u'-';
    default:
        return c;
    }
}

QString prepared(const QString &text)
{
    QString mapped(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        mapped[i] = map_fullwidth(text.at(i));
    return mapped.toUpper();
}

// The 13 digits of a number written as "T", an optional blank or hyphen, then 13 digits with at
// most one blank or hyphen after each of the first 12 and no digit after the last. The T must not
// be part of a longer word or number ("AT1234..." is not one).
QString match_at(const QString &s, qsizetype t)
{
    qsizetype i = t + 1;
    if (i < s.size() && is_separator(s.at(i)))
        ++i;
    QString digits;
    digits.reserve(DIGITS);
    for (int n = 0; n < DIGITS; ++n) {
        if (i >= s.size() || !is_ascii_digit(s.at(i)))
            return QString();
        digits.append(s.at(i++));
        if (n < DIGITS - 1 && i + 1 < s.size() && is_separator(s.at(i)) && is_ascii_digit(s.at(i + 1)))
            ++i;
    }
    if (i < s.size() && is_ascii_digit(s.at(i)))
        return QString();
    return digits;
}

QString find_in_prepared(const QString &s)
{
    for (qsizetype t = 0; t < s.size(); ++t) {
        if (s.at(t) != u'T' || (t > 0 && is_ascii_alnum(s.at(t - 1))))
            continue;
        const QString digits = match_at(s, t);
        if (!digits.isEmpty())
            return u'T' + digits;
    }
    return QString();
}

// Whitespace collapsed; a long name cut to 50 characters, at a word break when there is one in
// the second half. Characters are counted as the user sees them: 𠮷 or an emoji is one.
QString shortened_item_name(const QString &name)
{
    const QString s = name.simplified();
    QString head = first_chars(s, ITEM_NAME_MAX);
    if (head.size() == s.size())
        return s;
    const qsizetype space = head.lastIndexOf(u' ');
    if (space >= 0 && char_count(QStringView(head).left(space)) >= ITEM_NAME_MAX / 2)
        head.truncate(space);
    return head;
}

} // namespace

QString normalize_registration_number(const QString &text)
{
    if (text.isEmpty())
        return QString();
    const QString s = prepared(text);
    const QString found = find_in_prepared(s);
    if (!found.isEmpty())
        return found;
    QString digits;
    for (QChar c : s) {
        if (is_separator(c))
            continue;
        if (!is_ascii_digit(c) || digits.size() >= DIGITS)
            return QString();
        digits.append(c);
    }
    return digits.size() == DIGITS ? u'T' + digits : QString();
}

QString find_registration_number(const QString &text)
{
    if (text.isEmpty())
        return QString();
    return find_in_prepared(prepared(text));
}

bool corporate_check_digit_ok(const QString &number)
{
    const QStringView digits = number.startsWith(u'T') ? QStringView(number).mid(1) : QStringView(number);
    if (digits.size() != DIGITS)
        return false;
    for (QChar c : digits) {
        if (!is_ascii_digit(c))
            return false;
    }
    int sum = 0;
    for (int pos = 1; pos <= DIGITS - 1; ++pos) {
        const int digit = digits.at(DIGITS - pos).unicode() - u'0';
        sum += digit * (pos % 2 == 1 ? 1 : 2);
    }
    return digits.at(0).unicode() - u'0' == 9 - sum % 9;
}

QString registration_number_status(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {};
    const QString number = normalize_registration_number(text);
    if (number.isEmpty())
        return REGISTRATION_NUMBER_FORM;
    return number + QChar(0x3000) +
           (corporate_check_digit_ok(number)
                ? QStringLiteral(
                      "形式OK（法人番号として整合）。国税庁の確認ページで登録名を確認してください。")
                : QStringLiteral(
                      "形式OK。個人事業主の番号などは法人番号の検査に当てはまらないことがあります。"
                      "国税庁の確認ページで登録名を確認してください。"));
}

QString nta_detail_url(const QString &number)
{
    const QString normalized = normalize_registration_number(number);
    if (normalized.isEmpty())
        return NTA_SEARCH_URL;
    return NTA_DETAIL_URL + QStringLiteral("?selRegNo=") + normalized.mid(1);
}

QString google_search_url(const QString &query)
{
    return GOOGLE_SEARCH_URL + QString::fromLatin1(QUrl::toPercentEncoding(query, QByteArrayLiteral("/")));
}

QString item_search_query(const QString &item_name, const QString &supplier_name)
{
    QStringList parts;
    const QString shop = supplier_name.trimmed();
    const QString item = shortened_item_name(item_name);
    if (!shop.isEmpty())
        parts.append(shop);
    if (!item.isEmpty())
        parts.append(item);
    return parts.join(u' ');
}

QString shop_info_search_query(const QString &supplier_name, const QString &item_name)
{
    QString subject = supplier_name.trimmed();
    if (subject.isEmpty())
        subject = shortened_item_name(item_name);
    return (subject + SHOP_INFO_WORDS).trimmed();
}

QString shop_host(const QString &url)
{
    const std::optional<UrlHost> parts = split_url_host(url.trimmed());
    if (!parts || (parts->scheme != u"http" && parts->scheme != u"https"))
        return QString();
    QString host = parts->host;
    if (host.startsWith(u"www."))
        host.remove(0, 4);
    return host;
}

QString shop_label(const QString &supplier_name, const QString &source_url, const QString &shop_name)
{
    const QString shop = shop_name.trimmed();
    if (!shop.isEmpty())
        return shop;
    const QString supplier = supplier_name.trimmed();
    if (!supplier.isEmpty())
        return supplier;
    return shop_host(source_url);
}

QString purchase_shop(const Purchase &row)
{
    const QString seller = row.seller_name.trimmed();
    return seller.isEmpty() ? row.supplier_name.trimmed() : seller;
}

bool is_marketplace(const QString &shop)
{
    const QString lower = shop.toLower();
    for (const QString &word : MARKETPLACE_WORDS) {
        if (lower.contains(word))
            return true;
    }
    return false;
}

EffectiveNumber effective_number(const QString &own, const QString &shop_number)
{
    if (!own.isEmpty())
        return {own, true};
    return {shop_number, false};
}

InvoiceNumbers::InvoiceNumbers(ShopMap shop, IdMap purchase, IdMap item)
    : m_shop(std::move(shop))
    , m_purchase(std::move(purchase))
    , m_item(std::move(item))
{}

InvoiceNumbers InvoiceNumbers::from_store()
{
    return with_transaction([](SQLite::Database &db) { return from_store(db); });
}

InvoiceNumbers InvoiceNumbers::from_store(SQLite::Database &db)
{
    ShopMap shop = get_supplier_invoice_numbers(db);
    IdMap purchase = get_purchase_invoice_numbers(db);
    IdMap item = get_item_invoice_numbers(db);
    return InvoiceNumbers(std::move(shop), std::move(purchase), std::move(item));
}

QString InvoiceNumbers::shop_number(const QString &shop) const
{
    const QString key = shop.trimmed();
    return key.isEmpty() ? QString() : m_shop.value(key);
}

EffectiveNumber InvoiceNumbers::for_purchase(const Purchase &row) const
{
    return effective_number(m_purchase.value(row.id), shop_number(purchase_shop(row)));
}

QString InvoiceNumbers::sales_shop(const SalesLine &row, const Purchase *matched) const
{
    return shop_label(matched ? purchase_shop(*matched) : QString(), row.source_url, row.shop_name);
}

EffectiveNumber InvoiceNumbers::for_sales(const SalesLine &row, const Purchase *matched) const
{
    QString own = m_item.value(row.item_id);
    if (own.isEmpty())
        own = row.invoice_number;
    if (own.isEmpty() && matched)
        own = m_purchase.value(matched->id);
    return effective_number(own, shop_number(sales_shop(row, matched)));
}

} // namespace orvane
