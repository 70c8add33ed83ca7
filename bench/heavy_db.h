// The heavy user's database for the benchmarks: ten years of a busy reseller — 10,000 documents with
// 50,000 lines, 3,000 customers, 20,000 purchases with their allocations and matches, 200 products,
// and the invoices' payments (two on average: older invoices paid, the last months' partly paid,
// unpaid or overdue).
// Header-only so that every benchmark can include it; the data is fixed (a seeded generator).
#pragma once

#include "db/database.h"
#include "money/money.h"

#include <QDate>
#include <QFile>
#include <QString>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace orvane::bench {

struct HeavyDbSize
{
    int customers = 3000;
    int documents = 10000;
    int lines_per_document = 5; // 50,000 lines
    int purchases = 20000;
    int products = 200;
    int span_days = 3650; // the years the documents spread over, ending at the start of 2026

    // The same user after more years: documents, customers and purchases grow together (50,000
    // documents is fifty years of the ten-year user).
    static HeavyDbSize with_documents(int documents)
    {
        HeavyDbSize s;
        s.documents = documents;
        s.customers = std::max(10, documents * 3 / 10);
        s.purchases = documents * 2;
        s.span_days = static_cast<int>(3650LL * documents / 10000);
        return s;
    }
};

namespace heavy_detail {

inline std::string u8(const QString &s)
{
    return s.toStdString();
}

inline const QStringList &shops()
{
    static const QStringList list = {
        QStringLiteral("Amazon.co.jp"), QStringLiteral("ヨドバシ.com"), QStringLiteral("ビックカメラ.com"),
        QStringLiteral("モノタロウ"),   QStringLiteral("アスクル"),     QStringLiteral("楽天市場 PCショップ"),
        QStringLiteral("ツクモ"),       QStringLiteral("ドスパラ"),     QStringLiteral("パソコン工房"),
        QStringLiteral("NTT-X Store"),
    };
    return list;
}

inline const QStringList &goods()
{
    static const QStringList list = {
        QStringLiteral("USB-C ケーブル 2m"),         QStringLiteral("SSD 1TB NVMe M.2"),
        QStringLiteral("無線LANルーター Wi-Fi 6"),   QStringLiteral("27インチ 液晶モニター"),
        QStringLiteral("ワイヤレスキーボード"),      QStringLiteral("レーザープリンター トナー"),
        QStringLiteral("LANケーブル Cat6A 10m"),     QStringLiteral("UPS 無停電電源装置"),
        QStringLiteral("ノートPC 14インチ Core i5"), QStringLiteral("外付けHDD 4TB"),
    };
    return list;
}

} // namespace heavy_detail

