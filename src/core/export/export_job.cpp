#include "export/export_job.h"

#include "accounting/official_layouts.h"
#include "db/database.h"
#include "errors.h"

namespace orvane {

const QStringList &export_formats()
{
    static const QStringList formats = {
        EXPORT_FORMAT_YAYOI, EXPORT_FORMAT_FREEE, EXPORT_FORMAT_MFCLOUD, EXPORT_FORMAT_SIMPLE, SERVICE_YAYOI,
        SERVICE_FREEE,       SERVICE_MF};
    return formats;
}

bool is_service_layout(const QString &format)
{
    return accounting_services().contains(format);
}

QString export_file_name(ExportKind kind, const QString &format, const QString &date_from,
                         const QString &date_to)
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
        stem += QStringLiteral("_弥生会計");
    else if (format == EXPORT_FORMAT_FREEE)
        stem += QStringLiteral("_freee");
    else if (format == EXPORT_FORMAT_MFCLOUD)
        stem += QStringLiteral("_マネーフォワード");
    else if (format == SERVICE_YAYOI)
        stem += QStringLiteral("_弥生");
    else if (format == SERVICE_FREEE)
        stem += QStringLiteral("_freee取引");
    else if (format == SERVICE_MF)
        stem += QStringLiteral("_マネーフォワード仕訳帳");
    else if (format != EXPORT_FORMAT_SIMPLE)
        throw ValueError(QStringLiteral("不明な出力形式です: %1").arg(format));
    // The period as the file's name says it: both bounds as YYYYMMDD, an open bound left empty.
    if (!date_from.isEmpty() || !date_to.isEmpty()) {
        const auto compact = [](const QString &date) { return QString(date).remove(QLatin1Char('-')); };
        stem += QStringLiteral("_%1-%2").arg(compact(date_from), compact(date_to));
    }
    return stem + QStringLiteral(".csv");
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
    if (is_service_layout(format)) {
        inputs.mapping = load_accounting_mapping(db, format);
        if (!inputs.purchases.empty())
            inputs.context.numbers = InvoiceNumbers::from_store(db);
        if (!inputs.sales.empty()) {
            SQLite::Statement st(db, "SELECT id, due_date FROM quotes WHERE document_type = ? "
                                     "AND due_date IS NOT NULL AND due_date <> ''");
            st.bind(1, DOCUMENT_TYPE_INVOICE.toStdString());
            while (st.executeStep())
                inputs.context.due_dates.insert(st.getColumn(0).getInt64(),
                                                QString::fromStdString(st.getColumn(1).getString()));
        }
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

ExportTable build_export(ExportKind kind, const QString &format, const ExportInputs &inputs)
{
    if (is_service_layout(format)) {
        const std::vector<JournalEntry> entries = journal_entries(
            kind == ExportKind::StockCandidates ? std::vector<SalesLine>{} : inputs.sales,
            kind == ExportKind::Sales ? std::vector<Purchase>{} : inputs.purchases,
            kind == ExportKind::Combined ? inputs.payments : std::vector<PaymentJournalEntry>{},
            inputs.context, kind == ExportKind::Combined);
        return official_table(format, entries, inputs.mapping);
    }
    switch (kind) {
    case ExportKind::Sales:
        return sales_table(format, inputs.sales, inputs.matches, inputs.numbers);
    case ExportKind::StockCandidates:
        return inventory_table(format, inputs.purchases, inputs.numbers);
    case ExportKind::Combined:
        return combined_table(format, inputs.sales, inputs.purchases, inputs.matches, inputs.numbers,
                              inputs.payments);
    }
    throw ValueError(QStringLiteral("不明な出力の種類です"));
}

int write_export(ExportKind kind, const QString &format, const QString &path, const ExportInputs &inputs)
{
    return write_export_table(path, build_export(kind, format, inputs));
}

} // namespace orvane
