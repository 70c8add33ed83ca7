// The services' own import layouts and what they share with the application's layouts: golden files
// of a small fixture, every invoice's rows adding up to its printed total (a discount divided over
// both rates, each rate under its tax category), the user's names, the preview of what code page
// 932 cannot hold, and the one rule for such characters.
#include "accounting/accounting_mapping.h"
#include "accounting/export_preview.h"
#include "accounting/official_layouts.h"
#include "db/database.h"
#include "export/export_job.h"
#include "money/money.h"
#include "payments/payments.h"
#include "tax/tax_rates.h"
#include "testutil.h"
#include "text/cp932_fit.h"

#include <QDir>
#include <QFile>
#include <QtTest/QTest>

using namespace orvane;

namespace {

const QString GOLDEN_DIR = QStringLiteral(ORVANE_TEST_SOURCE_DIR "/core/golden");

struct Fixture
{
    std::int64_t one_rate = 0;   // one line, a stored due date
    std::int64_t two_prices = 0; // two lines whose prices have halves, no due date
    std::int64_t purchase = 0;
};

// The lines of each invoice as they were stored, for its printed total.
QMap<std::int64_t, std::vector<LineItem>> &stored_lines()
{
    static QMap<std::int64_t, std::vector<LineItem>> lines;
    return lines;
}

LineItem line(const QString &name, double sale_price, std::int64_t quantity,
              TaxClass tax_class = TaxClass::Standard)
{
    LineItem item;
    item.tax_class = tax_class;
    item.product_name = name;
    item.sale_price = sale_price;
    item.unit_price = sale_price * 0.8;
    item.quantity = quantity;
    return item;
}

std::int64_t invoice(const QString &customer, const QString &project, const QString &issued,
                     const std::vector<LineItem> &lines)
{
    const std::int64_t id =
        create_quote(customer, project, std::nullopt, {}, issued, DOCUMENT_TYPE_INVOICE, issued);
    for (const LineItem &l : lines) {
        const std::int64_t item_id = add_quote_item(id, l);
        if (l.tax_class == TaxClass::Reduced) {
            SQLite::Database db = get_connection();
            SQLite::Statement st(db, "UPDATE quote_items SET tax_class = 1 WHERE id = ?");
            st.bind(1, static_cast<int64_t>(item_id));
            st.exec();
        }
    }
    stored_lines()[id] = lines;
    return id;
}

// One invoice with one rate, one with two prices that round, one purchase from a registered shop.
Fixture make_fixture()
{
    init_db();
    Fixture f;
    f.one_rate =
        invoice(QStringLiteral("山田商事"), QStringLiteral("PC入替"), QStringLiteral("2026-03-05 10:00:00"),
                {line(QStringLiteral("ノートPC設定"), 52200, 1)});
    set_quote_deadline(f.one_rate, DOCUMENT_TYPE_INVOICE, QStringLiteral("2026-04-30"));
    f.two_prices = invoice(QStringLiteral("佐藤工業"), QStringLiteral("ケーブル類"),
                           QStringLiteral("2026-03-10 09:00:00"),
                           {line(QStringLiteral("USB-C ケーブル"), 1234.5, 1),
                            line(QStringLiteral("緑茶（軽減税率）"), 99.5, 3, TaxClass::Reduced)});
    f.purchase = add_manual_purchase_mirror(QStringLiteral("SSD 1TB"), 2, 2750, QStringLiteral("2026-03-07"),
                                            QStringLiteral("ツクモ"));
    set_supplier_invoice_number(QStringLiteral("ツクモ"), QStringLiteral("T1234567890123"));
    // The first invoice paid by transfer less the customer's bank fee of 440 yen.
    Payment paid;
    paid.invoice_id = f.one_rate;
    paid.paid_on = QStringLiteral("2026-04-30");
    paid.amount = 57420 - 440;
    paid.fee = 440;
    record_payment(paid, QDate(2026, 5, 1));
    return f;
}

// The printed total of an invoice: the document's total by rate, in whole yen.
std::int64_t printed_total(std::int64_t quote_id)
{
    const std::optional<Quote> q = get_quote(quote_id);
    const TaxBreakdown totals = compute_tax_breakdown(stored_lines().value(quote_id), q->tax_rounding,
                                                      QDate::fromString(q->issued_at->left(10), Qt::ISODate));
    return static_cast<std::int64_t>(round_half_even(totals.total));
}

QByteArray file_bytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

CsvTable read_rows(const QString &path, bool cp932)
{
    const QByteArray bytes = file_bytes(path);
    return parse_csv(cp932 ? decode_cp932(bytes) : decode_utf8_lossy(bytes));
}

std::int64_t cell_yen(const CsvRow &row, int column)
{
    return column < row.size() ? row.at(column).toLongLong() : 0;
}

} // namespace

