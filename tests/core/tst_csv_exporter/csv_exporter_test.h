// The accounting CSV test's class and fixtures, shared by its parts: reading a written file back by
// its encoding, sample sales lines and purchases, and the matches and numbers they come with.
#pragma once

#include "db/database.h"
#include "export/csv_exporter.h"
#include "export/export_job.h"
#include "money/money.h"
#include "testutil.h"
#include "text/csv.h"

#include <QFile>
#include <QtTest/QtTest>
#include <memory>

namespace orvane::test {

inline const QByteArray BOM("\xEF\xBB\xBF");

struct Written
{
    QByteArray bytes;
    QString text;
    CsvTable rows;
};

// The file as bytes, decoded by its format's encoding (checked), and parsed.
inline Written read_back(const QString &path, bool cp932)
{
    Written w;
    w.bytes = read_file_bytes(path);
    if (cp932) {
        if (w.bytes.startsWith(BOM))
            qWarning("code page 932 file starts with a byte-order mark");
        const std::optional<QString> text = decode_cp932_strict(w.bytes);
        if (!text)
            qWarning("not code page 932");
        w.text = text.value_or(QString());
    } else {
        if (!w.bytes.startsWith(BOM))
            qWarning("UTF-8 file without byte-order mark");
        const std::optional<QString> text = decode_utf8_strict(w.bytes);
        if (!text)
            qWarning("not UTF-8");
        w.text = text.value_or(QString());
    }
    w.rows = parse_csv(w.text);
    return w;
}

// Every record ends with CR LF: the text without its quoted fields has no lone CR or LF.
inline bool records_end_with_crlf(const QString &text)
{
    QString outside;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted)
            outside += c;
    }
    return outside.endsWith(QStringLiteral("\r\n")) &&
           outside.count(QStringLiteral("\r\n")) == outside.count(u'\n') &&
           outside.count(u'\r') == outside.count(u'\n');
}

inline CsvRow empties(int n)
{
    CsvRow row;
    for (int i = 0; i < n; ++i)
        row.append(QString());
    return row;
}

// The sales line and purchase of the format tables: a comma, quotes and a line break in the names,
// an amount with a half yen, a registration number by shop for both.
// The application's own four layouts (the services' import layouts have their own test).
inline const QStringList PART_FORMATS = {EXPORT_FORMAT_YAYOI, EXPORT_FORMAT_FREEE, EXPORT_FORMAT_MFCLOUD,
                                         EXPORT_FORMAT_SIMPLE};

inline SalesLine sample_sale()
{
    SalesLine s;
    s.item_id = 11;
    s.quote_id = 5;
    s.customer_name = QStringLiteral("山田商事, 本社");
    s.project_name = QStringLiteral("PC \"入替\"");
    s.issued_at = QStringLiteral("2026-03-05T14:30:00");
    s.product_name = QStringLiteral("ケーブル \"2m\"\n白");
    s.quantity = 3;
    s.unit = QString();
    s.unit_price = 800;
    s.sale_price = 999.5;
    s.source_url = QStringLiteral("https://www.tsukumo.example.jp/item/1");
    s.shop_name = QStringLiteral("ツクモ");
    s.line_ex = 2998.5;
    s.line_tax = 300;
    s.line_profit = 898.5;
    return s;
}

inline Purchase sample_purchase()
{
    Purchase p;
    p.id = 7;
    p.item_name = QStringLiteral("SSD 1TB, NVMe");
    p.quantity = 2;
    p.unit_price = 2750;
    p.total_price = 5500;
    p.purchase_date = QStringLiteral("2026-03-04 08:15:00");
    p.supplier_name = QStringLiteral("Amazon.co.jp");
    p.seller_name = QStringLiteral("ショップA");
    return p;
}

inline PurchaseMatches sample_matches()
{
    Purchase matched = sample_purchase();
    matched.id = 8;
    matched.total_price = 2400;
    matched.seller_name.clear();
    return {{11, matched}};
}

inline InvoiceNumbers sample_numbers()
{
    return InvoiceNumbers({{QStringLiteral("ツクモ"), QStringLiteral("T1234567890123")},
                           {QStringLiteral("ショップA"), QStringLiteral("T5555555555555")}});
}

inline const QString SALE_DESCRIPTION = QStringLiteral("山田商事, 本社 ケーブル \"2m\"\n白");
inline const QString PURCHASE_DESCRIPTION = QStringLiteral("Amazon.co.jp SSD 1TB, NVMe");

inline SalesLine sale_on(const QString &date, const QString &name, std::int64_t quote_id = 1)
{
    SalesLine s;
    s.quote_id = quote_id;
    s.item_id = quote_id * 100 + name.size();
    if (!date.isEmpty())
        s.issued_at = date;
    s.customer_name = QStringLiteral("客");
    s.product_name = name;
    s.sale_price = 100;
    s.line_ex = 100;
    s.line_tax = 10;
    return s;
}

inline Purchase purchase_on(const QString &date, const QString &name)
{
    Purchase p;
    p.purchase_date = date;
    p.item_name = name;
    p.supplier_name = QStringLiteral("店");
    p.total_price = 110;
    p.quantity = 1;
    return p;
}

} // namespace orvane::test

using namespace orvane;
using namespace orvane::test;

Q_DECLARE_METATYPE(orvane::CsvTable)

using CellMap = QMap<int, QString>;

class TestCsvExporter : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Sandbox> m_sandbox;

    QString path(const QString &name) const { return m_sandbox->path(name); }

private Q_SLOTS:
    void init() { m_sandbox = std::make_unique<test::Sandbox>(); }
    void cleanup() { m_sandbox.reset(); }
    void format_files_data();
    void format_files();
    void reduced_rate_categories_data();
    void reduced_rate_categories();
    void mfcloud_lines_add_up_to_invoice_data();
    void mfcloud_lines_add_up_to_invoice();
    void combined_order_data();
    void combined_order();
    void combined_simple_sections();
    void payment_lines_data();
    void payment_lines();
    void empty_files_hold_the_header();
    void cp932_question_marks_only_in_yayoi();
    void period_filter_data();
    void period_filter();
    void period_filter_keeps_order();
    void formula_guard_data();
    void formula_guard();
    void formula_guard_in_files();
    void description_cut_before_guard();
    void cells_data();
    void cells();
    void file_names_data();
    void file_names();
    void inputs_from_the_store();
};
