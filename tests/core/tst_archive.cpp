// The electronic-transaction archive: file names, versions and duplicates, the history's hash chain,
// searches and the audit ZIP. The check and the documents' ways into the archive are in
// tst_archive/check_and_documents.cpp.
#include "tst_archive/archive_test.h"

void TestArchive::file_names_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("party");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("expected");
    const QDate d(2022, 10, 31);
    QTest::newRow("agency example") << d << qint64(110000) << "㈱国税商事"
                                    << "請求書"
                                    << "20221031-7" << 1
                                    << "20221031_110,000_㈱国税商事_請求書_20221031-7.pdf";
    QTest::newRow("second version") << d << qint64(990) << "山田"
                                    << "見積書"
                                    << "1" << 2 << "20221031_990_山田_見積書_1_v2.pdf";
    QTest::newRow("no number, no party") << d << qint64(1234567) << "  "
                                         << "受領"
                                         << "" << 1 << "20221031_1,234,567_取引先未設定_受領.pdf";
    QTest::newRow("zero") << d << qint64(0) << "A"
                          << "納品書"
                          << "3" << 3 << "20221031_0_A_納品書_3_v3.pdf";
}

void TestArchive::file_names()
{
    QFETCH(QDate, date);
    QFETCH(qint64, total);
    QFETCH(QString, party);
    QFETCH(QString, type);
    QFETCH(QString, number);
    QFETCH(int, version);
    QFETCH(QString, expected);
    QCOMPARE(archive_file_name(date, total, party, type, number, version), expected);
    QCOMPARE(archive_relative_path(date, expected), QStringLiteral("2022/10/") + expected);
}

void TestArchive::hostile_names_data()
{
    QTest::addColumn<QString>("party");
    QTest::addColumn<QString>("kept"); // the counterparty part of the name, when it is exact
    QTest::newRow("refused characters") << "A/B\\C:D*E?F\"G<H>I|J"
                                        << "A_B_C_D_E_F_G_H_I_J";
    QTest::newRow("climbing out") << "../../etc/passwd"
                                  << "etc_passwd";
    QTest::newRow("control characters") << QStringLiteral("山田\t商店\n\x01\x7f本店") << "山田 商店 _本店";
    QTest::newRow("bidi override") << QStringLiteral("ABC\u202Efdp.exe") << "ABC_fdp.exe";
    QTest::newRow("only spaces") << "   \u3000  "
                                 << "取引先未設定";
    QTest::newRow("only dots") << "..."
                               << "取引先未設定";
    QTest::newRow("300 characters") << QString(300, u'株') << QString(ARCHIVE_COUNTERPARTY_MAX_CHARS, u'株');
    // 😀 is two UTF-16 units: a cut by units would leave half of it.
    QTest::newRow("emoji at the cut")
        << QString(ARCHIVE_COUNTERPARTY_MAX_CHARS - 1, u'a') + QStringLiteral("😀😀")
        << QString(ARCHIVE_COUNTERPARTY_MAX_CHARS - 1, u'a') + QStringLiteral("😀");
    // が written as か + combining mark is one character to the user.
    QTest::newRow("combining at the cut")
        << QString(ARCHIVE_COUNTERPARTY_MAX_CHARS - 1, u'a') + QStringLiteral("か\u3099b")
        << QString(ARCHIVE_COUNTERPARTY_MAX_CHARS - 1, u'a') + QStringLiteral("か\u3099");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("商店") << "商店";
}

void TestArchive::hostile_names()
{
    QFETCH(QString, party);
    QFETCH(QString, kept);
    // A long kind and number as well: the whole name must stay within the byte limit.
    const QString name = archive_file_name(QDate(2026, 1, 2), 5500, party, QStringLiteral("請求書"),
                                           QStringLiteral("20260102-15"));
    QCOMPARE(name, QStringLiteral("20260102_5,500_%1_請求書_20260102-15.pdf").arg(kept));
    QVERIFY(name.toUtf8().size() <= ARCHIVE_FILE_NAME_MAX_BYTES);
    QCOMPARE(QString::fromUtf8(name.toUtf8()), name); // valid UTF-8 both ways
    for (QChar c : name) {
        QVERIFY2(!QStringLiteral("/\\:*?\"<>|").contains(c), qPrintable(name));
        QVERIFY(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format);
    }
    // A name long in bytes gives way in the counterparty part only, never mid-character.
    const QString wide =
        archive_file_name(QDate(2026, 1, 2), 1, party, QString(20, u'書'), QString(40, u'番'));
    QVERIFY(wide.toUtf8().size() <= ARCHIVE_FILE_NAME_MAX_BYTES);
    QVERIFY(wide.endsWith(QString(40, u'番') + QStringLiteral(".pdf")));
    QCOMPARE(QString::fromUtf8(wide.toUtf8()), wide);
}