class TestAccountingLayouts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each official layout of the fixture, byte for byte.
    void golden_files_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("golden");
        QTest::newRow("弥生インポート形式") << SERVICE_YAYOI << QStringLiteral("combined_yayoi_import.csv");
        QTest::newRow("freee 取引インポート") << SERVICE_FREEE << QStringLiteral("combined_freee_import.csv");
        QTest::newRow("マネーフォワード 仕訳帳") << SERVICE_MF << QStringLiteral("combined_mf_import.csv");
    }
    void golden_files()
    {
        QFETCH(QString, format);
        QFETCH(QString, golden);
        test::Sandbox sandbox;
        make_fixture();
        const QString out = sandbox.path(golden);
        const ExportInputs inputs = read_export_inputs(ExportKind::Combined, format, {}, {});
        // An invoice of one rate, one of two rates (a slip of two rows), a purchase and a payment
        // with a deducted fee (a slip of two rows in 弥生 and マネーフォワード).
        const int written = write_export(ExportKind::Combined, format, out, inputs);
        const QByteArray expected = file_bytes(QDir(GOLDEN_DIR).filePath(golden));
        const QByteArray actual = file_bytes(out);
        if (actual != expected) {
            // Kept for a look at what changed.
            QFile keep(QDir::temp().filePath(golden + QStringLiteral(".actual")));
            if (keep.open(QIODevice::WriteOnly))
                keep.write(actual);
        }
        QVERIFY2(!expected.isEmpty(), qPrintable(golden));
        QCOMPARE(written, 6);
        QCOMPARE(actual, expected);
    }

    // In every journal layout the sales rows of an invoice add up to the total printed on it.
    void invoice_rows_add_up_to_printed_total_data()
    {
        QTest::addColumn<QString>("format");
        for (const QString &format : {EXPORT_FORMAT_YAYOI, EXPORT_FORMAT_FREEE, EXPORT_FORMAT_MFCLOUD,
                                      SERVICE_YAYOI, SERVICE_FREEE, SERVICE_MF})
            QTest::newRow(qPrintable(format)) << format;
    }
    void invoice_rows_add_up_to_printed_total()
    {
        QFETCH(QString, format);
        test::Sandbox sandbox;
        const Fixture f = make_fixture();
        // A third invoice whose tax rounds up, so that the document's own rounding counts.
        const std::int64_t ceil_invoice =
            invoice(QStringLiteral("鈴木"), QStringLiteral("修理"), QStringLiteral("2026-03-12 11:00:00"),
                    {line(QStringLiteral("部品A"), 333, 1), line(QStringLiteral("部品B"), 333.3, 2)});
        set_quote_tax_rounding(ceil_invoice, QStringLiteral("ceil"));

        const QString out = sandbox.path(QStringLiteral("sales.csv"));
        const ExportInputs inputs = read_export_inputs(ExportKind::Sales, format, {}, {});
        write_export(ExportKind::Sales, format, out, inputs);
        const bool cp932 = format == EXPORT_FORMAT_YAYOI || format == SERVICE_YAYOI;
        CsvTable rows = read_rows(out, cp932);
        if (format != SERVICE_YAYOI)
            rows.erase(rows.begin()); // the header

        QMap<std::int64_t, std::int64_t> sums;
        if (format == SERVICE_YAYOI || format == SERVICE_FREEE || format == SERVICE_MF) {
            // Grouped the way the service groups them: a slip (2110 … 2101) or one 2000 row; a
            // 管理番号; a 取引No. The invoice is named by its number in the memo or 管理番号.
            const int key_column = format == SERVICE_FREEE ? 1 : format == SERVICE_MF ? 19 : 21;
            const int amount_column = format == SERVICE_FREEE ? 7 : format == SERVICE_MF ? 16 : 14;
            for (const CsvRow &row : rows) {
                const QString key = row.at(key_column);
                const std::int64_t id = key.section(QLatin1Char('-'), -1).toLongLong();
                sums[id] += cell_yen(row, amount_column);
            }
        } else {
            // One row per line, in the order of the lines.
            const std::vector<SalesLine> lines = inputs.sales;
            QCOMPARE(rows.size(), lines.size());
            const int amount_column = format == EXPORT_FORMAT_YAYOI   ? 2
                                      : format == EXPORT_FORMAT_FREEE ? 3
                                                                      : 5;
            for (std::size_t i = 0; i < lines.size(); ++i)
                sums[lines[i].quote_id] += cell_yen(rows[i], amount_column);
        }
        QCOMPARE(sums.size(), 3);
        for (const std::int64_t id : {f.one_rate, f.two_prices, ceil_invoice})
            QCOMPARE(sums.value(id), printed_total(id));
        // The example of the heavy-user data: 52,200 before tax is booked as 57,420.
        QCOMPARE(sums.value(f.one_rate), 57420);
    }

    // A two-rate invoice with a discount (a standard-rate line below zero), in every journal layout:
    // the discount is divided over the rates in proportion to their amounts, so each rate's rows
    // carry that rate's tax category and add up, with their tax, to the rate's line of the printed
    // per-rate table, and all of them to the printed total. Hand computation: 作業 20,000 at 10 %,
    // 菓子 1,500 × 4 = 6,000 at 8 %, 値引き −1,000: 1,000 × 20,000 ÷ 26,000 = 769.2 and 230.8, in
    // whole yen by the largest remainder 769 and 231; nets 19,231 and 5,769, taxes 1,923.1 and
    // 461.52 rounded by the invoice's rule.
    void discount_split_by_rate_in_every_layout_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("rounding");
        QTest::addColumn<QString>("standard_category");
        QTest::addColumn<QString>("reduced_category");
        QTest::addColumn<qint64>("standard_tax");
        QTest::addColumn<qint64>("reduced_tax");
        struct Layout
        {
            QString format, standard, reduced;
        };
        const QList<Layout> layouts = {
            {EXPORT_FORMAT_YAYOI, QStringLiteral("10"), QStringLiteral("8軽")},
            {EXPORT_FORMAT_FREEE, QStringLiteral("課税売上 10%"), QStringLiteral("課税売上 8%（軽）")},
            {EXPORT_FORMAT_MFCLOUD, QStringLiteral("課税売上(10%)"), QStringLiteral("課税売上(軽)8%")},
            {SERVICE_YAYOI, QStringLiteral("課税売上込10%"), QStringLiteral("課税売上込軽減8%")},
            {SERVICE_FREEE, QStringLiteral("課税売上10%"), QStringLiteral("課税売上8%（軽）")},
            {SERVICE_MF, QStringLiteral("課税売上 10%"), QStringLiteral("課税売上 (軽)8%")},
        };
        struct Rounding
        {
            QString mode;
            qint64 standard_tax, reduced_tax;
        };
        const QList<Rounding> roundings = {{QString(), 1923, 462},
                                           {QStringLiteral("floor"), 1923, 461},
                                           {QStringLiteral("ceil"), 1924, 462}};
        for (const Layout &l : layouts) {
            for (const Rounding &r : roundings)
                QTest::addRow("%s, %s", qPrintable(l.format),
                              r.mode.isEmpty() ? "standard" : qPrintable(r.mode))
                    << l.format << r.mode << l.standard << l.reduced << r.standard_tax << r.reduced_tax;
        }
    }
    void discount_split_by_rate_in_every_layout()
    {
        QFETCH(QString, format);
        QFETCH(QString, rounding);
        QFETCH(QString, standard_category);
        QFETCH(QString, reduced_category);
        QFETCH(qint64, standard_tax);
        QFETCH(qint64, reduced_tax);
        test::Sandbox sandbox;
        init_db();
        const std::int64_t id = invoice(
            QStringLiteral("喫茶みどり"), QStringLiteral("店舗PC保守"), QStringLiteral("2026-11-30 10:00:00"),
            {line(QStringLiteral("作業"), 20000, 1), line(QStringLiteral("菓子"), 1500, 4, TaxClass::Reduced),
             line(QStringLiteral("値引き"), -1000, 1)});
        if (!rounding.isEmpty())
            set_quote_tax_rounding(id, rounding);

        const ExportInputs inputs = read_export_inputs(ExportKind::Sales, format, {}, {});
        CsvTable rows = build_export(ExportKind::Sales, format, inputs).rows;
        if (format != SERVICE_YAYOI)
            rows.erase(rows.begin()); // the header
        // The credit side (売上高) of each layout: its tax category, amount and tax (-1: none).
        struct Columns
        {
            int category, amount, tax;
        };
        const Columns c = format == EXPORT_FORMAT_YAYOI     ? Columns{6, 2, -1}
                          : format == EXPORT_FORMAT_FREEE   ? Columns{4, 3, -1}
                          : format == EXPORT_FORMAT_MFCLOUD ? Columns{9, 10, 11}
                          : format == SERVICE_YAYOI         ? Columns{13, 14, 15}
                          : format == SERVICE_FREEE         ? Columns{6, 7, 9}
                                                            : Columns{14, 16, 17};
        QMap<QString, std::int64_t> gross;
        QMap<QString, std::int64_t> tax;
        for (const CsvRow &row : rows) {
            gross[row.at(c.category)] += cell_yen(row, c.amount);
            if (c.tax >= 0)
                tax[row.at(c.category)] += cell_yen(row, c.tax);
        }
        // No row of another category (the discount is no row of its own rate).
        const QMap<QString, std::int64_t> categories{{standard_category, 0}, {reduced_category, 0}};
        QCOMPARE(gross.keys(), categories.keys());
        QCOMPARE(gross.value(standard_category), 19231 + standard_tax);
        QCOMPARE(gross.value(reduced_category), 5769 + reduced_tax);
        if (c.tax >= 0) {
            QCOMPARE(tax.value(standard_category), standard_tax);
            QCOMPARE(tax.value(reduced_category), reduced_tax);
        }
        QCOMPARE(gross.value(standard_category) + gross.value(reduced_category), printed_total(id));
    }

    // A purchase books the part of its tax that may be deducted, by its date and whether the seller
    // issues qualified invoices: 弥生 as the category's 請求書区分, freee as its own transitional
    // category, マネーフォワード in the インボイス column.
    void purchase_invoice_kind_by_date_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("yayoi");
        QTest::addColumn<QString>("freee");
        QTest::addColumn<QString>("mf");
        QTest::addColumn<QString>("tax"); // the tax cell, empty outside the tax
        QTest::newRow("before the invoice system")
            << QStringLiteral("2023-09-30") << false << 0.1 << QStringLiteral("課対仕入込10%")
            << QStringLiteral("課対仕入10%") << QStringLiteral("適格") << QStringLiteral("100");
        QTest::newRow("its first day, 80 %")
            << QStringLiteral("2023-10-01") << false << 0.1 << QStringLiteral("課対仕入込10%区分80%")
            << QStringLiteral("課対仕入（控80） 10%") << QStringLiteral("80%控除") << QStringLiteral("100");
        QTest::newRow("last day of 80 %")
            << QStringLiteral("2026-09-30") << false << 0.1 << QStringLiteral("課対仕入込10%区分80%")
            << QStringLiteral("課対仕入（控80） 10%") << QStringLiteral("80%控除") << QStringLiteral("100");
        QTest::newRow("70 % from 2026-10-01")
            << QStringLiteral("2026-10-01") << false << 0.1 << QStringLiteral("課対仕入込10%区分70%")
            << QStringLiteral("課対仕入（控70） 10%") << QStringLiteral("70%控除") << QStringLiteral("100");
        QTest::newRow("reduced rate, 80 %")
            << QStringLiteral("2024-05-01") << false << 0.08 << QStringLiteral("課対仕入込軽減8%区分80%")
            << QStringLiteral("課対仕入（控80） 8%（軽）") << QStringLiteral("80%控除")
            << QStringLiteral("81");
        QTest::newRow("qualified invoice")
            << QStringLiteral("2026-10-01") << true << 0.1 << QStringLiteral("課対仕入込10%適格")
            << QStringLiteral("課対仕入10%") << QStringLiteral("適格") << QStringLiteral("100");
        QTest::newRow("nothing deducted from 2031-10-01")
            << QStringLiteral("2031-10-01") << false << 0.1 << QStringLiteral("対象外")
            << QStringLiteral("対象外") << QString() << QString();
    }
    void purchase_invoice_kind_by_date()
    {
        QFETCH(QString, date);
        QFETCH(bool, registered);
        QFETCH(double, rate);
        QFETCH(QString, yayoi);
        QFETCH(QString, freee);
        QFETCH(QString, mf);
        QFETCH(QString, tax);
        test::Sandbox sandbox;
        init_db();
        add_manual_purchase_mirror(QStringLiteral("部品"), 1, 1100, date, QStringLiteral("小さな店"), {},
                                   false, rate);
        if (registered)
            set_supplier_invoice_number(QStringLiteral("小さな店"), QStringLiteral("T1234567890123"));

        // 弥生: 借方税区分 and 借方税金額; freee: 税区分 and 税額; マネーフォワード: 借方インボイス and
        // 借方税額.
        const struct
        {
            QString format;
            int tax_name;
            int tax_amount;
            QString expected;
        } layouts[] = {{SERVICE_YAYOI, 7, 9, yayoi}, {SERVICE_FREEE, 6, 9, freee}, {SERVICE_MF, 7, 9, mf}};
        for (const auto &layout : layouts) {
            const QString out = sandbox.path(layout.format + QStringLiteral(".csv"));
            write_export(ExportKind::StockCandidates, layout.format, out,
                         read_export_inputs(ExportKind::StockCandidates, layout.format, {}, {}));
            const CsvTable rows = read_rows(out, layout.format == SERVICE_YAYOI);
            const CsvRow &row = rows.back();
            QCOMPARE(row.at(layout.tax_name), layout.expected);
            QCOMPARE(row.at(layout.tax_amount), tax);
        }
    }

    // The user's names reach the file; a reset brings back the service's defaults.
    void mapping_applied()
    {
        test::Sandbox sandbox;
        make_fixture();
        AccountingMapping mapping(SERVICE_YAYOI);
        mapping.set(mapping_key::METHOD, METHOD_EXCLUSIVE);
        mapping.set(mapping_key::SALES, QStringLiteral("売上高（物販）"));
        mapping.set(mapping_key::sub_account_of(mapping_key::RECEIVABLE), QStringLiteral("山田商事"));
        mapping.set(mapping_key::DEPARTMENT, QStringLiteral("本店"));
        QVERIFY(mapping.problems().isEmpty());
        save_accounting_mapping(mapping);

        const QString out = sandbox.path(QStringLiteral("m.csv"));
        write_export(ExportKind::Sales, SERVICE_YAYOI, out,
                     read_export_inputs(ExportKind::Sales, SERVICE_YAYOI, {}, {}));
        const CsvTable rows = read_rows(out, true);
        const CsvRow &first = rows.back(); // the oldest invoice, one rate: 山田商事
        QCOMPARE(first.at(4), QStringLiteral("売掛金"));
        QCOMPARE(first.at(5), QStringLiteral("山田商事"));
        QCOMPARE(first.at(6), QString()); // the department goes with the sales side only
        QCOMPARE(first.at(10), QStringLiteral("売上高（物販）"));
        QCOMPARE(first.at(12), QStringLiteral("本店"));
        // 税抜 books read the tax inside the amount: 「内」.
        QCOMPARE(first.at(13), QStringLiteral("課税売上内10%"));

        // Stored names are kept per service; a reset gives the defaults again.
        QCOMPARE(load_accounting_mapping(SERVICE_YAYOI).value(mapping_key::SALES),
                 QStringLiteral("売上高（物販）"));
        QCOMPARE(load_accounting_mapping(SERVICE_MF).value(mapping_key::SALES), QStringLiteral("売上高"));
        reset_accounting_mapping(SERVICE_YAYOI);
        const AccountingMapping reset = load_accounting_mapping(SERVICE_YAYOI);
        QCOMPARE(reset.value(mapping_key::SALES), QStringLiteral("売上高"));
        QCOMPARE(reset.value(mapping_key::TAX_SALES_STANDARD), QStringLiteral("課税売上込10%"));
        QVERIFY(reset.stored().isEmpty());

        // Names 弥生 would cut are refused before the file is written.
        AccountingMapping too_long(SERVICE_YAYOI);
        too_long.set(mapping_key::SALES, QStringLiteral("とても長い売上高の勘定科目"));
        QCOMPARE(too_long.problems().size(), 1);
        QVERIFY(too_long.problems().constFirst().contains(QStringLiteral("12文字")));
        // 弥生's 請求書区分 is added per purchase, never typed into the name.
        AccountingMapping with_kind(SERVICE_YAYOI);
        with_kind.set(mapping_key::TAX_PURCHASE_STANDARD, QStringLiteral("課対仕入込10%適格"));
        with_kind.set(mapping_key::TAX_PURCHASE_REDUCED, QStringLiteral("課対仕入込軽減8%区分80%"));
        QCOMPARE(with_kind.problems().size(), 2);
        QVERIFY(with_kind.problems().constFirst().contains(QStringLiteral("請求書区分")));
        AccountingMapping freee(SERVICE_FREEE);
        freee.set(mapping_key::SALES, QStringLiteral("とても長い売上高の勘定科目"));
        QVERIFY(freee.problems().isEmpty());
    }

    void fiscal_year_start_month()
    {
        test::Sandbox sandbox;
        init_db();
        QCOMPARE(load_fiscal_year_start_month(), 1);
        save_fiscal_year_start_month(4);
        QCOMPARE(load_fiscal_year_start_month(), 4);
        QVERIFY_THROWS_EXCEPTION(ValueError, save_fiscal_year_start_month(13));
    }

    // The preview names every cell code page 932 cannot hold as it is, and shows the rows as the
    // file will hold them.
    void preview_names_cells_the_encoding_cannot_hold()
    {
        test::Sandbox sandbox;
        const Fixture f = make_fixture();
        update_quote_header(f.two_prices, QStringLiteral("佐藤〜工業 ¢"), QStringLiteral("剝離😀"));
        const ExportInputs inputs = read_export_inputs(ExportKind::Combined, SERVICE_YAYOI, {}, {});
        const ExportTable table = build_export(ExportKind::Combined, SERVICE_YAYOI, inputs);
        const ExportPreview preview = preview_export(table, 10);
        QCOMPARE(preview.data_rows, 6);
        QCOMPARE(preview.payment_sum, 57420);
        QCOMPARE(preview.sales_sum, printed_total(f.one_rate) + printed_total(f.two_prices));
        QCOMPARE(preview.purchase_sum, 5500);
        // The invoice of two rates is a slip of two rows, both with the description.
        QCOMPARE(preview.problem_count, 2);
        QCOMPARE(preview.problems.at(1).row, 4);
        const EncodingProblem &p = preview.problems.front();
        // Rows by date: 03-05 invoice, 03-07 purchase, 03-10 invoice.
        QCOMPARE(p.row, 3);
        QCOMPARE(p.column, QStringLiteral("摘要"));
        QCOMPARE(p.text, QStringLiteral("佐藤〜工業 ¢ 剝離😀"));
        QCOMPARE(p.changes.size(), std::size_t(4));
        QCOMPARE(describe_problem(p),
                 QStringLiteral("3行目「摘要」: 〜 → ～、¢ → ￠、剝 → 剥、😀 → ?（佐藤〜工業 ¢ 剝離😀）"));
        // What the preview shows is what the file holds.
        const QString out = sandbox.path(QStringLiteral("p.csv"));
        write_export_table(out, table);
        const CsvTable written = read_rows(out, true);
        QCOMPARE(written.size(), preview.first_rows.size());
        for (std::size_t i = 0; i < written.size(); ++i)
            QCOMPARE(written[i], preview.first_rows[i]);
        QCOMPARE(written[2].at(16), QStringLiteral("佐藤～工業 ￠ 剥離?"));
        // UTF-8 files hold everything.
        QCOMPARE(preview_export(build_export(ExportKind::Combined, SERVICE_MF, inputs)).problem_count, 0);
    }

    // One rule for the whole code page: held characters as they are, the best-fit look-alikes as
    // their table says, everything else "?" — and the encoder writes exactly that.
    void cp932_rule()
    {
        for (const Cp932LookAlike &entry : cp932_look_alikes()) {
            QVERIFY2(!cp932_holds(entry.from), qPrintable(QString(QChar(entry.from))));
            QVERIFY2(cp932_holds(entry.to), qPrintable(QString(QChar(entry.to))));
        }
        const std::pair<QString, QString> named[] = {
            {QStringLiteral("¥"), QStringLiteral("￥")},  {QStringLiteral("—"), QStringLiteral("―")},
            {QStringLiteral("‖"), QStringLiteral("∥")},   {QStringLiteral("−"), QStringLiteral("－")},
            {QStringLiteral("〜"), QStringLiteral("～")}, {QStringLiteral("¢"), QStringLiteral("￠")},
            {QStringLiteral("£"), QStringLiteral("￡")},  {QStringLiteral("¬"), QStringLiteral("￢")},
            {QStringLiteral("剝"), QStringLiteral("剥")}, {QStringLiteral("€"), QStringLiteral("?")},
            {QStringLiteral("é"), QStringLiteral("?")},   {QStringLiteral("😀"), QStringLiteral("?")},
            {QStringLiteral("髙"), QStringLiteral("髙")}, {QStringLiteral("①"), QStringLiteral("①")},
        };
        for (const auto &[from, to] : named)
            QCOMPARE(cp932_fit(from), to);
        // Every character of the basic plane: the bytes written read back as the rule says.
        QString all;
        for (char32_t c = 1; c < 0x10000; ++c)
            if (c < 0xD800 || c > 0xDFFF)
                all += QChar(static_cast<char16_t>(c));
        QCOMPARE(decode_cp932(encode_cp932(all)), cp932_fit(all));
    }
};

QTEST_GUILESS_MAIN(TestAccountingLayouts)
#include "tst_accounting_layouts.moc"
