// Record operations on the purchase side: the purchase mirror (synced and hand-entered purchases),
// stock allocations, matches and match candidates, and invoice registration numbers.
// Forms without a connection argument open their own and commit once; the forms taking a
// connection run inside the caller's transaction (the sync and the matching run use those).
#pragma once

#include "db/records.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

inline const QString ALLOCATION_RESERVED = QStringLiteral("reserved");
inline const QString ALLOCATION_CONFIRMED = QStringLiteral("confirmed");
inline const QString PURCHASE_SOURCE_HAVERLIT = QStringLiteral("haverlit");
inline const QString PURCHASE_SOURCE_MANUAL = QStringLiteral("manual");

// --- Writing the mirror ---------------------------------------------------------------------------

// Inserts the purchase, or overwrites the seven copied fields and synced_at of the row with the same
// source_purchase_id; matches, allocations, flags and numbers stay.
void upsert_purchase_mirror(const PurchaseInput &purchase);
void upsert_purchase_mirror(SQLite::Database &db, const PurchaseInput &purchase);

// Rows not manual and not in keep_source_ids: stamped source_removed_at when allocated, else deleted.
// Returns the number deleted.
int prune_purchase_mirror(const QSet<std::int64_t> &keep_source_ids);
int prune_purchase_mirror(SQLite::Database &db, const QSet<std::int64_t> &keep_source_ids);

// The sync's bulk form of upsert_purchase_mirror, inside the caller's transaction: the existing rows
// are read once, and only purchases that are new or differ in one of the seven fields are written
// (synced_at = now on those); a sync that finds nothing changed writes nothing.
struct MirrorUpsertCounts
{
    int inserted = 0;
    int updated = 0;
    int unchanged = 0;
};
MirrorUpsertCounts upsert_purchase_mirror_rows(SQLite::Database &db,
                                               const std::vector<PurchaseInput> &purchases);

// --- Reading purchases (lists ordered by purchase_date desc, id desc) ------------------------------

// Rows with no match and no allocation; plain columns (seller_name empty).
std::vector<Purchase> list_unmatched_purchase_mirror();
std::vector<Purchase> list_unmatched_purchase_mirror(SQLite::Database &db);
// The matching's inputs, read narrow (a run reads every invoiced line: the whole record of each
// would cost more than the matching itself).
struct MatchingLine
{
    std::int64_t item_id = 0;
    std::int64_t quote_id = 0;
    std::optional<QString> issued_at;
    QString source_url;
    double unit_price = 0;
    std::int64_t quantity = 1;
    double sale_price = 0;
    QString product_name;
    QString customer_name;
};
struct MatchingPurchase
{
    std::int64_t id = 0;
    QString purchase_date;
    QString supplier_address;
    double total_price = 0;
    QString item_name;
};
// The invoiced lines that have a product page and no purchase matched to them, in the order of
// list_invoiced_sales_items; and the purchases without a match and without any allocation, in the
// order of the purchase lists.
std::vector<MatchingLine> list_unmatched_lines_for_matching(SQLite::Database &db);
std::vector<MatchingPurchase> list_unmatched_purchases_for_matching(SQLite::Database &db);
// Every row, with seller_name.
std::vector<Purchase> list_all_purchase_mirror();
std::vector<Purchase> list_all_purchase_mirror(SQLite::Database &db);
// Every row, with seller_name and remaining_quantity (the bulk read of the screens).
std::vector<Purchase> list_purchases_with_remaining();
std::vector<Purchase> list_purchases_with_remaining(SQLite::Database &db);
std::optional<Purchase> get_purchase_mirror(std::int64_t mirror_id);
std::optional<Purchase> get_purchase_mirror(SQLite::Database &db, std::int64_t mirror_id);
// Not dismissed and without any allocation.
std::vector<Purchase> list_inventory_items();
std::vector<Purchase> list_inventory_items(SQLite::Database &db);
// Dismissed, allocated or not.
std::vector<Purchase> list_dismissed_inventory_items();
std::vector<Purchase> list_dismissed_inventory_items(SQLite::Database &db);
// matched_item_id → the matched purchase (one of them when several share a line).
QMap<std::int64_t, Purchase> get_purchase_mirror_matches_by_item_id();
QMap<std::int64_t, Purchase> get_purchase_mirror_matches_by_item_id(SQLite::Database &db);
QSet<std::int64_t> get_matched_item_ids();
QSet<std::int64_t> get_matched_item_ids(SQLite::Database &db);
// Nothing when the line does not exist.
std::optional<SalesItemShopContext> get_sales_item_shop_context(std::int64_t item_id);
std::optional<SalesItemShopContext> get_sales_item_shop_context(SQLite::Database &db, std::int64_t item_id);

