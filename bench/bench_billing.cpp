// Monthly invoicing and the two rates: one combined invoice from 200 delivery notes of 5 lines (the
// notes read, the invoice and its 1,200 lines written, the notes marked), and the quote list's data
// on the heavy user's database with every fifth line at the reduced rate.
#include "billing/combined_invoice.h"
#include "config/config.h"
#include "db/database.h"
#include "heavy_db.h"
#include "screens/quote_list_page.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int NOTE_COUNT = 200;

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

void use_database(const QString &name)
{
    orvane::config::Environment env;
    env.packaged = true;
    env.base_dir = folder().filePath(QStringLiteral("exe"));
    env.local_app_data = folder().filePath(name);
    env.app_data = folder().filePath(QStringLiteral("roaming"));
    orvane::config::initialize(env);
}

std::int64_t prepare_notes(std::vector<std::int64_t> &note_ids)
{
    use_database(QStringLiteral("billing"));
    SQLite::Database db = orvane::get_connection();
    SQLite::Transaction tx(db);
    db.exec("INSERT INTO customers (name, created_at) VALUES ('山田商事', '2026-01-01T00:00:00')");
    const std::int64_t customer = db.getLastInsertRowid();
    for (int n = 0; n < NOTE_COUNT; ++n) {
        const QString date = QDate(2026, 11, 1 + n % 30).toString(Qt::ISODate) + QStringLiteral("T10:00:00");
        const std::int64_t id =
            orvane::create_quote(db, QStringLiteral("山田商事"), QStringLiteral("定期納品"), customer, {},
                                 date, orvane::DOCUMENT_TYPE_INVOICE, date);
        for (int k = 0; k < 5; ++k) {
            orvane::LineItem item;
            item.product_name = QStringLiteral("商品 %1").arg(k);
            item.sale_price = 1000 + 37 * k + n;
            item.unit_price = 700;
            item.quantity = 1 + k % 3;
            item.tax_class = k == 4 ? orvane::TaxClass::Reduced : orvane::TaxClass::Standard;
            orvane::add_quote_item(db, id, item);
        }
        note_ids.push_back(id);
    }
    tx.commit();
    return customer;
}

void BM_combined_invoice_200_notes(benchmark::State &state)
{
    std::vector<std::int64_t> notes;
    const std::int64_t customer = prepare_notes(notes);
    orvane::CombinedInvoiceRequest request;
    request.customer_id = customer;
    request.customer_name = QStringLiteral("山田商事");
    request.period = {QDate(2026, 11, 1), QDate(2026, 11, 30)};
    request.note_ids = notes;
    request.layout = static_cast<orvane::CombinedLayout>(state.range(0));
    for (auto _ : state) {
        // From the list the dialog shows to the stored invoice, on one connection as the dialog does.
        SQLite::Database db = orvane::get_connection();
        const auto listed = orvane::list_delivery_notes(db, customer, request.customer_name, request.period);
        benchmark::DoNotOptimize(listed.data());
        const std::int64_t invoice = orvane::create_combined_invoice(db, request);
        state.PauseTiming();
        orvane::delete_quote(db, invoice);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_combined_invoice_200_notes)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("one_per_note")
    ->Unit(benchmark::kMillisecond);

void BM_quote_list_data_two_rates(benchmark::State &state)
{
    static const bool ready = [] {
        use_database(QStringLiteral("heavy"));
        orvane::bench::generate_heavy_database(orvane::config::db_path());
        SQLite::Database db = orvane::get_connection();
        db.exec("UPDATE quote_items SET tax_class = 1 WHERE id % 5 = 0");
        return true;
    }();
    (void)ready;
    use_database(QStringLiteral("heavy"));
    for (auto _ : state) {
        const QString json = orvane::read_quote_list_json(false);
        benchmark::DoNotOptimize(json.constData());
    }
}
BENCHMARK(BM_quote_list_data_two_rates)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
