// Gathering a period's delivery notes into one invoice, and the links that mark them billed
// (table combined_invoice_notes).
#include "billing/combined_invoice.h"

#include "db/database.h"
#include "db/sql_util.h"
#include "errors.h"
#include "money/money.h"

#include <QSet>

namespace orvane {

namespace {

QString note_number(const QString &issued_at, std::int64_t id)
{
    return quote_number_text(issued_at, id).value_or(QStringLiteral("-%1").arg(id));
}

QString japanese_date(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy年MM月dd日"));
}

QDate date_of(const QString &text)
{
    return QDate::fromString(text.left(10), Qt::ISODate);
}

// The cost of a note's lines of one class, for the gross profit of a one-line-per-note invoice.
double cost_of_class(const std::vector<LineItem> &items, TaxClass tax_class)
{
    double cost = 0;
    for (const LineItem &item : items) {
        if (item.tax_class == tax_class)
            cost += item.unit_price * static_cast<double>(item.quantity);
    }
    return cost;
}

QString period_title(const BillingPeriod &period)
{
    return QStringLiteral("%1〜%2 ご納品分")
        .arg(period.from.toString(QStringLiteral("yyyy年MM月dd日")),
             period.to.toString(QStringLiteral("MM月dd日")));
}

} // namespace

QString billed_mark(const QString &invoice_number)
{
    return QStringLiteral("請求済（%1）").arg(invoice_number);
}

std::vector<DeliveryNote> list_delivery_notes(SQLite::Database &db, std::optional<std::int64_t> customer_id,
                                              const QString &customer_name, const BillingPeriod &period)
{
    // A customer of the master matches by id, and also its documents written before it was linked.
    SQLite::Statement st(db,
                         "SELECT q.id, q.project_name, q.issued_at, q.tax_rounding, l.invoice_id, "
                         "inv.issued_at FROM quotes q "
                         "LEFT JOIN combined_invoice_notes l ON l.note_id = q.id "
                         "LEFT JOIN quotes inv ON inv.id = l.invoice_id "
                         "WHERE q.document_type = '請求書' AND q.issued_at IS NOT NULL "
                         "AND substr(q.issued_at, 1, 10) BETWEEN ? AND ? "
                         "AND (q.customer_id = ? OR (q.customer_id IS NULL AND q.customer_name = ?)) "
                         "AND NOT EXISTS (SELECT 1 FROM combined_invoice_notes c WHERE c.invoice_id = q.id) "
                         "ORDER BY q.issued_at, q.id");
    sql::bind(st, 1, period.from.toString(Qt::ISODate));
    sql::bind(st, 2, period.to.toString(Qt::ISODate));
    if (customer_id)
        sql::bind(st, 3, *customer_id);
    else
        st.bind(3);
    sql::bind(st, 4, customer_name);
    std::vector<DeliveryNote> notes;
    while (st.executeStep()) {
        DeliveryNote note;
        note.quote_id = st.getColumn(0).getInt64();
        note.project_name = QString::fromUtf8(st.getColumn(1).getText());
        const QString issued = QString::fromUtf8(st.getColumn(2).getText());
        note.number = note_number(issued, note.quote_id);
        note.date = date_of(issued);
        if (!st.getColumn(3).isNull())
            note.tax_rounding = QString::fromUtf8(st.getColumn(3).getText());
        if (!st.getColumn(4).isNull()) {
            note.billed_invoice_id = st.getColumn(4).getInt64();
            note.billed_invoice_number =
                note_number(QString::fromUtf8(st.getColumn(5).getText()), *note.billed_invoice_id);
        }
        notes.push_back(std::move(note));
    }
    for (DeliveryNote &note : notes) {
        note.items = list_quote_items(db, note.quote_id);
        const Totals totals = calculate_totals(note.items, note.tax_rounding, note.date);
        note.subtotal = totals.subtotal;
        note.total = totals.total;
    }
    return notes;
}

std::vector<LineItem> combined_invoice_lines(const std::vector<DeliveryNote> &notes, CombinedLayout layout)
{
    std::vector<LineItem> lines;
    for (const DeliveryNote &note : notes) {
        const QString label = QStringLiteral("納品書 %1（%2）").arg(note.number, japanese_date(note.date));
        if (layout == CombinedLayout::Grouped) {
            LineItem heading;
            heading.product_name = label;
            heading.quantity = 0;
            heading.unit.clear();
            heading.round_mode = QStringLiteral("none");
            lines.push_back(heading);
            for (LineItem item : note.items) {
                item.id = 0;
                item.quote_id = 0;
                // The stock stays with the delivery's own line, which reserved it.
                item.inventory_mirror_id.reset();
                lines.push_back(std::move(item));
            }
            continue;
        }
        const TaxBreakdown breakdown = compute_tax_breakdown(note.items, note.tax_rounding, note.date);
        for (const RateAmount &rate : breakdown.rates) {
            LineItem line;
            line.product_name = label;
            if (breakdown.rates.size() > 1)
                line.product_name += QStringLiteral("（%1%対象）").arg(rate.rate_percent);
            if (!note.project_name.isEmpty())
                line.product_detail = note.project_name;
            line.quantity = 1;
            line.unit = QStringLiteral("式");
            line.round_mode = QStringLiteral("none");
            line.sale_price = rate.net;
            line.unit_price = cost_of_class(note.items, rate.tax_class);
            line.tax_class = rate.tax_class;
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

std::int64_t create_combined_invoice(SQLite::Database &db, const CombinedInvoiceRequest &request)
{
    if (request.note_ids.empty())
        throw ValueError(QStringLiteral("請求書にまとめる納品書を選んでください。"));
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    std::vector<DeliveryNote> notes;
    QSet<std::int64_t> seen;
    SQLite::Statement st(db, "SELECT document_type, customer_id, customer_name, issued_at, tax_rounding, "
                             "project_name FROM quotes WHERE id = ?");
    for (const std::int64_t id : request.note_ids) {
        if (seen.contains(id))
            continue;
        seen.insert(id);
        st.reset();
        sql::bind(st, 1, id);
        if (!st.executeStep())
            throw ValueError(QStringLiteral("選んだ納品書（ID %1）は削除されています。").arg(id));
        const QString type = QString::fromUtf8(st.getColumn(0).getText());
        const bool same_customer =
            request.customer_id && !st.getColumn(1).isNull()
                ? st.getColumn(1).getInt64() == *request.customer_id
                : QString::fromUtf8(st.getColumn(2).getText()) == request.customer_name;
        if (type != DOCUMENT_TYPE_INVOICE || st.getColumn(3).isNull() || !same_customer)
            throw ValueError(QStringLiteral("ID %1 はこの顧客の納品書ではありません。").arg(id));
        DeliveryNote note;
        note.quote_id = id;
        const QString issued = QString::fromUtf8(st.getColumn(3).getText());
        note.number = note_number(issued, id);
        note.date = date_of(issued);
        if (!st.getColumn(4).isNull())
            note.tax_rounding = QString::fromUtf8(st.getColumn(4).getText());
        note.project_name = QString::fromUtf8(st.getColumn(5).getText());
        if (const auto billed = billed_by(db, id))
            throw ValueError(
                QStringLiteral("納品書 %1 は請求書 %2 で請求済みです。二重に請求することはできません。")
                    .arg(note.number, billed->second));
        notes.push_back(std::move(note));
    }
    for (DeliveryNote &note : notes)
        note.items = list_quote_items(db, note.quote_id);

    const QDate issue = request.issue_date.isValid() ? request.issue_date : QDate::currentDate();
    const QString issued_at =
        QDateTime(issue, QTime::currentTime()).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    const std::int64_t invoice_id =
        create_quote(db, request.customer_name, period_title(request.period), request.customer_id, {},
                     issued_at, DOCUMENT_TYPE_INVOICE, issued_at, request.honorific);
    for (const LineItem &line : combined_invoice_lines(notes, request.layout))
        add_quote_item(db, invoice_id, line);
    if (request.due_date.isValid())
        set_quote_deadline(db, invoice_id, DOCUMENT_TYPE_INVOICE, request.due_date.toString(Qt::ISODate));
    SQLite::Statement link(db,
                           "INSERT INTO combined_invoice_notes (note_id, invoice_id, position, created_at) "
                           "VALUES (?, ?, ?, ?)");
    const QString now = current_timestamp();
    for (std::size_t i = 0; i < notes.size(); ++i) {
        link.reset();
        sql::bind(link, 1, notes[i].quote_id);
        sql::bind(link, 2, invoice_id);
        sql::bind(link, 3, static_cast<std::int64_t>(i));
        sql::bind(link, 4, now);
        link.exec();
    }
    tx.commit();
    return invoice_id;
}

std::optional<std::pair<std::int64_t, QString>> billed_by(SQLite::Database &db, std::int64_t note_id)
{
    SQLite::Statement st(db, "SELECT inv.id, inv.issued_at FROM combined_invoice_notes l "
                             "JOIN quotes inv ON inv.id = l.invoice_id WHERE l.note_id = ?");
    sql::bind(st, 1, note_id);
    if (!st.executeStep())
        return std::nullopt;
    const std::int64_t id = st.getColumn(0).getInt64();
    return std::make_pair(id, note_number(QString::fromUtf8(st.getColumn(1).getText()), id));
}

QHash<std::int64_t, QString> billed_numbers(SQLite::Database &db)
{
    QHash<std::int64_t, QString> numbers;
    SQLite::Statement st(db, "SELECT l.note_id, inv.id, inv.issued_at FROM combined_invoice_notes l "
                             "JOIN quotes inv ON inv.id = l.invoice_id");
    while (st.executeStep())
        numbers.insert(st.getColumn(0).getInt64(),
                       note_number(QString::fromUtf8(st.getColumn(2).getText()), st.getColumn(1).getInt64()));
    return numbers;
}

std::vector<std::int64_t> notes_of_invoice(SQLite::Database &db, std::int64_t invoice_id)
{
    SQLite::Statement st(db,
                         "SELECT note_id FROM combined_invoice_notes WHERE invoice_id = ? ORDER BY position");
    sql::bind(st, 1, invoice_id);
    std::vector<std::int64_t> ids;
    while (st.executeStep())
        ids.push_back(st.getColumn(0).getInt64());
    return ids;
}

void release_notes(SQLite::Database &db, std::int64_t invoice_id)
{
    SQLite::Statement st(db, "DELETE FROM combined_invoice_notes WHERE invoice_id = ?");
    sql::bind(st, 1, invoice_id);
    st.exec();
}

} // namespace orvane
