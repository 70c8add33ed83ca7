#include "db/quotes.h"

#include "archive/archive_store.h"
#include "db/database.h"
#include "db/record_rows.h"
#include "db/sql_util.h"
#include "errors.h"
#include "money/money.h"
#include "tax/line_allocation.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>

namespace orvane {

namespace {

std::string select_quotes_sql(bool by_type)
{
    return quote_rows().select("FROM quotes q") + (by_type ? " WHERE q.document_type = ?" : "") +
           " ORDER BY q.created_at DESC, q.id DESC";
}

// purchase_mirror.matched_item_id has no foreign key: purchases matched to lines about to be
// deleted are unmatched first, or they would stay matched to nothing and never match again.
void clear_matches_of_quote_lines(SQLite::Database &db, std::int64_t quote_id)
{
    sql::exec(db,
              "UPDATE purchase_mirror SET matched_item_id = NULL, matched_quote_id = NULL, "
              "matched_product_name = NULL, matched_customer_name = NULL, matched_sales_amount = NULL, "
              "matched_invoice_date = NULL "
              "WHERE matched_item_id IN (SELECT id FROM quote_items WHERE quote_id = ?)",
              quote_id);
}

std::optional<QString> checked_tax_rounding(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString v = value->trimmed();
    if (v.isEmpty())
        return std::nullopt;
    if (v == QLatin1String("round") || v == QLatin1String("floor") || v == QLatin1String("ceil"))
        return v;
    throw ValueError(QStringLiteral("不正な端数処理: '%1'").arg(v));
}

std::optional<QString> checked_deadline(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    const QString v = value->trimmed().left(10);
    if (v.isEmpty())
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!pattern.match(v).hasMatch() || !QDate::fromString(v, QStringLiteral("yyyy-MM-dd")).isValid())
        throw ValueError(QStringLiteral("不正な日付: '%1'（YYYY-MM-DD の形で指定してください）").arg(v));
    return v;
}

} // namespace

std::int64_t create_quote(SQLite::Database &db, const QString &customer_name, const QString &project_name,
                          std::optional<std::int64_t> customer_id, const QString &notes,
                          const std::optional<QString> &created_at, const QString &document_type,
                          const std::optional<QString> &issued_at, const QString &honorific)
{
    const QString created = created_at && !created_at->isEmpty() ? *created_at : current_timestamp();
    sql::exec(
        db,
        "INSERT INTO quotes (customer_id, customer_name, project_name, status, created_at, document_type, "
        "issued_at, notes, honorific) VALUES (?, ?, ?, '作成中', ?, ?, ?, ?, ?)",
        customer_id, customer_name, project_name, created, document_type, issued_at, notes, honorific);
    return db.getLastInsertRowid();
}

std::int64_t create_quote(const QString &customer_name, const QString &project_name,
                          std::optional<std::int64_t> customer_id, const QString &notes,
                          const std::optional<QString> &created_at, const QString &document_type,
                          const std::optional<QString> &issued_at, const QString &honorific)
{
    return sql::write([&](SQLite::Database &db) {
        return create_quote(db, customer_name, project_name, customer_id, notes, created_at, document_type,
                            issued_at, honorific);
    });
}

void update_quote_header(SQLite::Database &db, std::int64_t quote_id, const QString &customer_name,
                         const QString &project_name, std::optional<std::int64_t> customer_id,
                         const QString &notes, const QString &date_field, const QString &date_value,
                         const QString &honorific)
{
    // Only these two column names can ever reach the statement, each in its own constant text.
    const char *query = "UPDATE quotes SET customer_id = ?, customer_name = ?, project_name = ?, notes = ?, "
                        "honorific = ? WHERE id = ?";
    bool with_date = false;
    if (!date_value.isEmpty() && date_field == QLatin1String("created_at")) {
        query = "UPDATE quotes SET customer_id = ?, customer_name = ?, project_name = ?, notes = ?, "
                "honorific = ?, created_at = ? WHERE id = ?";
        with_date = true;
    } else if (!date_value.isEmpty() && date_field == QLatin1String("issued_at")) {
        query = "UPDATE quotes SET customer_id = ?, customer_name = ?, project_name = ?, notes = ?, "
                "honorific = ?, issued_at = ? WHERE id = ?";
        with_date = true;
    }
    SQLite::Statement st(db, query);
    sql::bind_all(st, customer_id, customer_name, project_name, notes, honorific);
    if (with_date) {
        sql::bind(st, 6, date_value);
        sql::bind(st, 7, quote_id);
    } else {
        sql::bind(st, 6, quote_id);
    }
    st.exec();
}

