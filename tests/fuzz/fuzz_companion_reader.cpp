// The companion ledger's reader: a companion database made here from the input, with a value of any
// type (NULL, integer, real, text, blob) in every column of every row. The read never fails on a
// row: every active purchase with a supplier row is either read (with a positive id) or counted as
// unreadable, and nothing else comes back.
#include "fuzz_common.h"
#include "purchases/haverlit_sync.h"
#include "text/invoice_number.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace orvane;

namespace {

// Reads the input front to back; past its end every read gives zero.
class Input
{
public:
    Input(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {}
    bool done() const { return m_pos >= m_size; }
    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    QByteArray chunk()
    {
        const size_t n = std::min<size_t>(byte() % 24, m_size - std::min(m_pos, m_size));
        QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return out;
    }
    std::int64_t integer()
    {
        std::uint64_t v = 0;
        const int n = byte() % 9;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | byte();
        return static_cast<std::int64_t>(v);
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Binds a value of the type the input chooses.
void bind_any(SQLite::Statement &st, int index, Input &in)
{
    switch (in.byte() % 6) {
    case 0:
        st.bind(index);
        break;
    case 1:
        st.bind(index, static_cast<int64_t>(in.integer()));
        break;
    case 2: {
        const std::int64_t bits = in.integer();
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        st.bind(index, d);
        break;
    }
    case 3: {
        const QByteArray text = in.chunk();
        st.bind(index, text.constData(), int(text.size()));
        break;
    }
    case 4: {
        const QByteArray blob = in.chunk();
        st.bind(index, static_cast<const void *>(blob.constData()), int(blob.size()));
        break;
    }
    default:
        // Text that looks like a number, the companion's likeliest slip.
        st.bind(index, QString::number(in.integer() % 100000).append(QStringLiteral(" ")).toStdString());
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    const uint8_t flags = in.byte();
    // Columns without declared types take whatever they are given, as a careless companion would.
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec((flags & 1) ? "CREATE TABLE whitelist (id, display_name, address, invoice_number)"
                        : "CREATE TABLE whitelist (id, display_name, address)");
    db.exec("CREATE TABLE purchases (id, whitelist_id, item_name, quantity, unit_price, total_price, "
            "purchase_date, is_cancelled)");
    const int suppliers = in.byte() % 5;
    for (int i = 0; i < suppliers; ++i) {
        SQLite::Statement st(db, (flags & 1) ? "INSERT INTO whitelist VALUES (?, ?, ?, ?)"
                                             : "INSERT INTO whitelist VALUES (?, ?, ?)");
        // Mostly small integer ids, so that purchases find their supplier.
        if (in.byte() % 4)
            st.bind(1, i + 1);
        else
            bind_any(st, 1, in);
        bind_any(st, 2, in);
        bind_any(st, 3, in);
        if (flags & 1)
            bind_any(st, 4, in);
        st.exec();
    }
    while (!in.done()) {
        SQLite::Statement st(db, "INSERT INTO purchases VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (int column = 1; column <= 8; ++column) {
            const uint8_t choice = in.byte();
            if (column == 2 && choice % 3)
                st.bind(2, int(choice % 6));
            else if (column == 8 && choice % 3)
                st.bind(8, 0);
            else
                bind_any(st, column, in);
        }
        st.exec();
    }

    const int active =
        db.execAndGet("SELECT count(*) FROM purchases p JOIN whitelist w ON p.whitelist_id = w.id "
                      "WHERE p.is_cancelled = 0")
            .getInt();
    db.exec("BEGIN");
    const HaverlitRead read = read_haverlit_purchases(db);
    db.exec("COMMIT");
    FUZZ_EXPECT(int(read.purchases.size() + read.unreadable.size()) == active);
    for (const HaverlitPurchase &h : read.purchases) {
        FUZZ_EXPECT(h.purchase.source_purchase_id > 0);
        FUZZ_EXPECT(std::isfinite(h.purchase.quantity) && std::isfinite(h.purchase.unit_price) &&
                    std::isfinite(h.purchase.total_price));
        FUZZ_EXPECT(h.supplier_invoice_number.has_value() <= bool(flags & 1));
        const QString number = normalize_registration_number(h.supplier_invoice_number.value_or(QString()));
        FUZZ_EXPECT(number.isEmpty() || number.size() == 14);
    }
    for (const UnreadableRow &u : read.unreadable) {
        FUZZ_EXPECT(!u.reason.isEmpty());
        FUZZ_EXPECT(!u.source_purchase_id || *u.source_purchase_id > 0);
    }
    return 0;
}