void TestArchive::versions_and_duplicates()
{
    test::Sandbox sandbox;
    SQLite::Database db = get_connection();
    const QString root = archive_root();
    const ArchiveItem item = quote_item(1, QStringLiteral("山田商店"), 110000);

    const QByteArray first = pdf_bytes(QStringLiteral("v1"), QStringLiteral("20260401090000"));
    const ArchiveOutcome a =
        archive_document(db, root, item, first, ArchiveEvent::Mailed, QStringLiteral("a@example.jp"));
    QVERIFY(a.new_file);
    QCOMPARE(a.version, 1);
    QCOMPARE(a.file_name, QStringLiteral("2026/04/20260401_110,000_山田商店_見積書_20260401-1.pdf"));
    QFile f(a.path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), first);
    f.close();
    QVERIFY(!(QFileInfo(a.path).permissions() &
              (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther)));

    // The same content rendered a second later (within the same second too): one file, the first
    // bytes handed back for sending, a second event.
    for (const char *stamp : {"20260401090001", "20260401090001"}) {
        const ArchiveOutcome again = archive_document(
            db, root, item, pdf_bytes(QStringLiteral("v1"), QString::fromLatin1(stamp)), ArchiveEvent::Faxed);
        QVERIFY(!again.new_file);
        QCOMPARE(again.file_id, a.file_id);
        QCOMPARE(again.bytes, first);
    }
    QCOMPARE(count(db, "SELECT COUNT(*) FROM archive_files"), 1);
    QCOMPARE(archive_events_of(db, a.file_id).size(), size_t(3));

    // Edited: a new version beside the first, which stays and is marked as replaced.
    ArchiveItem edited = item;
    edited.total = 132000;
    const QByteArray second = pdf_bytes(QStringLiteral("v2"));
    const ArchiveOutcome b = archive_document(db, root, edited, second, ArchiveEvent::Mailed);
    QVERIFY(b.new_file);
    QCOMPARE(b.version, 2);
    QCOMPARE(b.file_name, QStringLiteral("2026/04/20260401_132,000_山田商店_見積書_20260401-1_v2.pdf"));
    QVERIFY(QFileInfo::exists(a.path));
    const std::vector<ArchivedFile> versions = versions_of_file(db, a.file_id);
    QCOMPARE(versions.size(), size_t(2));
    QCOMPARE(versions[0].total, 110000);
    QCOMPARE(versions[1].total, 132000);
    const std::vector<ArchiveEventRow> events = archive_events_of(db, a.file_id);
    QCOMPARE(events.back().event, QStringLiteral("replaced"));
    QCOMPARE(archive_events_of(db, a.file_id).front().recipient, QStringLiteral("a@example.jp"));
    // The delivery note of the same record is a document of its own.
    const ArchiveOutcome dn = archive_document(
        db, root,
        quote_item(1, QStringLiteral("山田商店"), 110000, QDate(2026, 4, 1), QStringLiteral("納品書")), first,
        ArchiveEvent::Saved);
    QVERIFY(dn.new_file);
    QCOMPARE(dn.version, 1);
    QVERIFY(check_archive(db, root).ok());
}

void TestArchive::same_name_of_two_documents()
{
    test::Sandbox sandbox;
    SQLite::Database db = get_connection();
    ArchiveItem one = quote_item(1, QStringLiteral("A"), 100);
    ArchiveItem two = quote_item(2, QStringLiteral("A"), 100);
    two.number = one.number;
    const ArchiveOutcome a =
        archive_document(db, archive_root(), one, pdf_bytes(QStringLiteral("1")), ArchiveEvent::Saved);
    const ArchiveOutcome b =
        archive_document(db, archive_root(), two, pdf_bytes(QStringLiteral("2")), ArchiveEvent::Saved);
    QVERIFY(a.file_name != b.file_name);
    QVERIFY(b.file_name.endsWith(QStringLiteral("_(2).pdf")));
    QVERIFY(check_archive(db, archive_root()).ok());
}

