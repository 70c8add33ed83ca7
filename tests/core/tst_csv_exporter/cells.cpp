// The accounting files' cells and period: the formula guard, cut descriptions, number and date cells, the
// period filter and its order, the encodings of an empty file and of a character CP932 lacks.
#include "csv_exporter_test.h"

void TestCsvExporter::empty_files_hold_the_header()
{
    for (const QString &format : PART_FORMATS) {
        const QString file = path(QStringLiteral("e.csv"));
        QCOMPARE(export_combined(format, file, {}, {}, {}, {}), 0);
        const Written w = read_back(file, format == EXPORT_FORMAT_YAYOI);
        QCOMPARE(w.rows.size(), std::size_t(format == EXPORT_FORMAT_SIMPLE ? 5 : 1));
    }
}

// Only code page 932 loses characters, and only those it cannot hold.
void TestCsvExporter::cp932_question_marks_only_in_yayoi()
{
    SalesLine s = sample_sale();
    s.customer_name = QStringLiteral("髙橋①㈱");
    s.product_name = QStringLiteral("絵文字😀と€〜");
    for (const QString &format : PART_FORMATS) {
        const QString file = path(QStringLiteral("q.csv"));
        export_sales(format, file, {s}, {}, {});
        const Written w = read_back(file, format == EXPORT_FORMAT_YAYOI);
        if (format == EXPORT_FORMAT_YAYOI) {
            QCOMPARE(w.rows[1][7], QStringLiteral("髙橋①㈱ 絵文字?と?～"));
        } else {
            QVERIFY2(w.text.contains(QStringLiteral("絵文字😀と€〜")), qPrintable(format));
            QVERIFY(w.text.contains(QStringLiteral("髙橋①㈱")));
            QVERIFY(!w.text.contains(u'?'));
        }
    }
}

void TestCsvExporter::period_filter_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("passes");
    const QString y_from = QStringLiteral("2025-01-01"), y_to = QStringLiteral("2025-12-31");
    QTest::newRow("no bounds") << QString() << QString() << QString() << true;
    QTest::newRow("last evening of the year")
        << QStringLiteral("2025-12-31T23:59:59") << y_from << y_to << true;
    QTest::newRow("first moment of the year")
        << QStringLiteral("2025-01-01 00:00:00") << y_from << y_to << true;
    QTest::newRow("day before") << QStringLiteral("2024-12-31T23:59:59") << y_from << y_to << false;
    QTest::newRow("day after") << QStringLiteral("2026-01-01") << y_from << y_to << false;
    QTest::newRow("empty date, lower bound") << QString() << y_from << QString() << false;
    QTest::newRow("empty date, upper bound only") << QString() << QString() << y_to << true;
    QTest::newRow("from after to") << QStringLiteral("2025-06-01") << QStringLiteral("2025-07-01")
                                   << QStringLiteral("2025-05-01") << false;
    QTest::newRow("only from") << QStringLiteral("2030-01-01") << y_from << QString() << true;
}

void TestCsvExporter::period_filter()
{
    QFETCH(QString, date);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, passes);
    QCOMPARE(date_in_period(date, from, to), passes);
    SalesLine s;
    if (!date.isEmpty())
        s.issued_at = date;
    QCOMPARE(filter_by_date(std::vector<SalesLine>{s}, from, to).size(), std::size_t(passes));
    Purchase p;
    p.purchase_date = date;
    QCOMPARE(filter_by_date(std::vector<Purchase>{p}, from, to).size(), std::size_t(passes));
}