void update_quote_header(std::int64_t quote_id, const QString &customer_name, const QString &project_name,
                         std::optional<std::int64_t> customer_id, const QString &notes,
                         const QString &date_field, const QString &date_value, const QString &honorific)
{
    sql::write([&](SQLite::Database &db) {
        update_quote_header(db, quote_id, customer_name, project_name, customer_id, notes, date_field,
                            date_value, honorific);
    });
}

void set_quote_tax_rounding(SQLite::Database &db, std::int64_t quote_id, const std::optional<QString> &value)
{
    sql::exec(db, "UPDATE quotes SET tax_rounding = ? WHERE id = ?", checked_tax_rounding(value), quote_id);
}

void set_quote_tax_rounding(std::int64_t quote_id, const std::optional<QString> &value)
{
    const std::optional<QString> checked = checked_tax_rounding(value); // refused before any connection
    sql::write([&](SQLite::Database &db) { set_quote_tax_rounding(db, quote_id, checked); });
}

void set_quote_deadline(SQLite::Database &db, std::int64_t quote_id, const QString &document_type,
                        const std::optional<QString> &value)
{
    const std::optional<QString> deadline = checked_deadline(value);
    if (document_type == DOCUMENT_TYPE_INVOICE)
        sql::exec(db, "UPDATE quotes SET due_date = ? WHERE id = ?", deadline, quote_id);
    else
        sql::exec(db, "UPDATE quotes SET validity_date = ? WHERE id = ?", deadline, quote_id);
}

void set_quote_deadline(std::int64_t quote_id, const QString &document_type,
                        const std::optional<QString> &value)
{
    const std::optional<QString> checked = checked_deadline(value);
    sql::write([&](SQLite::Database &db) { set_quote_deadline(db, quote_id, document_type, checked); });
}

std::int64_t add_quote_item(SQLite::Database &db, std::int64_t quote_id, const LineItem &item)
{
    sql::exec(
        db,
        "INSERT INTO quote_items (quote_id, product_name, product_detail, source_url, unit_price, quantity, "
        "unit, margin_rate, round_unit, round_mode, sale_price, fetched_at, tax_included, shop_name, "
        "invoice_number, inventory_mirror_id, tax_class) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?)",
        quote_id, item.product_name, item.product_detail, item.source_url, item.unit_price, item.quantity,
        item.unit, item.margin_rate, item.round_unit, item.round_mode, item.sale_price, current_timestamp(),
        item.tax_included, item.shop_name.trimmed(), item.invoice_number, item.inventory_mirror_id,
        tax_class_to_int(item.tax_class));
    return db.getLastInsertRowid();
}

std::int64_t add_quote_item(std::int64_t quote_id, const LineItem &item)
{
    return sql::write([&](SQLite::Database &db) { return add_quote_item(db, quote_id, item); });
}

void delete_quote_items(SQLite::Database &db, std::int64_t quote_id)
{
    clear_matches_of_quote_lines(db, quote_id);
    sql::exec(db, "DELETE FROM quote_items WHERE quote_id = ?", quote_id);
}

void delete_quote_items(std::int64_t quote_id)
{
    sql::write([&](SQLite::Database &db) { delete_quote_items(db, quote_id); });
}

void mark_as_invoice(SQLite::Database &db, std::int64_t quote_id)
{
    sql::exec(db, "UPDATE quotes SET document_type = ?, issued_at = ?, due_date = NULL WHERE id = ?",
              DOCUMENT_TYPE_INVOICE, current_timestamp(), quote_id);
}

void mark_as_invoice(std::int64_t quote_id)
{
    sql::write([&](SQLite::Database &db) { mark_as_invoice(db, quote_id); });
}