void TestArchive::chain_finds_changed_and_removed_rows_data()
{
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<int>("kind");
    QTest::newRow("event changed") << "UPDATE archive_events SET recipient = 'x@example.jp' WHERE id = 2"
                                   << int(ArchiveProblem::Kind::EventChanged);
    QTest::newRow("event time changed")
        << "UPDATE archive_events SET occurred_at = '2020-01-01T00:00:00' WHERE id = 1"
        << int(ArchiveProblem::Kind::EventChanged);
    QTest::newRow("event removed") << "DELETE FROM archive_events WHERE id = 2"
                                   << int(ArchiveProblem::Kind::EventRemoved);
    QTest::newRow("last event removed")
        << "DELETE FROM archive_events WHERE id = (SELECT MAX(id) FROM archive_events)"
        << int(ArchiveProblem::Kind::EventRemoved);
    QTest::newRow("index amount changed")
        << "UPDATE archive_files SET total = 1 WHERE id = 1" << int(ArchiveProblem::Kind::EventChanged);
    QTest::newRow("index hash changed")
        << "UPDATE archive_files SET sha256 = 'ab' WHERE id = 2" << int(ArchiveProblem::Kind::EventChanged);
    QTest::newRow("index row removed")
        << "DELETE FROM archive_files WHERE id = 1" << int(ArchiveProblem::Kind::IndexRemoved);
    QTest::newRow("index row added")
        << "INSERT INTO archive_files (source, document_type, issue_date, total, file_name, size, sha256, "
           "created_at) "
           "VALUES ('issued', '請求書', '2026-04-02', 5, 'x.pdf', 1, 'ab', 'now')"
        << int(ArchiveProblem::Kind::IndexAdded);
}

void TestArchive::chain_finds_changed_and_removed_rows()
{
    QFETCH(QString, tamper);
    QFETCH(int, kind);
    test::Sandbox sandbox;
    SQLite::Database db = get_connection();
    const QString root = archive_root();
    archive_document(db, root, quote_item(1, QStringLiteral("A"), 100), pdf_bytes(QStringLiteral("a")),
                     ArchiveEvent::Mailed);
    archive_document(db, root, quote_item(1, QStringLiteral("A"), 100),
                     pdf_bytes(QStringLiteral("a"), QStringLiteral("20260402000000")), ArchiveEvent::Mailed,
                     QStringLiteral("b@example.jp"));
    archive_document(db, root, quote_item(2, QStringLiteral("B"), 200), pdf_bytes(QStringLiteral("b")),
                     ArchiveEvent::Faxed);
    QVERIFY(check_archive(db, root).ok());

    drop_guards(db);
    db.exec(tamper.toStdString());
    const ArchiveCheckReport report = check_archive(db, root);
    QVERIFY2(kinds(report).contains(ArchiveProblem::Kind(kind)), qPrintable(report.text()));
    QVERIFY(!report.ok());
}

void TestArchive::application_refuses_corrections()
{
    test::Sandbox sandbox;
    SQLite::Database db = get_connection();
    archive_document(db, archive_root(), quote_item(1, QStringLiteral("A"), 100),
                     pdf_bytes(QStringLiteral("a")), ArchiveEvent::Mailed);
    for (const char *sql : {"UPDATE archive_files SET total = 1", "DELETE FROM archive_files",
                            "UPDATE archive_events SET recipient = 'x'", "DELETE FROM archive_events"}) {
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, db.exec(sql));
    }
    QCOMPARE(count(db, "SELECT COUNT(*) FROM archive_events"), 1);
    // A new connection keeps the guards (the schema check puts back one that is missing).
    drop_guards(db);
    SQLite::Database again = get_connection();
    QVERIFY_THROWS_EXCEPTION(SQLite::Exception, again.exec("DELETE FROM archive_events"));
}

