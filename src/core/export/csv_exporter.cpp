// The accounting files written whole: a writer per kind of file and layout, each the table of
// that layout encoded and written.
#include "export/csv_exporter.h"

namespace orvane {

int export_sales_simple(const QString &path, const std::vector<SalesLine> &items,
                        const PurchaseMatches &matches, const InvoiceNumbers &numbers)
{
    return write_export_table(path, sales_table(EXPORT_FORMAT_SIMPLE, items, matches, numbers));
}

int export_sales_yayoi(const QString &path, const std::vector<SalesLine> &items)
{
    return write_export_table(path, sales_table(EXPORT_FORMAT_YAYOI, items, {}, {}));
}

int export_sales_freee(const QString &path, const std::vector<SalesLine> &items)
{
    return write_export_table(path, sales_table(EXPORT_FORMAT_FREEE, items, {}, {}));
}

int export_sales_mfcloud(const QString &path, const std::vector<SalesLine> &items)
{
    return write_export_table(path, sales_table(EXPORT_FORMAT_MFCLOUD, items, {}, {}));
}

int export_inventory_simple(const QString &path, const std::vector<Purchase> &items,
                            const InvoiceNumbers &numbers)
{
    return write_export_table(path, inventory_table(EXPORT_FORMAT_SIMPLE, items, numbers));
}

int export_inventory_yayoi(const QString &path, const std::vector<Purchase> &items)
{
    return write_export_table(path, inventory_table(EXPORT_FORMAT_YAYOI, items, {}));
}

int export_inventory_freee(const QString &path, const std::vector<Purchase> &items)
{
    return write_export_table(path, inventory_table(EXPORT_FORMAT_FREEE, items, {}));
}

int export_inventory_mfcloud(const QString &path, const std::vector<Purchase> &items)
{
    return write_export_table(path, inventory_table(EXPORT_FORMAT_MFCLOUD, items, {}));
}

int export_combined_yayoi(const QString &path, const std::vector<SalesLine> &sales_items,
                          const std::vector<Purchase> &purchase_items,
                          const std::vector<PaymentJournalEntry> &payments)
{
    return write_export_table(
        path, combined_table(EXPORT_FORMAT_YAYOI, sales_items, purchase_items, {}, {}, payments));
}

int export_combined_freee(const QString &path, const std::vector<SalesLine> &sales_items,
                          const std::vector<Purchase> &purchase_items,
                          const std::vector<PaymentJournalEntry> &payments)
{
    return write_export_table(
        path, combined_table(EXPORT_FORMAT_FREEE, sales_items, purchase_items, {}, {}, payments));
}

int export_combined_mfcloud(const QString &path, const std::vector<SalesLine> &sales_items,
                            const std::vector<Purchase> &purchase_items,
                            const std::vector<PaymentJournalEntry> &payments)
{
    return write_export_table(
        path, combined_table(EXPORT_FORMAT_MFCLOUD, sales_items, purchase_items, {}, {}, payments));
}

int export_combined_simple(const QString &path, const std::vector<SalesLine> &sales_items,
                           const std::vector<Purchase> &purchase_items, const PurchaseMatches &matches,
                           const InvoiceNumbers &numbers, const std::vector<PaymentJournalEntry> &payments)
{
    return write_export_table(
        path, combined_table(EXPORT_FORMAT_SIMPLE, sales_items, purchase_items, matches, numbers, payments));
}

int export_sales(const QString &format, const QString &path, const std::vector<SalesLine> &items,
                 const PurchaseMatches &matches, const InvoiceNumbers &numbers)
{
    return write_export_table(path, sales_table(format, items, matches, numbers));
}

int export_inventory(const QString &format, const QString &path, const std::vector<Purchase> &items,
                     const InvoiceNumbers &numbers)
{
    return write_export_table(path, inventory_table(format, items, numbers));
}

int export_combined(const QString &format, const QString &path, const std::vector<SalesLine> &sales_items,
                    const std::vector<Purchase> &purchase_items, const PurchaseMatches &matches,
                    const InvoiceNumbers &numbers, const std::vector<PaymentJournalEntry> &payments)
{
    return write_export_table(
        path, combined_table(format, sales_items, purchase_items, matches, numbers, payments));
}

} // namespace orvane