void TestCsvExporter::period_filter_keeps_order()
{
    std::vector<Purchase> items;
    for (const char *d : {"2025-03-01", "2024-01-01", "2025-01-02", "2025-12-31", "2026-01-01"})
        items.push_back(purchase_on(QString::fromLatin1(d), QString::fromLatin1(d)));
    const std::vector<Purchase> kept =
        filter_by_date(items, QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31"));
    QStringList names;
    for (const Purchase &p : kept)
        names << p.item_name;
    QCOMPARE(names, (QStringList{QStringLiteral("2025-03-01"), QStringLiteral("2025-01-02"),
                                 QStringLiteral("2025-12-31")}));
}

// The formula guard, settled by what LibreOffice Calc 7.4.7 evaluates when it opens a CSV file
// (soffice --headless --infilter=CSV:44,34,76,1 --convert-to ods, UTF-8; the same verdicts
// with Shift_JIS and the Japanese locale): "calc" is whether Calc made a formula of the cell.
// Calc evaluates a cell only when its very first character is "="; the guard adds the starts
// other spreadsheets evaluate (+ - @ tab carriage return), except text of only digits, signs,
// blanks and brackets after a sign. Every form Calc evaluates is guarded.
void TestCsvExporter::formula_guard_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("calc");
    QTest::addColumn<bool>("guarded");
    const auto row = [](const char *name, const QString &text, bool calc, bool guarded) {
        QTest::newRow(name) << text << calc << guarded;
    };
    // Evaluated by Calc.
    row("=1+1", QStringLiteral("=1+1"), true, true);
    row("=HYPERLINK", QStringLiteral("=HYPERLINK(\"http://x\",\"y\")"), true, true);
    row("==1", QStringLiteral("==1"), true, true);
    row("=A1", QStringLiteral("=A1"), true, true);
    row("=-1", QStringLiteral("=-1"), true, true);
    row("=1+1 trailing blank", QStringLiteral("=1+1 "), true, true);
    // Text in Calc, guarded for the other spreadsheets.
    row("lone =", QStringLiteral("="), false, true);
    row("@SUM", QStringLiteral("@SUM(1,2)"), false, true);
    row("lone @", QStringLiteral("@"), false, true);
    row("tab then =", QStringLiteral("\t=1+1"), false, true);
    row("carriage return", QStringLiteral("\rx"), false, true);
    row("-abc", QStringLiteral("-abc"), false, true);
    row("+abc", QStringLiteral("+abc"), false, true);
    row("-A1", QStringLiteral("-A1"), false, true);
    row("+SUM", QStringLiteral("+SUM(1,2)"), false, true);
    row("-SUM", QStringLiteral("-SUM(1,2)"), false, true);
    row("-1+A", QStringLiteral("-1+A"), false, true);
    row("-1e3", QStringLiteral("-1e3"), false, true);
    row("+cmd", QStringLiteral("+cmd|' /C calc'!A0"), false, true);
    // Text in Calc and left as it is: only digits, signs, blanks and brackets after a sign.
    row("+1+1", QStringLiteral("+1+1"), false, false);
    row("-1+1", QStringLiteral("-1+1"), false, false);
    row("-1-1", QStringLiteral("-1-1"), false, false);
    row("--1", QStringLiteral("--1"), false, false);
    row("+-1", QStringLiteral("+-1"), false, false);
    row("+81 3-1234", QStringLiteral("+81 3-1234"), false, false);
    row("+81-3-1234", QStringLiteral("+81-3-1234"), false, false);
    row("+81 (3) 1234", QStringLiteral("+81 (3) 1234"), false, false);
    row("-(1)", QStringLiteral("-(1)"), false, false);
    row("+(1)", QStringLiteral("+(1)"), false, false);
    row("-5 5", QStringLiteral("-5 5"), false, false);
    row("-5-", QStringLiteral("-5-"), false, false);
    row("lone -", QStringLiteral("-"), false, false);
    row("lone +", QStringLiteral("+"), false, false);
    // Numbers in Calc, left as they are.
    row("-5", QStringLiteral("-5"), false, false);
    row("+5", QStringLiteral("+5"), false, false);
    row("-3 %", QStringLiteral("-3 %"), false, false);
    row("+1,234.5", QStringLiteral("+1,234.5"), false, false);
    row("-1,000", QStringLiteral("-1,000"), false, false);
    row("- 5", QStringLiteral("- 5"), false, false);
    // Text in Calc whose first character is none of the listed ones.
    row("blank then =", QStringLiteral(" =1+1"), false, false);
    row("ideographic space then =", QStringLiteral("\u3000=1+1"), false, false);
    row("zero width space then =", QStringLiteral("\u200B=1+1"), false, false);
    row("full-width =", QStringLiteral("＝1+1"), false, false);
    row("full-width = SUM", QStringLiteral("＝SUM(1,2)"), false, false);
    row("full-width -", QStringLiteral("－1"), false, false);
    row("full-width - text", QStringLiteral("－abc"), false, false);
    row("full-width +", QStringLiteral("＋1+1"), false, false);
    row("full-width @", QStringLiteral("＠SUM(1,2)"), false, false);
    row("small =", QStringLiteral("﹦1+1"), false, false);
    row("minus sign", QStringLiteral("−1+1"), false, false);
    row("(1+1)", QStringLiteral("(1+1)"), false, false);
    row("1+1", QStringLiteral("1+1"), false, false);
    row("%1", QStringLiteral("%1"), false, false);
    row("= inside", QStringLiteral("a=b"), false, false);
    row("apostrophe", QStringLiteral("'=x"), false, false);
    row("text", QStringLiteral("SSD 1TB"), false, false);
}

