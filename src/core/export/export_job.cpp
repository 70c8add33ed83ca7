#include "export/export_job.h"

#include "db/database.h"
#include "errors.h"

namespace orvane {

const QStringList &export_formats()
{
    static const QStringList formats = {EXPORT_FORMAT_YAYOI, EXPORT_FORMAT_FREEE, EXPORT_FORMAT_MFCLOUD,
                                        EXPORT_FORMAT_SIMPLE};
    return formats;
}

QString export_file_name(ExportKind kind, const QString &format)
{
    QString stem;
    switch (kind) {
    case ExportKind::Sales:
        stem = QStringLiteral("売上明細");
        break;
    case ExportKind::StockCandidates:
        stem = QStringLiteral("在庫候補");
        break;
    case ExportKind::Combined:
        stem = QStringLiteral("会計CSV");
        break;
    }
    if (format == EXPORT_FORMAT_YAYOI)
        return stem + QStringLiteral("_弥生会計.csv");
    if (format == EXPORT_FORMAT_FREEE)
        return stem + QStringLiteral("_freee.csv");
    if (format == EXPORT_FORMAT_MFCLOUD)
        return stem + QStringLiteral("_マネーフォワード.csv");
    if (format == EXPORT_FORMAT_SIMPLE)
        return stem + QStringLiteral(".csv");
    throw ValueError(QStringLiteral("不明な出力形式です: %1").arg(format));
}

namespace {

template <typename T>
std::vector<T> in_period(std::vector<T> items, const QString &date_from, const QString &date_to)
{
    if (date_from.isEmpty() && date_to.isEmpty())
        return items;
    return filter_by_date(items, date_from, date_to);
}

} // namespace

ExportInputs read_export_inputs(SQLite::Database &db, ExportKind kind, const QString &format,
                                const QString &date_from, const QString &date_to)
{
    ExportInputs inputs;
    if (kind != ExportKind::StockCandidates)
        inputs.sales = in_period(list_invoiced_sales_items(db), date_from, date_to);
    if (kind == ExportKind::StockCandidates)
        inputs.purchases = in_period(list_inventory_items(db), date_from, date_to);
    else if (kind == ExportKind::Combined)
        // Every purchase, matched, dismissed or removed at the source: the cost of goods already
        // sold is an expense too.
        inputs.purchases = in_period(list_all_purchase_mirror(db), date_from, date_to);
    if (kind == ExportKind::Combined)
        inputs.payments = payment_journal_entries(list_payments_between(db, date_from, date_to));
    if (format == EXPORT_FORMAT_SIMPLE) {
        if (kind != ExportKind::StockCandidates)
            inputs.matches = get_purchase_mirror_matches_by_item_id(db);
        inputs.numbers = InvoiceNumbers::from_store(db);
    }
    return inputs;
}

ExportInputs read_export_inputs(ExportKind kind, const QString &format, const QString &date_from,
                                const QString &date_to)
{
    // One connection and one read transaction, so that the lines, purchases and numbers agree.
    return with_transaction(
        [&](SQLite::Database &db) { return read_export_inputs(db, kind, format, date_from, date_to); },
        SQLite::TransactionBehavior::DEFERRED);
}

int write_export(ExportKind kind, const QString &format, const QString &path, const ExportInputs &inputs)
{
    switch (kind) {
    case ExportKind::Sales:
        return export_sales(format, path, inputs.sales, inputs.matches, inputs.numbers);
    case ExportKind::StockCandidates:
        return export_inventory(format, path, inputs.purchases, inputs.numbers);
    case ExportKind::Combined:
        return export_combined(format, path, inputs.sales, inputs.purchases, inputs.matches, inputs.numbers,
                               inputs.payments);
    }
    throw ValueError(QStringLiteral("不明な出力の種類です"));
}

} // namespace orvane