// --- Manual purchases ------------------------------------------------------------------------------

// source_purchase_id -1, -2, ...; total_price = quantity × unit_price rounded half to even.
std::int64_t add_manual_purchase_mirror(const QString &item_name, double quantity, double unit_price,
                                        const QString &purchase_date, const QString &supplier_name = {},
                                        const QString &supplier_address = {},
                                        bool entered_as_exclusive = false, double tax_rate = 0.1);
std::int64_t add_manual_purchase_mirror(SQLite::Database &db, const QString &item_name, double quantity,
                                        double unit_price, const QString &purchase_date,
                                        const QString &supplier_name = {},
                                        const QString &supplier_address = {},
                                        bool entered_as_exclusive = false, double tax_rate = 0.1);
// Only manual rows; true when a row changed / was deleted.
bool update_manual_purchase_mirror(std::int64_t mirror_id, const QString &item_name, double quantity,
                                   double unit_price, const QString &purchase_date,
                                   const QString &supplier_name = {}, const QString &supplier_address = {},
                                   bool entered_as_exclusive = false, double tax_rate = 0.1);
bool update_manual_purchase_mirror(SQLite::Database &db, std::int64_t mirror_id, const QString &item_name,
                                   double quantity, double unit_price, const QString &purchase_date,
                                   const QString &supplier_name = {}, const QString &supplier_address = {},
                                   bool entered_as_exclusive = false, double tax_rate = 0.1);
bool delete_manual_purchase_mirror(std::int64_t mirror_id);
bool delete_manual_purchase_mirror(SQLite::Database &db, std::int64_t mirror_id);

// --- Stock -----------------------------------------------------------------------------------------

// Rows whose source is not removed and whose remaining quantity is above 0 (remaining_quantity set).
std::vector<Purchase> list_available_purchase_mirror_for_picker();
std::vector<Purchase> list_available_purchase_mirror_for_picker(SQLite::Database &db);
// Quantity minus all allocations; 0 when the row does not exist.
double get_purchase_mirror_remaining_quantity(std::int64_t mirror_id);
double get_purchase_mirror_remaining_quantity(SQLite::Database &db, std::int64_t mirror_id);
// What one line holds of one purchase: the sum of its allocations of it.
double get_line_allocated_quantity(SQLite::Database &db, std::int64_t mirror_id, std::int64_t quote_item_id);
// Returns the new allocation id; status "reserved" or "confirmed" (anything else throws ValueError).
std::int64_t create_inventory_allocation(std::int64_t mirror_id, std::int64_t quote_item_id, double quantity,
                                         const QString &status = ALLOCATION_RESERVED);
std::int64_t create_inventory_allocation(SQLite::Database &db, std::int64_t mirror_id,
                                         std::int64_t quote_item_id, double quantity,
                                         const QString &status = ALLOCATION_RESERVED);
void confirm_inventory_allocations_for_quote(std::int64_t quote_id);
void confirm_inventory_allocations_for_quote(SQLite::Database &db, std::int64_t quote_id);
// Every allocation, by id (the bulk read of the screens).
std::vector<Allocation> list_inventory_allocations();
std::vector<Allocation> list_inventory_allocations(SQLite::Database &db);
QSet<std::int64_t> list_quote_ids_with_removed_source_allocations();
QSet<std::int64_t> list_quote_ids_with_removed_source_allocations(SQLite::Database &db);
void set_purchase_mirror_dismissed(std::int64_t mirror_id, bool dismissed);
void set_purchase_mirror_dismissed(SQLite::Database &db, std::int64_t mirror_id, bool dismissed);

// --- Matches ---------------------------------------------------------------------------------------

// Writes the six matched columns and allocates the remaining quantity (when above 0) as confirmed.
void set_purchase_mirror_match(std::int64_t mirror_id, std::int64_t item_id, std::int64_t quote_id,
                               const QString &product_name, const QString &customer_name, double sales_amount,
                               const QString &invoice_date);
void set_purchase_mirror_match(SQLite::Database &db, std::int64_t mirror_id, std::int64_t item_id,
                               std::int64_t quote_id, const QString &product_name,
                               const QString &customer_name, double sales_amount,
                               const QString &invoice_date);