// Writes the heavy database to db_path (replacing any file there). One transaction, prepared statements.
inline void generate_heavy_database(const QString &db_path, const HeavyDbSize &size = {})
{
    using namespace heavy_detail;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(db_path + suffix);

    SQLite::Database db = get_connection(db_path);
    std::mt19937 rng(20260106);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int span_days = std::max(1, size.span_days);
    const QDate first_day = QDate(2016, 1, 4).addDays(3650 - span_days);
    auto day = [&](int offset) { return first_day.addDays(offset).toString(Qt::ISODate); };

    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);

    db.exec(
        "INSERT INTO app_settings (id, company_name, representative_name, company_address, company_phone, "
        "setup_wizard_completed) VALUES (1, '株式会社オルヴァン', '代表取締役 山田太郎', "
        "'東京都千代田区丸の内1-1-1\nオルヴァンビル5F', '03-1234-5678', 1)");
    {
        SQLite::Statement st(db, "INSERT INTO shortcuts (slot, label, url) VALUES (?, ?, ?)");
        for (int slot = 0; slot < 12; ++slot) {
            st.bind(1, slot);
            st.bind(2, u8(shops()[slot % shops().size()]));
            st.bind(3, u8(QStringLiteral("https://shop%1.example.jp/").arg(slot)));
            st.exec();
            st.reset();
        }
    }
    {
        SQLite::Statement st(db, "INSERT INTO products (name, price, cost, notes, created_at, unit) "
                                 "VALUES (?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < size.products; ++i) {
            st.bind(1, u8(QStringLiteral("作業費 %1（設定・設置）").arg(i + 1)));
            st.bind(2, 3000.0 + 500 * (i % 40));
            st.bind(3, 0.0);
            st.bind(4, u8(QStringLiteral("標準作業 %1 時間").arg(1 + i % 8)));
            st.bind(5, u8(day(i) + QStringLiteral("T09:00:00")));
            st.bind(6, i % 3 == 0 ? "時間" : "式");
            st.exec();
            st.reset();
        }
    }
    {
        SQLite::Statement st(
            db, "INSERT INTO customers (name, furigana, postal_code, address, phone, fax, email, "
                "notes, default_honorific, contact_name, created_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < size.customers; ++i) {
            st.bind(1, u8(QStringLiteral("株式会社サンプル商事 %1").arg(i + 1)));
            st.bind(2, u8(QStringLiteral("サンプルショウジ %1").arg(i + 1)));
            st.bind(3, u8(QStringLiteral("%1-%2").arg(100 + i % 900).arg(1000 + i, 4, 10, QLatin1Char('0'))));
            st.bind(4, u8(QStringLiteral("東京都港区芝公園%1-%2-%3")
                              .arg(1 + i % 4)
                              .arg(1 + i % 20)
                              .arg(1 + i % 30)));
            st.bind(5, u8(QStringLiteral("03-%1-%2").arg(1000 + i % 9000).arg(2000 + i % 8000)));
            st.bind(6, u8(QStringLiteral("03-%1-9999").arg(1000 + i % 9000)));
            st.bind(7, u8(QStringLiteral("info%1@sample-shoji.example.jp").arg(i)));
            st.bind(8, i % 5 == 0 ? "毎月末締め翌月末払い" : "");
            st.bind(9, i % 4 == 0 ? "様" : "御中");
            st.bind(10, u8(QStringLiteral("担当 %1").arg(i)));
            st.bind(11, u8(day(i % span_days) + QStringLiteral("T10:00:00")));
            st.exec();
            st.reset();
        }
    }

    // Documents: about two thirds are invoices. Lines carry a cost and a shop like lines taken from shop
    // pages.
    struct LineRef
    {
        std::int64_t id;
        std::int64_t quote_id;
        bool invoiced;
        int day;
    };
    struct InvoiceRef
    {
        std::int64_t id;
        int day;
        std::int64_t total;
    };
    std::vector<InvoiceRef> invoices;
    std::vector<LineRef> lines;
    lines.reserve(static_cast<std::size_t>(size.documents * size.lines_per_document));
    {
        SQLite::Statement quote(
            db, "INSERT INTO quotes (customer_id, customer_name, project_name, status, created_at, "
                "document_type, issued_at, notes, sent, tax_rounding, honorific) "
                "VALUES (?, ?, ?, '作成中', ?, ?, ?, ?, ?, ?, ?)");
        SQLite::Statement line(db,
                               "INSERT INTO quote_items (quote_id, product_name, product_detail, source_url, "
                               "unit_price, quantity, unit, margin_rate, round_unit, round_mode, sale_price, "
                               "fetched_at, tax_included, shop_name, invoice_number) "
                               "VALUES (?, ?, ?, ?, ?, ?, '個', 20, 10, 'up', ?, ?, 0, ?, ?)");
        for (int d = 0; d < size.documents; ++d) {
            const int customer = pick(size.customers);
            const int doc_day = d * span_days / size.documents;
            const bool invoice = pick(3) != 0;
            const QString created = day(doc_day) + QStringLiteral("T11:30:00");
            quote.bind(1, static_cast<int64_t>(customer + 1));
            quote.bind(2, u8(QStringLiteral("株式会社サンプル商事 %1").arg(customer + 1)));
            quote.bind(3, u8(QStringLiteral("事務所PC更新 第%1期").arg(d + 1)));
            quote.bind(4, u8(created));
            quote.bind(5, invoice ? "請求書" : "見積書");
            if (invoice)
                quote.bind(6, u8(day(doc_day + 7) + QStringLiteral("T15:00:00")));
            else
                quote.bind(6);
            quote.bind(7, d % 7 == 0 ? "納期は別途ご相談ください。" : "");
            quote.bind(8, d % 2);
            if (d % 11 == 0)
                quote.bind(9, "floor");
            else
                quote.bind(9);
            quote.bind(10, d % 4 == 0 ? "様" : "御中");
            quote.exec();
            quote.reset();
            const std::int64_t quote_id = db.getLastInsertRowid();
            double net = 0;
            for (int l = 0; l < size.lines_per_document; ++l) {
                const int g = pick(goods().size());
                const double cost = 500.0 + 250 * pick(200);
                line.bind(1, static_cast<int64_t>(quote_id));
                line.bind(2, u8(goods()[g]));
                line.bind(3, u8(QStringLiteral("型番 ABC-%1 / 保証1年 / 在庫あり\n納品時に動作確認いたします")
                                    .arg(g * 97 + l)));
                line.bind(4, u8(QStringLiteral("https://shop%1.example.jp/items/%2?ref=orvane")
                                    .arg(g)
                                    .arg(d * 10 + l)));
                line.bind(5, cost);
                const int quantity = 1 + pick(3);
                const double sale = std::ceil(cost * 1.2 / 10) * 10;
                net += sale * quantity;
                line.bind(6, quantity);
                line.bind(7, sale);
                line.bind(8, u8(created));
                line.bind(9, u8(shops()[g % shops().size()]));
                line.bind(10, l == 0 && d % 13 == 0 ? "T1234567890123" : "");
                line.exec();
                line.reset();
                lines.push_back({db.getLastInsertRowid(), quote_id, invoice, doc_day});
            }
            if (invoice)
                invoices.push_back(
                    {quote_id, doc_day + 7,
                     static_cast<std::int64_t>(net) +
                         calc_tax(net, d % 11 == 0 ? TaxRounding(QStringLiteral("floor")) : TaxRounding())});
        }
    }

    // Due dates a month after issue (a few invoices without one) and the payments: the invoices of
    // the last half year partly paid, unpaid or paid; older ones paid in one to three transfers,
    // cash or card, now and then with the transfer fee deducted.
    {
        SQLite::Statement due(db, "UPDATE quotes SET due_date = ? WHERE id = ?");
        SQLite::Statement pay(db, "INSERT INTO payments (invoice_id, paid_on, amount, fee, method, memo, "
                                  "created_at) VALUES (?, ?, ?, ?, ?, '', ?)");
        const char *methods[] = {"振込", "振込", "振込", "現金", "カード"};
        for (const InvoiceRef &inv : invoices) {
            if (inv.id % 17 != 0) {
                due.bind(1, u8(day(inv.day + 30)));
                due.bind(2, static_cast<int64_t>(inv.id));
                due.exec();
                due.reset();
            }
            const bool recent = inv.day > span_days - 180;
            const int kind = recent ? pick(3) : 2; // 0 unpaid, 1 partial, 2 paid
            if (kind == 0)
                continue;
            const int parts = kind == 1 ? 1 : 1 + pick(3);
            std::int64_t left = inv.total;
            for (int k = 0; k < parts && left > 0; ++k) {
                const char *method = methods[pick(5)];
                std::int64_t amount = k + 1 == parts ? left : left / 2;
                if (kind == 1)
                    amount = left / 3;
                std::int64_t fee = 0;
                if (k + 1 == parts && kind == 2 && qstrcmp(method, "振込") == 0 && pick(4) == 0)
                    fee = std::min<std::int64_t>(440, amount);
                const QString paid_on = day(inv.day + 10 + 10 * k + pick(10));
                pay.bind(1, static_cast<int64_t>(inv.id));
                pay.bind(2, u8(paid_on));
                pay.bind(3, static_cast<int64_t>(amount - fee));
                pay.bind(4, static_cast<int64_t>(fee));
                pay.bind(5, method);
                pay.bind(6, u8(paid_on + QStringLiteral("T10:00:00")));
                pay.exec();
                pay.reset();
                left -= amount;
            }
        }
    }

    // Purchases: 60 % matched to invoiced lines (with their match allocation), 10 % reserved for quote
    // lines, the rest in stock; a few hand-entered, a few dismissed, a few removed at the source.
    {
        std::vector<const LineRef *> invoiced, quoted;
        for (const LineRef &l : lines)
            (l.invoiced ? invoiced : quoted).push_back(&l);
        SQLite::Statement purchase(db,
                                   "INSERT INTO purchase_mirror (source_purchase_id, item_name, quantity, "
                                   "unit_price, total_price, purchase_date, supplier_name, supplier_address, "
                                   "inventory_dismissed, synced_at, source, source_removed_at) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        SQLite::Statement allocation(db,
                                     "INSERT INTO inventory_allocations (mirror_id, quote_item_id, quantity, "
                                     "status, created_at) VALUES (?, ?, ?, ?, ?)");
        SQLite::Statement match(
            db, "UPDATE purchase_mirror SET matched_item_id = ?, matched_quote_id = ?, "
                "matched_product_name = ?, matched_customer_name = ?, matched_sales_amount = ?, "
                "matched_invoice_date = ? WHERE id = ?");
        SQLite::Statement candidate(db,
                                    "INSERT INTO purchase_match_candidates (mirror_id, item_id, quote_id, "
                                    "product_name, customer_name, sales_amount, invoice_date, created_at) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        int manual = 0;
        for (int p = 0; p < size.purchases; ++p) {
            const int kind = p % 10; // 0-5 matched, 6 reserved, 7-9 stock
            const LineRef *target = nullptr;
            if (kind <= 5)
                target = invoiced[static_cast<std::size_t>(pick(static_cast<int>(invoiced.size())))];
            else if (kind == 6)
                target = quoted[static_cast<std::size_t>(pick(static_cast<int>(quoted.size())))];
            const int purchase_day = target ? std::max(0, target->day - 3) : pick(span_days);
            const bool is_manual = kind == 9 && p % 50 == 9;
            const int g = pick(goods().size());
            const double qty = 1 + pick(3);
            const double price = 600.0 + 250 * pick(200);
            purchase.bind(1, static_cast<int64_t>(is_manual ? -(++manual) : p + 1));
            purchase.bind(2, u8(goods()[g] + QStringLiteral(" 【正規品】 国内保証")));
            purchase.bind(3, qty);
            purchase.bind(4, price);
            purchase.bind(5, qty * price);
            purchase.bind(6, u8(day(purchase_day) + QStringLiteral(" 08:15:00")));
            purchase.bind(7, u8(shops()[g % shops().size()]));
            purchase.bind(8, u8(QStringLiteral("order-confirm@shop%1.example.jp").arg(g)));
            purchase.bind(9, kind == 8 && p % 7 == 0 ? 1 : 0);
            purchase.bind(10, "2026-01-05T08:00:00");
            purchase.bind(11, is_manual ? "manual" : "haverlit");
            if (kind == 6 && p % 40 == 6)
                purchase.bind(12, "2025-12-01T08:00:00");
            else
                purchase.bind(12);
            purchase.exec();
            purchase.reset();
            const std::int64_t mirror_id = db.getLastInsertRowid();
            if (!target) {
                if (kind == 7 && p % 20 == 7) { // pending candidates for some stock
                    for (int c = 0; c < 2; ++c) {
                        const LineRef *l =
                            invoiced[static_cast<std::size_t>(pick(static_cast<int>(invoiced.size())))];
                        candidate.bind(1, static_cast<int64_t>(mirror_id));
                        candidate.bind(2, static_cast<int64_t>(l->id));
                        candidate.bind(3, static_cast<int64_t>(l->quote_id));
                        candidate.bind(4, u8(goods()[g]));
                        candidate.bind(5, "株式会社サンプル商事");
                        candidate.bind(6, price * 1.2);
                        candidate.bind(7, u8(day(l->day + 7)));
                        candidate.bind(8, "2026-01-05T08:00:01");
                        candidate.exec();
                        candidate.reset();
                    }
                }
                continue;
            }
            allocation.bind(1, static_cast<int64_t>(mirror_id));
            allocation.bind(2, static_cast<int64_t>(target->id));
            allocation.bind(3, qty);
            allocation.bind(4, target->invoiced ? "confirmed" : "reserved");
            allocation.bind(5, u8(day(target->day) + QStringLiteral("T12:00:00")));
            allocation.exec();
            allocation.reset();
            if (target->invoiced) {
                match.bind(1, static_cast<int64_t>(target->id));
                match.bind(2, static_cast<int64_t>(target->quote_id));
                match.bind(3, u8(goods()[g]));
                match.bind(4, "株式会社サンプル商事");
                match.bind(5, price * 1.2 * qty);
                match.bind(6, u8(day(target->day + 7)));
                match.bind(7, static_cast<int64_t>(mirror_id));
                match.exec();
                match.reset();
            }
        }
    }
    {
        SQLite::Statement st(
            db, "INSERT INTO supplier_invoice_numbers (supplier_name, registration_number, updated_at) "
                "VALUES (?, ?, '2025-06-01T10:00:00')");
        for (int s = 0; s < shops().size(); s += 2) {
            st.bind(1, u8(shops()[s]));
            st.bind(2, u8(QStringLiteral("T%1").arg(1000000000000LL + s * 7919)));
            st.exec();
            st.reset();
        }
    }
    tx.commit();
}

} // namespace orvane::bench