void TestCsvExporter::formula_guard()
{
    QFETCH(QString, text);
    QFETCH(bool, calc);
    QFETCH(bool, guarded);
    QVERIFY2(!calc || guarded, "every form Calc evaluates is guarded");
    QCOMPARE(safe_text_cell(text), guarded ? QLatin1Char('\'') + text : text);
}

void TestCsvExporter::formula_guard_in_files()
{
    SalesLine s = sample_sale();
    s.customer_name = QStringLiteral("-5");
    s.product_name = QStringLiteral("=HYPERLINK(\"http://evil.example\")");
    Purchase p = sample_purchase();
    p.supplier_name = QStringLiteral("@shop");
    p.item_name = QStringLiteral("-abc");
    const QString file = path(QStringLiteral("g.csv"));
    export_combined_freee(file, {s}, {p});
    const Written w = read_back(file, false);
    QCOMPARE(w.rows[1][6], QStringLiteral("'@shop"));
    QCOMPARE(w.rows[1][7], QStringLiteral("'-abc"));
    QCOMPARE(w.rows[2][6], QStringLiteral("-5"));
    QCOMPARE(w.rows[2][7], QStringLiteral("'=HYPERLINK(\"http://evil.example\")"));
    // The description guards its joined text: "-5 =HYPERLINK…" is arithmetic.
    export_sales_yayoi(file, {s});
    QCOMPARE(read_back(file, true).rows[1][7], QStringLiteral("'-5 =HYPERLINK(\"http://evil.example\")"));
}

void TestCsvExporter::description_cut_before_guard()
{
    const QString long_name = QStringLiteral("=") + QString(149, u'あ');
    QCOMPARE(description_cell(QString(), long_name), QStringLiteral("'") + long_name.left(100));
    QCOMPARE(description_cell(QStringLiteral("客"), QString()), QStringLiteral("客"));
    QCOMPARE(description_cell(QString(), QString()), QString());
    // A character outside the basic plane counts once and is never cut in half.
    const QString emoji = QString(99, u'a') + QStringLiteral("😀😀");
    QCOMPARE(description_cell(emoji, QString()), QString(99, u'a') + QStringLiteral("😀"));
}

void TestCsvExporter::cells_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("yen 2.5") << whole_yen_cell(2.5) << QStringLiteral("2");
    QTest::newRow("yen 3.5") << whole_yen_cell(3.5) << QStringLiteral("4");
    QTest::newRow("yen 99.5") << whole_yen_cell(99.5) << QStringLiteral("100");
    QTest::newRow("yen -2.5") << whole_yen_cell(-2.5) << QStringLiteral("-2");
    QTest::newRow("yen big") << whole_yen_cell(12345678.0) << QStringLiteral("12345678");
    QTest::newRow("number whole") << simple_number_cell(1500.0) << QStringLiteral("1500");
    QTest::newRow("number half") << simple_number_cell(2.5) << QStringLiteral("2.5");
    QTest::newRow("number none") << simple_number_cell(std::nullopt) << QString();
    QTest::newRow("number negative zero") << simple_number_cell(-0.0) << QStringLiteral("0");
    QTest::newRow("number small") << simple_number_cell(0.25) << QStringLiteral("0.25");
    QTest::newRow("iso") << iso_date_cell(QStringLiteral("2026-03-05T10:11:12"))
                         << QStringLiteral("2026-03-05");
    QTest::newRow("yayoi") << yayoi_date_cell(QStringLiteral("2026-03-05 10:11"))
                           << QStringLiteral("2026/03/05");
    QTest::newRow("yayoi invalid kept")
        << yayoi_date_cell(QStringLiteral("2026-02-30")) << QStringLiteral("2026-02-30");
    QTest::newRow("yayoi empty") << yayoi_date_cell(QString()) << QString();
    QTest::newRow("yayoi other form kept")
        << yayoi_date_cell(QStringLiteral("2026/3/5")) << QStringLiteral("2026/3/5");
    QTest::newRow("date text that is a formula")
        << iso_date_cell(QStringLiteral("=1+1")) << QStringLiteral("'=1+1");
}

void TestCsvExporter::cells()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}