// Clears the six columns and deletes the allocations of exactly (purchase, matched line).
void clear_purchase_mirror_match(std::int64_t mirror_id);
void clear_purchase_mirror_match(SQLite::Database &db, std::int64_t mirror_id);

// One fixed match of a matching run: the values that set_purchase_mirror_match writes.
struct MatchFix
{
    std::int64_t mirror_id = 0;
    std::int64_t item_id = 0;
    std::int64_t quote_id = 0;
    QString product_name;
    QString customer_name;
    double sales_amount = 0;
    QString invoice_date;
};
// set_purchase_mirror_match for each fix in order, with the statements prepared once; inside the
// caller's transaction.
void set_purchase_mirror_matches(SQLite::Database &db, const std::vector<MatchFix> &fixes);

// --- Candidates ------------------------------------------------------------------------------------

void clear_all_purchase_match_candidates();
void clear_all_purchase_match_candidates(SQLite::Database &db);
std::int64_t add_purchase_match_candidate(std::int64_t mirror_id, std::int64_t item_id, std::int64_t quote_id,
                                          const QString &product_name, const QString &customer_name,
                                          double sales_amount, const QString &invoice_date);
std::int64_t add_purchase_match_candidate(SQLite::Database &db, std::int64_t mirror_id, std::int64_t item_id,
                                          std::int64_t quote_id, const QString &product_name,
                                          const QString &customer_name, double sales_amount,
                                          const QString &invoice_date);
// add_purchase_match_candidate for each row in order (id and created_at of the inputs are ignored),
// with one prepared statement; inside the caller's transaction.
void add_purchase_match_candidates(SQLite::Database &db, const std::vector<MatchCandidate> &candidates);
// mirror_id → its candidates by candidate id, in one query.
QMap<std::int64_t, std::vector<MatchCandidate>> list_all_purchase_match_candidates_grouped();
QMap<std::int64_t, std::vector<MatchCandidate>>
list_all_purchase_match_candidates_grouped(SQLite::Database &db);
// Purchases in the inventory list (not dismissed, nothing allocated) that wait for a candidate
// to be chosen.
int count_pending_purchase_matches();
int count_pending_purchase_matches(SQLite::Database &db);
// Fixes the match stored in the candidate (mirror_id, item_id) and drops all candidates of the
// purchase; nothing when there is no such candidate.
void resolve_purchase_match_candidate(std::int64_t mirror_id, std::int64_t item_id);
void resolve_purchase_match_candidate(SQLite::Database &db, std::int64_t mirror_id, std::int64_t item_id);
void dismiss_purchase_match_candidates(std::int64_t mirror_id);
void dismiss_purchase_match_candidates(SQLite::Database &db, std::int64_t mirror_id);

// --- Registration numbers --------------------------------------------------------------------------

QMap<QString, QString> get_supplier_invoice_numbers();
QMap<QString, QString> get_supplier_invoice_numbers(SQLite::Database &db);
// Trims the name (empty throws ValueError); an empty number deletes the name's row.
void set_supplier_invoice_number(const QString &supplier_name, const QString &registration_number);
void set_supplier_invoice_number(SQLite::Database &db, const QString &supplier_name,
                                 const QString &registration_number);
// Takes over a number from the companion without overwriting; true when it was stored.
bool import_supplier_invoice_number(const QString &supplier_name, const QString &registration_number);
bool import_supplier_invoice_number(SQLite::Database &db, const QString &supplier_name,
                                    const QString &registration_number);
QMap<std::int64_t, QString> get_purchase_invoice_numbers();
QMap<std::int64_t, QString> get_purchase_invoice_numbers(SQLite::Database &db);
void set_purchase_invoice_number(std::int64_t mirror_id, const QString &registration_number);
void set_purchase_invoice_number(SQLite::Database &db, std::int64_t mirror_id,
                                 const QString &registration_number);
// The older per-line table overridden by every line's own non-empty invoice_number.
QMap<std::int64_t, QString> get_item_invoice_numbers();
QMap<std::int64_t, QString> get_item_invoice_numbers(SQLite::Database &db);
void set_item_invoice_number(std::int64_t item_id, const QString &registration_number);
void set_item_invoice_number(SQLite::Database &db, std::int64_t item_id, const QString &registration_number);

} // namespace orvane