void revert_invoice_to_quote(SQLite::Database &db, std::int64_t quote_id)
{
    struct Matched
    {
        std::int64_t mirror_id;
        std::optional<std::int64_t> item_id;
    };
    std::vector<Matched> matched;
    {
        SQLite::Statement st(db,
                             "SELECT id, matched_item_id FROM purchase_mirror WHERE matched_quote_id = ?");
        sql::bind_all(st, quote_id);
        while (st.executeStep())
            matched.push_back({sql::integer(st.getColumn(0)), sql::opt_integer(st.getColumn(1))});
    }
    SQLite::Statement clear(db, "UPDATE purchase_mirror SET matched_item_id = NULL, matched_quote_id = NULL, "
                                "matched_product_name = NULL, matched_customer_name = NULL, "
                                "matched_sales_amount = NULL, matched_invoice_date = NULL WHERE id = ?");
    SQLite::Statement drop(db, "DELETE FROM inventory_allocations WHERE mirror_id = ? AND quote_item_id = ?");
    for (const Matched &m : matched) {
        // The match is cleared before its allocation goes, so nothing takes the purchase as still matched.
        clear.reset();
        sql::bind_all(clear, m.mirror_id);
        clear.exec();
        if (m.item_id) {
            drop.reset();
            sql::bind_all(drop, m.mirror_id, *m.item_id);
            drop.exec();
        }
    }
    sql::exec(db, "DELETE FROM purchase_match_candidates WHERE quote_id = ?", quote_id);
    sql::exec(db, "UPDATE quotes SET document_type = ?, issued_at = NULL, due_date = NULL WHERE id = ?",
              DOCUMENT_TYPE_QUOTE, quote_id);
    sql::exec(db,
              "UPDATE inventory_allocations SET status = 'reserved' WHERE status = 'confirmed' "
              "AND quote_item_id IN (SELECT id FROM quote_items WHERE quote_id = ?)",
              quote_id);
}

void revert_invoice_to_quote(std::int64_t quote_id)
{
    sql::write([&](SQLite::Database &db) { revert_invoice_to_quote(db, quote_id); });
}

void apply_tax_included_discount(SQLite::Database &db, std::int64_t quote_id)
{
    sql::exec(db, "UPDATE quote_items SET tax_included = 1 WHERE quote_id = ?", quote_id);
}

void apply_tax_included_discount(std::int64_t quote_id)
{
    sql::write([&](SQLite::Database &db) { apply_tax_included_discount(db, quote_id); });
}

void clear_tax_included(SQLite::Database &db, std::int64_t quote_id)
{
    sql::exec(db, "UPDATE quote_items SET tax_included = 0 WHERE quote_id = ?", quote_id);
}

void clear_tax_included(std::int64_t quote_id)
{
    sql::write([&](SQLite::Database &db) { clear_tax_included(db, quote_id); });
}

void set_quote_sent(SQLite::Database &db, std::int64_t quote_id, bool sent)
{
    sql::exec(db, "UPDATE quotes SET sent = ? WHERE id = ?", sent, quote_id);
}

void set_quote_sent(std::int64_t quote_id, bool sent)
{
    sql::write([&](SQLite::Database &db) { set_quote_sent(db, quote_id, sent); });
}

std::vector<Quote> list_quotes(SQLite::Database &db, const std::optional<QString> &document_type)
{
    SQLite::Statement st(db, select_quotes_sql(document_type.has_value()));
    if (document_type)
        sql::bind_all(st, *document_type);
    std::vector<Quote> quotes;
    while (st.executeStep())
        quotes.push_back(quote_rows().read(st));
    return quotes;
}

std::vector<Quote> list_quotes(const std::optional<QString> &document_type)
{
    return sql::read([&](SQLite::Database &db) { return list_quotes(db, document_type); });
}

std::vector<Quote> list_quotes_with_items(SQLite::Database &db, const std::optional<QString> &document_type)
{
    std::vector<Quote> quotes = list_quotes(db, document_type);
    QHash<std::int64_t, std::size_t> position;
    position.reserve(static_cast<qsizetype>(quotes.size()));
    for (std::size_t i = 0; i < quotes.size(); ++i)
        position.insert(quotes[i].id, i);

    std::string query = line_item_rows().select("FROM quote_items i");
    if (document_type)
        query += " JOIN quotes q ON q.id = i.quote_id WHERE q.document_type = ?";
    query += " ORDER BY i.id";
    SQLite::Statement st(db, query);
    if (document_type)
        sql::bind_all(st, *document_type);
    while (st.executeStep()) {
        LineItem line = line_item_rows().read(st);
        const auto it = position.constFind(line.quote_id);
        if (it != position.constEnd())
            quotes[*it].items.push_back(std::move(line));
    }
    return quotes;
}