void TestArchive::search_combinations_data()
{
    QTest::addColumn<QStringList>("fields"); // from, to, min, max, party, type, number
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("all") << QStringList{"", "", "", "", "", "", ""}
                         << QStringList{"R1", "Q4", "I3", "Q2", "Q1"};
    QTest::newRow("date range") << QStringList{"2026-02-01", "2026-03-31", "", "", "", "", ""}
                                << QStringList{"I3", "Q2"};
    QTest::newRow("date bounds included")
        << QStringList{"2026-01-10", "2026-01-10", "", "", "", "", ""} << QStringList{"Q1"};
    QTest::newRow("amount range") << QStringList{"", "", "10,000", "100000", "", "", ""}
                                  << QStringList{"Q4", "I3", "Q2"};
    QTest::newRow("counterparty part, width and case")
        << QStringList{"", "", "", "", "ｙａｍａｄａ", "", ""} << QStringList{"Q4", "Q1"};
    QTest::newRow("counterparty with spaces")
        << QStringList{"", "", "", "", "鈴木 工務店", "", ""} << QStringList{"I3"};
    QTest::newRow("date + amount + counterparty")
        << QStringList{"2026-01-01", "2026-06-30", "50000", "", "yamada", "", ""} << QStringList{"Q4"};
    QTest::newRow("type") << QStringList{"", "", "", "", "", "受領", ""} << QStringList{"R1"};
    QTest::newRow("type + amount") << QStringList{"", "", "", "5000", "", "見積書", ""} << QStringList{"Q1"};
    QTest::newRow("number part") << QStringList{"", "", "", "", "", "", "3"} << QStringList{"I3"};
    QTest::newRow("nothing matches") << QStringList{"2027-01-01", "", "", "", "", "", ""} << QStringList{};
    QTest::newRow("SQL in the name is text")
        << QStringList{"", "", "", "", "' OR 1=1 --", "", ""} << QStringList{};
}

void TestArchive::search_combinations()
{
    QFETCH(QStringList, fields);
    QFETCH(QStringList, numbers);
    test::Sandbox sandbox;
    SQLite::Database db = get_connection();
    struct Row
    {
        int id;
        const char *party;
        qint64 total;
        QDate date;
        const char *type;
        const char *number;
    };
    const Row rows[] = {
        {1, "Yamada 商店", 5000, QDate(2026, 1, 10), "見積書", "Q1"},
        {2, "佐藤電機", 10000, QDate(2026, 2, 1), "見積書", "Q2"},
        {3, "鈴木工務店", 100000, QDate(2026, 3, 31), "請求書", "I3"},
        {4, "株式会社YAMADA", 55000, QDate(2026, 5, 5), "見積書", "Q4"},
        {0, "ヨドバシ", 3980, QDate(2026, 6, 1), "受領", "R1"},
    };
    for (const Row &r : rows) {
        ArchiveItem item =
            quote_item(r.id, QString::fromUtf8(r.party), r.total, r.date, QString::fromUtf8(r.type));
        item.number = QString::fromLatin1(r.number);
        if (r.id == 0) {
            item.source = ARCHIVE_SOURCE_RECEIVED;
            item.document_id.reset();
        }
        archive_document(db, archive_root(), item, pdf_bytes(QString::fromLatin1(r.number)),
                         r.id == 0 ? ArchiveEvent::Received : ArchiveEvent::Mailed);
    }
    const ArchiveQuery q =
        parse_archive_query(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6]);
    const ArchiveSearchResult result = search_archive(db, q);
    QStringList found;
    qint64 sum = 0;
    for (const ArchiveHit &h : result.hits) {
        found << h.file.number;
        sum += h.file.total;
    }
    QCOMPARE(found, numbers);
    QCOMPARE(result.total_sum, sum);
}

