// The CSV text module: quoting only where needed, rows read back as written, broken files read as
// well as they can be (and in linear time), code page 932 as Japanese Windows spreadsheets write
// it, the decoding order of read files, and file writes that fail loudly.
#include "testutil.h"
#include "text/csv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QtTest/QtTest>

using namespace orvane;

Q_DECLARE_METATYPE(orvane::CsvTable)

class TestCsv : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void field_quoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << QStringLiteral("abc 日本") << QStringLiteral("abc 日本");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("spaces stay unquoted") << QStringLiteral(" a ") << QStringLiteral(" a ");
        QTest::newRow("comma") << QStringLiteral("a,b") << QStringLiteral("\"a,b\"");
        QTest::newRow("quote doubled")
            << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \"\"hi\"\"\"");
        QTest::newRow("LF") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"");
        QTest::newRow("CR") << QStringLiteral("a\rb") << QStringLiteral("\"a\rb\"");
        QTest::newRow("apostrophe is no reason") << QStringLiteral("'=1") << QStringLiteral("'=1");
    }
    void field_quoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(csv_field(value), written);
    }

    void rows_end_with_crlf()
    {
        QCOMPARE(csv_text({{QStringLiteral("a"), QString(), QStringLiteral("b")}, {}, {QStringLiteral("c")}}),
                 QStringLiteral("a,,b\r\n\r\nc\r\n"));
    }

    void reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<CsvTable>("rows");
        const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
        QTest::newRow("empty text") << QString() << CsvTable{};
        QTest::newRow("one field no line end") << a << CsvTable{{a}};
        QTest::newRow("crlf") << QStringLiteral("a,b\r\nc\r\n") << CsvTable{{a, b}, {c}};
        QTest::newRow("mixed line ends") << QStringLiteral("a\nb\rc\r\na") << CsvTable{{a}, {b}, {c}, {a}};
        QTest::newRow("blank line has no fields") << QStringLiteral("a\r\n\r\nb") << CsvTable{{a}, {}, {b}};
        QTest::newRow("empty fields")
            << QStringLiteral(",,\r\n") << CsvTable{{QString(), QString(), QString()}};
        QTest::newRow("trailing comma at end") << QStringLiteral("a,") << CsvTable{{a, QString()}};
        QTest::newRow("quoted comma") << QStringLiteral("\"a,b\",c") << CsvTable{{QStringLiteral("a,b"), c}};
        QTest::newRow("doubled quotes") << QStringLiteral("\"say \"\"hi\"\"\",\"\"\"\"")
                                        << CsvTable{{QStringLiteral("say \"hi\""), QStringLiteral("\"")}};
        QTest::newRow("quoted empty") << QStringLiteral("\"\",b") << CsvTable{{QString(), b}};
        QTest::newRow("line breaks inside quotes")
            << QStringLiteral("\"x\r\ny\nz\",b\r\nc") << CsvTable{{QStringLiteral("x\r\ny\nz"), b}, {c}};
        QTest::newRow("quote inside unquoted field is literal")
            << QStringLiteral("5\" disk,b") << CsvTable{{QStringLiteral("5\" disk"), b}};
        QTest::newRow("text after closing quote kept")
            << QStringLiteral("\"ab\"cd,e") << CsvTable{{QStringLiteral("abcd"), QStringLiteral("e")}};
        QTest::newRow("unbalanced quote does not swallow the file")
            << QStringLiteral("\"27 inch,1000\r\nb,c\r\n")
            << CsvTable{{QStringLiteral("\"27 inch"), QStringLiteral("1000")}, {b, c}};
        QTest::newRow("unbalanced after balanced")
            << QStringLiteral("\"a\",\"b\r\nc") << CsvTable{{a, QStringLiteral("\"b")}, {c}};
        QTest::newRow("unbalanced with doubled quotes later")
            << QStringLiteral("\"a,\"\"b\r\nc") << CsvTable{{QStringLiteral("\"a"), b}, {c}};
        QTest::newRow("NUL dropped") << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b,\"c") +
                                            QChar(u'\0') + QStringLiteral("\"")
                                     << CsvTable{{QStringLiteral("ab"), c}};
    }
    void reading()
    {
        QFETCH(QString, text);
        QFETCH(CsvTable, rows);
        QCOMPARE(parse_csv(text), rows);
    }

    void round_trip_data()
    {
        QTest::addColumn<CsvTable>("rows");
        QTest::newRow("awkward fields") << CsvTable{
            {QStringLiteral("a,b"), QStringLiteral("\""), QStringLiteral("\"\""), QString(),
             QStringLiteral(" ")},
            {QStringLiteral("x\r\ny"), QStringLiteral("\n"), QStringLiteral("\r"),
             QStringLiteral("末尾,\"\n")},
            {QStringLiteral("①㈱～－😀")},
        };
        QTest::newRow("single empty field")
            << CsvTable{{QString(), QStringLiteral("b")}, {QStringLiteral("c")}};
        CsvTable wide(1);
        for (int i = 0; i < 10000; ++i)
            wide[0].append(i % 3 == 0 ? QStringLiteral("v,%1").arg(i) : QString::number(i));
        QTest::newRow("10000 columns") << wide;
    }
    void round_trip()
    {
        QFETCH(CsvTable, rows);
        QCOMPARE(parse_csv(csv_text(rows)), rows);
        // And through the bytes of a file in both encodings.
        test::Sandbox sandbox;
        for (const CsvEncoding encoding : {CsvEncoding::Utf8Bom, CsvEncoding::Cp932}) {
            const QString path = sandbox.path(QStringLiteral("t.csv"));
            write_csv_file(path, rows, encoding);
            const DecodedText decoded = decode_text_bytes(read_file_bytes(path));
            // ASCII bytes are valid UTF-8 as well, and read as such.
            const bool ascii = csv_text(rows).toLatin1() == csv_text(rows).toUtf8();
            QCOMPARE(decoded.encoding,
                     encoding == CsvEncoding::Cp932 && !ascii ? TextEncoding::Cp932 : TextEncoding::Utf8);
            CsvTable expected = rows;
            if (encoding == CsvEncoding::Cp932)
                for (CsvRow &row : expected)
                    for (QString &field : row)
                        field.replace(QStringLiteral("😀"), QStringLiteral("?"));
            QCOMPARE(parse_csv(decoded.text), expected);
        }
    }

    // Bytes as Excel on Japanese Windows writes them: ① 87 40, ㈱ 87 8A, ～ 81 60, － 81 7C.
    void cp932_like_windows_spreadsheets()
    {
        const QByteArray bytes("\x87\x40\x87\x8A\x81\x60\x81\x7C\x82\xA0\x8C\x8E\xFB\xFC", 14);
        const QString text = QStringLiteral("①㈱～－あ月髙");
        QCOMPARE(decode_cp932_strict(bytes), std::optional<QString>(text));
        QCOMPARE(encode_cp932(text), bytes);
        // What other systems write for the same marks lands on the same bytes.
        QCOMPARE(encode_cp932(QStringLiteral("〜−")), QByteArray("\x81\x60\x81\x7C", 4));
        // What the code page cannot hold becomes "?", one per character.
        QCOMPARE(encode_cp932(QStringLiteral("a€😀b")), QByteArray("a??b"));
        QVERIFY(!decode_cp932_strict(QByteArray("\x82", 1)));
        QCOMPARE(decode_cp932(QByteArray("a\x82", 2)).left(1), QStringLiteral("a"));
    }

    void decoding_order_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("encoding");
        const QString japanese = QStringLiteral("顧客名,住所\r\n");
        QTest::newRow("utf-8") << japanese.toUtf8() << japanese << int(TextEncoding::Utf8);
        QTest::newRow("utf-8 with bom")
            << QByteArray("\xEF\xBB\xBF") + japanese.toUtf8() << japanese << int(TextEncoding::Utf8);
        QTest::newRow("cp932") << encode_cp932(japanese) << japanese << int(TextEncoding::Cp932);
        QTest::newRow("neither") << QByteArray("a\x82\xFF", 3) << QStringLiteral("a\uFFFD\uFFFD")
                                 << int(TextEncoding::Utf8Lossy);
        QTest::newRow("empty") << QByteArray() << QString() << int(TextEncoding::Utf8);
    }
    void decoding_order()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(int, encoding);
        const DecodedText decoded = decode_text_bytes(bytes);
        QCOMPARE(decoded.text, text);
        QCOMPARE(int(decoded.encoding), encoding);
    }

    void file_bytes_per_encoding()
    {
        test::Sandbox sandbox;
        const QString path = sandbox.path(QStringLiteral("e.csv"));
        write_csv_file(path, {{QStringLiteral("売上"), QStringLiteral("1")}}, CsvEncoding::Utf8Bom);
        QCOMPARE(read_file_bytes(path), QByteArray("\xEF\xBB\xBF") + QStringLiteral("売上,1\r\n").toUtf8());
        write_csv_file(path, {{QStringLiteral("売上"), QStringLiteral("1")}}, CsvEncoding::Cp932);
        QCOMPARE(read_file_bytes(path), QByteArray("\x94\x84\x8F\xE3,1\r\n"));
    }

    void failed_write_is_an_error()
    {
        test::Sandbox sandbox;
        // Tests run as root, for whom permissions are no obstacle: a folder that does not exist is.
        const QString path = sandbox.path(QStringLiteral("gone/a.csv"));
        QVERIFY_THROWS_EXCEPTION(CsvFileError,
                                 write_csv_file(path, {{QStringLiteral("a")}}, CsvEncoding::Utf8Bom));
        QVERIFY(!QFile::exists(path));
        QVERIFY_THROWS_EXCEPTION(CsvFileError, read_file_bytes(path));
        // A folder in the file's place: nothing is replaced.
        QDir(sandbox.root()).mkpath(QStringLiteral("taken.csv"));
        QVERIFY_THROWS_EXCEPTION(CsvFileError,
                                 write_csv_bytes(sandbox.path(QStringLiteral("taken.csv")), "x"));
        QVERIFY(QFileInfo(sandbox.path(QStringLiteral("taken.csv"))).isDir());
    }

    void existing_file_replaced()
    {
        test::Sandbox sandbox;
        const QString path = sandbox.path(QStringLiteral("r.csv"));
        write_csv_bytes(path, QByteArray(10000, 'x'));
        write_csv_file(path, {{QStringLiteral("new")}}, CsvEncoding::Utf8Bom);
        QCOMPARE(read_file_bytes(path), QByteArray("\xEF\xBB\xBFnew\r\n"));
        // No temporary file is left beside it.
        QCOMPARE(QDir(sandbox.root()).entryList(QDir::Files), QStringList{QStringLiteral("r.csv")});
    }

    // Big and broken inputs finish and keep their structure; the reader is linear, so the
    // unbalanced quotes of a broken file cannot make it rescan the rest over and over.
    void big_inputs_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("fields");
        QTest::addColumn<int>("lines_per_row");
        QTest::newRow("ordinary rows")
            << QStringLiteral("2026-01-05,\"株式会社サンプル, 本社\",SSD 1TB,3,12800\r\n") << 5 << 1;
        // Each quote closes at the next line's: two lines make one row of two fields.
        QTest::newRow("one opening quote per line") << QStringLiteral("\"abc,def\n") << 2 << 2;
    }
    void big_inputs()
    {
        QFETCH(QString, line);
        QFETCH(int, fields);
        QFETCH(int, lines_per_row);
        // About 100 MB of UTF-16 text.
        const qsizetype copies = (100LL << 20) / (line.size() * 2);
        QString text;
        text.reserve(copies * line.size());
        for (qsizetype i = 0; i < copies; ++i)
            text += line;
        CsvReader reader(text);
        CsvRow row;
        qsizetype rows = 0;
        bool same_width = true;
        while (reader.next(row)) {
            ++rows;
            same_width = same_width && row.size() == fields;
        }
        QCOMPARE(rows, (copies + lines_per_row - 1) / lines_per_row);
        QVERIFY(same_width);
    }

    void one_huge_unclosed_field()
    {
        QString text = QStringLiteral("\"");
        text += QString(20 << 20, QLatin1Char('a'));
        text += QStringLiteral(",b");
        const CsvTable rows = parse_csv(text);
        QCOMPARE(rows.size(), std::size_t(1));
        QCOMPARE(rows[0].size(), 2);
        QCOMPARE(rows[0][0].size(), (20 << 20) + 1);
    }
};

QTEST_GUILESS_MAIN(TestCsv)
#include "tst_csv.moc"