namespace {

// The list's documents: all, those of one type, or the one with the given id (a list patched after
// a save reads only what changed).
std::vector<QuoteSummary> read_quote_summaries(SQLite::Database &db,
                                               const std::optional<QString> &document_type,
                                               std::optional<std::int64_t> only_id)
{
    std::vector<QuoteSummary> quotes;
    QHash<std::int64_t, std::size_t> position;
    {
        static const sql::RowReader<Quote> header =
            quote_rows_only({"id", "customer_name", "project_name", "created_at", "document_type",
                             "issued_at", "sent", "tax_rounding", "due_date", "customer_id"});
        std::string query = header.select("FROM quotes q");
        if (only_id)
            query += " WHERE q.id = ?";
        else if (document_type)
            query += " WHERE q.document_type = ?";
        query += " ORDER BY q.created_at DESC, q.id DESC";
        SQLite::Statement st(db, query);
        if (only_id)
            sql::bind_all(st, *only_id);
        else if (document_type)
            sql::bind_all(st, *document_type);
        while (st.executeStep()) {
            Quote h = header.read(st);
            QuoteSummary q;
            q.id = h.id;
            q.customer_name = std::move(h.customer_name);
            q.project_name = std::move(h.project_name);
            q.created_at = std::move(h.created_at);
            q.document_type = std::move(h.document_type);
            q.issued_at = std::move(h.issued_at);
            q.sent = h.sent;
            q.tax_rounding = std::move(h.tax_rounding);
            q.due_date = std::move(h.due_date);
            q.customer_id = h.customer_id;
            position.insert(q.id, quotes.size());
            quotes.push_back(std::move(q));
        }
    }
    // Only lines with an address carry it over; the flag asks for more than blanks.
    // Column 0 is the quote, the amounts follow, and the address comes last.
    static const sql::RowReader<LineItem> amounts =
        line_item_rows_only({"unit_price", "quantity", "sale_price", "tax_included", "tax_class"});
    std::string query =
        "SELECT i.quote_id, " + amounts.list() +
        ", CASE WHEN i.source_url IS NULL OR i.source_url = '' THEN NULL ELSE i.source_url END "
        "FROM quote_items i";
    if (only_id)
        query += " WHERE i.quote_id = ?";
    else if (document_type)
        query += " JOIN quotes q ON q.id = i.quote_id WHERE q.document_type = ?";
    query += " ORDER BY i.id";
    SQLite::Statement st(db, query);
    if (only_id)
        sql::bind_all(st, *only_id);
    else if (document_type)
        sql::bind_all(st, *document_type);
    while (st.executeStep()) {
        const auto it = position.constFind(sql::integer(st.getColumn(0)));
        if (it == position.constEnd())
            continue;
        QuoteSummary &q = quotes[*it];
        LineItem line = amounts.read(st, 1);
        q.has_tax_included = q.has_tax_included || line.tax_included;
        const int address = 1 + amounts.size();
        if (!q.has_source_url && !st.getColumn(address).isNull())
            q.has_source_url = !sql::text(st.getColumn(address)).trimmed().isEmpty();
        q.amounts.push_back(std::move(line));
    }
    return quotes;
}

} // namespace

std::vector<QuoteSummary> list_quote_summaries(SQLite::Database &db,
                                               const std::optional<QString> &document_type)
{
    return read_quote_summaries(db, document_type, std::nullopt);
}

std::optional<QuoteSummary> get_quote_summary(SQLite::Database &db, std::int64_t id)
{
    std::vector<QuoteSummary> one = read_quote_summaries(db, std::nullopt, id);
    if (one.empty())
        return std::nullopt;
    return std::move(one.front());
}

std::vector<Quote> list_quotes_with_items(const std::optional<QString> &document_type)
{
    return sql::read([&](SQLite::Database &db) { return list_quotes_with_items(db, document_type); });
}

std::optional<Quote> get_quote(SQLite::Database &db, std::int64_t quote_id)
{
    SQLite::Statement st(db, quote_rows().select("FROM quotes q WHERE q.id = ?"));
    sql::bind_all(st, quote_id);
    if (!st.executeStep())
        return std::nullopt;
    return quote_rows().read(st);
}

std::optional<Quote> get_quote(std::int64_t quote_id)
{
    return sql::read([&](SQLite::Database &db) { return get_quote(db, quote_id); });
}