void TestArchive::search_refuses_bad_input()
{
    const QString none;
    QVERIFY_THROWS_EXCEPTION(
        ValueError, parse_archive_query(QStringLiteral("2026-13-01"), none, none, none, none, none, none));
    QVERIFY_THROWS_EXCEPTION(ValueError,
                             parse_archive_query(none, none, QStringLiteral("十円"), none, none, none, none));
    QVERIFY_THROWS_EXCEPTION(ValueError,
                             parse_archive_query(QStringLiteral("2026-02-01"), QStringLiteral("2026-01-01"),
                                                 none, none, none, none, none));
    QVERIFY_THROWS_EXCEPTION(ValueError, parse_archive_query(none, none, QStringLiteral("500"),
                                                             QStringLiteral("100"), none, none, none));
    // Full-width digits and slashes are dates and amounts too.
    const ArchiveQuery q = parse_archive_query(QStringLiteral("２０２６/４/１"), none,
                                               QStringLiteral("１，０００円"), none, none, none, none);
    QCOMPARE(*q.date_from, QDate(2026, 4, 1));
    QCOMPARE(*q.amount_min, 1000);
}

void TestArchive::audit_zip_reads_back()
{
    test::Sandbox sandbox;
    SQLite::Database db = get_connection();
    const QString root = archive_root();
    const QByteArray in_period = pdf_bytes(QStringLiteral("in"));
    const ArchiveOutcome a =
        archive_document(db, root, quote_item(1, QStringLiteral("山田, \"本店\""), 110000, QDate(2026, 3, 1)),
                         in_period, ArchiveEvent::Mailed, QStringLiteral("a@example.jp"));
    archive_document(db, root, quote_item(1, QStringLiteral("山田, \"本店\""), 110000, QDate(2026, 3, 1)),
                     pdf_bytes(QStringLiteral("in"), QStringLiteral("20260402000000")), ArchiveEvent::Faxed);
    archive_document(db, root, quote_item(2, QStringLiteral("外"), 1, QDate(2025, 12, 31)),
                     pdf_bytes(QStringLiteral("out")), ArchiveEvent::Saved);

    const QString zip_path = sandbox.path(QStringLiteral("audit.zip"));
    QList<double> seen;
    const AuditExportResult r =
        export_audit_zip(db, root, QDate(2026, 1, 1), QDate(2026, 12, 31), zip_path, [&](double f) {
            seen << f;
            return true;
        });
    QCOMPARE(r.files, 1);
    QVERIFY(r.missing.isEmpty());
    QVERIFY(!seen.isEmpty());

    const auto members = read_zip(zip_path);
    QCOMPARE(members.size(), 2);
    const auto read_entry = [&](const QString &name) {
        for (const auto &m : members)
            if (m.first == name)
                return m.second;
        return QByteArray();
    };
    QCOMPARE(read_entry(a.file_name), in_period);
    const QByteArray csv = read_entry(AUDIT_INDEX_NAME);
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(
        lines[0],
        QStringLiteral("取引年月日,取引金額,取引先,書類の種類,番号,ファイル名,SHA-256,送付方法,送付日時"));
    const QString sha =
        QString::fromLatin1(QCryptographicHash::hash(in_period, QCryptographicHash::Sha256).toHex());
    QVERIFY2(lines[1].startsWith(
                 QStringLiteral(
                     "2026/03/01,110000,\"山田, \"\"本店\"\"\",見積書,20260301-1,\"%1\",%2,メール・FAX,")
                     .arg(a.file_name, sha)),
             qPrintable(lines[1]));

    // A file gone from the folder is named and left out; a cancelled export leaves no file.
    make_writable(a.path);
    QVERIFY(QFile::remove(a.path));
    const QString second = sandbox.path(QStringLiteral("second.zip"));
    const AuditExportResult r2 = export_audit_zip(db, root, QDate(2026, 1, 1), QDate(2026, 12, 31), second);
    QCOMPARE(r2.files, 0);
    QCOMPARE(r2.missing, QStringList{a.file_name});
    archive_document(db, root, quote_item(3, QStringLiteral("C"), 5, QDate(2026, 5, 1)),
                     QByteArray(200000, 'x'), ArchiveEvent::Saved);
    const QString cancelled = sandbox.path(QStringLiteral("cancelled.zip"));
    QVERIFY_THROWS_EXCEPTION(ArchiveError, export_audit_zip(db, root, QDate(2026, 1, 1), QDate(2026, 12, 31),
                                                            cancelled, [](double) { return false; }));
    QVERIFY(!QFileInfo::exists(cancelled));
}

QTEST_MAIN(TestArchive)