void delete_quote(SQLite::Database &db, std::int64_t quote_id)
{
    clear_matches_of_quote_lines(db, quote_id);
    // Its archived files stay: what was sent must be kept for years; the history notes the deletion.
    record_document_cancelled(db, quote_id);
    // Lines, and through them allocations, candidates and per-line numbers, go by cascade.
    sql::exec(db, "DELETE FROM quotes WHERE id = ?", quote_id);
}

void delete_quote(std::int64_t quote_id)
{
    sql::write([&](SQLite::Database &db) { delete_quote(db, quote_id); });
}

std::vector<LineItem> list_quote_items(SQLite::Database &db, std::int64_t quote_id)
{
    SQLite::Statement st(db,
                         line_item_rows().select("FROM quote_items i WHERE i.quote_id = ? ORDER BY i.id"));
    sql::bind_all(st, quote_id);
    return line_item_rows().read_all(st);
}

std::vector<LineItem> list_quote_items(std::int64_t quote_id)
{
    return sql::read([&](SQLite::Database &db) { return list_quote_items(db, quote_id); });
}

std::vector<SalesLine> list_invoiced_sales_items(SQLite::Database &db)
{
    const auto &rows = sales_line_rows();
    SQLite::Statement st(db, rows.select("FROM quote_items i JOIN quotes q ON q.id = i.quote_id "
                                         // A combined invoice bills deliveries whose own invoices are the
                                         // sales already: counting it too would count them twice.
                                         "WHERE q.document_type = ? AND NOT EXISTS "
                                         "(SELECT 1 FROM combined_invoice_notes c WHERE c.invoice_id = q.id) "
                                         "ORDER BY q.issued_at DESC, q.id DESC, i.id ASC"));
    sql::bind_all(st, DOCUMENT_TYPE_INVOICE);
    std::vector<SalesLine> lines = rows.read_all(st);

    // The allotments are per invoice: the lines of one invoice are consecutive in this order.
    std::size_t begin = 0;
    while (begin < lines.size()) {
        std::size_t end = begin;
        std::vector<LineItem> group;
        while (end < lines.size() && lines[end].quote_id == lines[begin].quote_id) {
            const SalesLine &s = lines[end];
            LineItem li;
            li.id = s.item_id;
            li.quote_id = s.quote_id;
            li.product_name = s.product_name;
            li.unit_price = s.unit_price;
            li.quantity = s.quantity;
            li.unit = s.unit;
            li.sale_price = s.sale_price;
            li.tax_included = s.tax_included;
            li.tax_class = s.tax_class;
            li.shop_name = s.shop_name;
            li.invoice_number = s.invoice_number;
            group.push_back(std::move(li));
            ++end;
        }
        const TaxRounding rounding = lines[begin].tax_rounding;
        const QDate date =
            QDate::fromString(lines[begin].issued_at.value_or(QString()).left(10), Qt::ISODate);
        const RatesInForce rates = rates_in_force(date);
        // The shares once per invoice: the amounts and the profits are sums over them.
        const std::vector<LineRateShares> parts = allocate_lines_by_rate(group, rounding, rates);
        const std::vector<LineAllotment> amounts = line_amounts_of(parts);
        const std::vector<double> profits = line_profits_of(group, amounts, rates);
        for (std::size_t k = 0; k < group.size(); ++k) {
            SalesLine &s = lines[begin + k];
            s.rate_percent = rates.of(s.tax_class);
            // A discount divided over both rates: its reduced part, for the exports' tax categories.
            for (const LineRatePart &part : parts[k].parts) {
                if (part.tax_class == TaxClass::Reduced && s.tax_class != TaxClass::Reduced) {
                    s.reduced_part_ex = rational_to_double(part.net);
                    s.reduced_part_tax = static_cast<double>(part.tax);
                }
            }
            if (k < amounts.size()) {
                s.line_ex = rational_to_double(amounts[k].amount_ex);
                s.line_tax = static_cast<double>(amounts[k].tax_share);
            }
            if (k < profits.size())
                s.line_profit = profits[k];
        }
        begin = end;
    }
    return lines;
}

std::vector<SalesLine> list_invoiced_sales_items()
{
    return sql::read([&](SQLite::Database &db) { return list_invoiced_sales_items(db); });
}

} // namespace orvane
