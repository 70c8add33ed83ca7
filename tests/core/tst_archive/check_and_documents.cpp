// The archive's check for each kind of damage, sends that cannot be archived, deleted and cancelled
// documents, documents archived later, received documents, the internal rule's template, backups
// that carry the archive and the index's amounts per rate.
#include "archive_test.h"

void TestArchive::check_reports_damage()
{
    test::Sandbox sandbox;
    SQLite::Database db = get_connection();
    const QString root = archive_root();
    const ArchiveOutcome replaced = archive_document(db, root, quote_item(1, QStringLiteral("A"), 100),
                                                     pdf_bytes(QStringLiteral("a")), ArchiveEvent::Mailed);
    const ArchiveOutcome same_size = archive_document(db, root, quote_item(2, QStringLiteral("B"), 100),
                                                      pdf_bytes(QStringLiteral("b")), ArchiveEvent::Mailed);
    const ArchiveOutcome removed = archive_document(db, root, quote_item(3, QStringLiteral("C"), 100),
                                                    pdf_bytes(QStringLiteral("c")), ArchiveEvent::Mailed);
    std::int64_t last_done = -1;
    std::int64_t last_total = -1;
    const ArchiveCheckReport clean = check_archive(db, root, [&](std::int64_t done, std::int64_t total) {
        last_done = done;
        last_total = total;
        return true;
    });
    QVERIFY2(clean.ok(), qPrintable(clean.text()));
    QCOMPARE(clean.files_checked, 3);
    QCOMPARE(last_done, last_total);
    QVERIFY(clean.text().contains(QStringLiteral("問題はありません")));

    // Replaced by hand with another PDF, changed in one byte, removed, and a stranger added.
    make_writable(replaced.path);
    put_file(replaced.path, pdf_bytes(QStringLiteral("a completely different document")));
    make_writable(same_size.path);
    {
        QFile f(same_size.path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(f.size() - 8);
        f.write("X");
    }
    make_writable(removed.path);
    QVERIFY(QFile::remove(removed.path));
    put_file(root + QStringLiteral("/2026/04/stranger.pdf"), "%PDF");
    const ArchiveCheckReport report = check_archive(db, root);
    QCOMPARE(report.problems.size(), size_t(4));
    const auto problem_of = [&](const QString &file) {
        for (const ArchiveProblem &p : report.problems) {
            if (p.file == file)
                return p.kind;
        }
        return ArchiveProblem::Kind::FolderMissing;
    };
    QCOMPARE(problem_of(replaced.file_name), ArchiveProblem::Kind::FileChanged);
    QCOMPARE(problem_of(same_size.file_name), ArchiveProblem::Kind::FileChanged);
    QCOMPARE(problem_of(removed.file_name), ArchiveProblem::Kind::FileMissing);
    QCOMPARE(problem_of(QStringLiteral("2026/04/stranger.pdf")), ArchiveProblem::Kind::FileUnknown);
    const QString text = report.text();
    QVERIFY(text.startsWith(QStringLiteral("保管庫に 4件の問題が見つかりました")));
    QVERIFY(text.contains(replaced.file_name));
    QVERIFY(text.contains(QStringLiteral("stranger.pdf")));

    // Sending the replaced document again keeps the new bytes as the next version instead of the damaged
    // file.
    const ArchiveOutcome resent = archive_document(
        db, root, quote_item(1, QStringLiteral("A"), 100),
        pdf_bytes(QStringLiteral("a"), QStringLiteral("20260409000000")), ArchiveEvent::Mailed);
    QVERIFY(resent.new_file);
    QCOMPARE(resent.version, 2);

    // Stopped half-way: the report says so and is not a clean one.
    const ArchiveCheckReport stopped =
        check_archive(db, root, [](std::int64_t, std::int64_t) { return false; });
    QVERIFY(stopped.cancelled);
    QVERIFY(!stopped.ok());
}

void TestArchive::check_of_missing_folder()
{
    test::Sandbox sandbox;
    SQLite::Database db = get_connection();
    const QString root = archive_root();
    // No archive and no folder: nothing to report (a restored backup from before the archive).
    QVERIFY(check_archive(db, root).ok());
    archive_document(db, root, quote_item(1, QStringLiteral("A"), 100), pdf_bytes(QStringLiteral("a")),
                     ArchiveEvent::Mailed);
    const QString moved = sandbox.path(QStringLiteral("moved"));
    QVERIFY(QDir().rename(root, moved));
    const ArchiveCheckReport report = check_archive(db, root);
    QVERIFY(kinds(report).contains(ArchiveProblem::Kind::FolderMissing));
    QVERIFY(kinds(report).contains(ArchiveProblem::Kind::FileMissing));
}

void TestArchive::send_that_cannot_archive_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("folder is a file") << "file";
    QTest::newRow("disk full") << "full";
}

void TestArchive::send_that_cannot_archive()
{
    QFETCH(QString, damage);
    test::Sandbox sandbox;
    SQLite::Database db = get_connection();
    const QString root = archive_root();
    const QByteArray big(512 * 1024, 'p');
    std::unique_ptr<FileSizeLimit> limit;
    if (damage == QLatin1String("file")) {
        put_file(root, QByteArray()); // a file where the folder belongs
    } else {
        QVERIFY(QDir().mkpath(root));
        limit = std::make_unique<FileSizeLimit>(64 * 1024);
    }
    try {
        archive_document(db, root, quote_item(1, QStringLiteral("A"), 100), big, ArchiveEvent::Mailed);
        QFAIL("archiving did not fail");
    } catch (const ArchiveError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("できませんでした")), qPrintable(e.message()));
    }
    limit.reset();
    // Nothing indexed, nothing half-written left in the folder.
    QCOMPARE(count(db, "SELECT COUNT(*) FROM archive_files"), 0);
    QCOMPARE(count(db, "SELECT COUNT(*) FROM archive_events"), 0);
    if (damage == QLatin1String("full")) {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QVERIFY(!it.hasNext());
    }
    QVERIFY(check_archive(db, root).ok() || damage == QLatin1String("file"));
}

void TestArchive::deleting_a_document_keeps_its_files()
{
    test::Sandbox sandbox;
    const std::int64_t id = create_quote(QStringLiteral("山田商店"), QStringLiteral("PC"));
    SQLite::Database db = get_connection();
    const ArchiveOutcome a =
        archive_document(db, archive_root(), quote_item(id, QStringLiteral("山田商店"), 100),
                         pdf_bytes(QStringLiteral("a")), ArchiveEvent::Mailed);
    delete_quote(id);
    QVERIFY(QFileInfo::exists(a.path));
    const std::vector<ArchiveEventRow> events = archive_events_of(db, a.file_id);
    QCOMPARE(events.size(), size_t(2));
    QCOMPARE(events.back().event, QStringLiteral("cancelled"));
    QVERIFY(check_archive(db, archive_root()).ok());
    ArchiveQuery q;
    const ArchiveSearchResult r = search_archive(db, q);
    QCOMPARE(r.hits.size(), size_t(1));
    QVERIFY(r.hits[0].cancelled);
}

void TestArchive::late_archiving_of_older_documents()
{
    test::Sandbox sandbox;
    const std::int64_t sent = create_quote(QStringLiteral("佐藤電機"), QStringLiteral("保守"));
    LineItem line;
    line.product_name = QStringLiteral("作業");
    line.unit_price = 10000;
    line.sale_price = 10000;
    add_quote_item(sent, line);
    set_quote_sent(sent, true);
    create_quote(QStringLiteral("未送付"), QStringLiteral("下書き"));
    SQLite::Database db = get_connection();
    std::vector<UnarchivedDocument> docs = unarchived_documents(db);
    QCOMPARE(docs.size(), size_t(1));
    QCOMPARE(docs[0].quote_id, sent);
    QCOMPARE(archive_late(archive_root(), docs), 1);
    QVERIFY(unarchived_documents(db).empty());
    const ArchiveSearchResult r = search_archive(db, {});
    QCOMPARE(r.hits.size(), size_t(1));
    QVERIFY(r.hits[0].file.late);
    QCOMPARE(r.hits[0].methods, ARCHIVE_LATE_LABEL);
    QCOMPARE(r.hits[0].file.total, 11000);
    QCOMPARE(r.hits[0].file.rates.net_10, 10000);
    QCOMPARE(r.hits[0].file.rates.tax_10, 1000);
    QCOMPARE(r.hits[0].file.rates.net_8, 0);
    QFile f(archive_file_path(archive_root(), r.hits[0].file.file_name));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(5) == "%PDF-");
}

void TestArchive::received_documents()
{
    test::Sandbox sandbox;
    SQLite::Database db = get_connection();
    ArchiveItem item;
    item.source = ARCHIVE_SOURCE_RECEIVED;
    item.document_type = ARCHIVE_KIND_RECEIVED;
    item.issue_date = QDate(2026, 5, 2);
    item.total = 3980;
    item.counterparty = QStringLiteral("ヨドバシ.com");
    const QByteArray receipt = pdf_bytes(QStringLiteral("receipt"));
    const ArchiveOutcome a = archive_document(db, archive_root(), item, receipt, ArchiveEvent::Received);
    QCOMPARE(a.file_name, QStringLiteral("2026/05/20260502_3,980_ヨドバシ.com_受領.pdf"));
    // The same PDF dropped twice is one file; another receipt of the same shop, day and amount another.
    QVERIFY(!archive_document(db, archive_root(), item, receipt, ArchiveEvent::Received).new_file);
    const ArchiveOutcome other = archive_document(db, archive_root(), item,
                                                  pdf_bytes(QStringLiteral("other")), ArchiveEvent::Received);
    QVERIFY(other.new_file);
    QCOMPARE(other.version, 1);
    ArchiveQuery q;
    q.document_type = ARCHIVE_KIND_RECEIVED;
    q.counterparty = QStringLiteral("ヨドバシ");
    QCOMPARE(search_archive(db, q).hits.size(), size_t(2));
    QVERIFY_THROWS_EXCEPTION(
        ArchiveError, archive_document(db, archive_root(), item, QByteArray(), ArchiveEvent::Received));
}

void TestArchive::office_rules_template()
{
    OfficeRulesInput in;
    in.company_name = QStringLiteral("株式会社ヴェロランデ");
    in.representative_name = QStringLiteral("山田 太郎");
    in.date = QDate(2026, 12, 21);
    in.corporation = looks_like_corporation(in.company_name);
    QVERIFY(in.corporation);
    const QString text = office_rules_text(in);
    QVERIFY(text.startsWith(OFFICE_RULES_TITLE));
    for (const QString &needle :
         {QStringLiteral("株式会社ヴェロランデ"), QStringLiteral("山田 太郎"),
          QStringLiteral("2026年12月21日"), QStringLiteral("代表者"), QStringLiteral("10年間"),
          QStringLiteral("保管庫を検査"), QStringLiteral("税務調査用に書き出す"),
          QStringLiteral("訂正し、又は削除してはならない")})
        QVERIFY2(text.contains(needle), qPrintable(needle));
    QVERIFY(office_rules_html(in).contains(QStringLiteral("株式会社ヴェロランデ")));

    OfficeRulesInput sole;
    sole.company_name = QStringLiteral("<b>山田PC</b>");
    sole.date = QDate(2026, 1, 5);
    sole.corporation = looks_like_corporation(sole.company_name);
    QVERIFY(!sole.corporation);
    const QString sole_text = office_rules_text(sole);
    QVERIFY(sole_text.contains(QStringLiteral("事業主")));
    QVERIFY(!sole_text.contains(QStringLiteral("欠損金")));
    QVERIFY(sole_text.contains(QStringLiteral("＿＿＿")));
    QVERIFY(!office_rules_html(sole).contains(QStringLiteral("<b>山田PC")));
}

void TestArchive::backups_carry_the_archive()
{
    test::Sandbox sandbox;
    init_db();
    // A backup from before the archive: no archive tables (as the previous version made them) and no folder.
    {
        SQLite::Database db = get_connection();
        drop_guards(db);
        db.exec("DROP TABLE archive_events");
        db.exec("DROP TABLE archive_files");
    }
    const QString older = create_backup(QStringLiteral("older"));

    SQLite::Database db = get_connection();
    const ArchiveOutcome a = archive_document(db, archive_root(), quote_item(1, QStringLiteral("A"), 100),
                                              pdf_bytes(QStringLiteral("a")), ArchiveEvent::Mailed);
    const QString with_archive = create_backup(QStringLiteral("with_archive"));
    QStringList members;
    for (const auto &m : read_zip(with_archive))
        members << m.first;
    QVERIFY2(members.contains(QStringLiteral("archive/") + a.file_name), qPrintable(members.join(u' ')));

    // Restoring the older backup works; the database is brought up to date, and the file kept since
    // stays in the folder (a restore never drops kept documents), which the check names as unindexed.
    restore_from_zip(older);
    {
        SQLite::Database restored = get_connection();
        QCOMPARE(count(restored, "SELECT COUNT(*) FROM archive_files"), 0);
        QVERIFY(QFileInfo::exists(a.path));
        const ArchiveCheckReport report = check_archive(restored, archive_root());
        QCOMPARE(report.problems.size(), size_t(1));
        QCOMPARE(report.problems[0].kind, ArchiveProblem::Kind::FileUnknown);
        QCOMPARE(report.problems[0].file, a.file_name);
    }
    // Restoring the one with the archive gives a clean check again.
    restore_from_zip(with_archive);
    SQLite::Database again = get_connection();
    const ArchiveCheckReport report = check_archive(again, archive_root());
    QVERIFY2(report.ok(), qPrintable(report.text()));
    QCOMPARE(report.files_checked, 1);
}

void TestArchive::index_carries_amounts_per_rate()
{
    test::Sandbox sandbox;
    init_db();
    QuoteDocument doc;
    doc.quote_id = 7;
    doc.document_type = QStringLiteral("請求書");
    doc.customer_name = QStringLiteral("山田食堂");
    doc.created_at = QStringLiteral("2026-03-01T10:00:00");
    doc.issued_at = QStringLiteral("2026-03-02T10:00:00");
    LineItem food;
    food.product_name = QStringLiteral("米");
    food.sale_price = 5000;
    food.tax_class = TaxClass::Reduced;
    LineItem work;
    work.product_name = QStringLiteral("配達");
    work.sale_price = 1000;
    doc.items = {food, work};
    const ArchiveItem item = archive_item_for(doc, QStringLiteral("20260302-7"));
    QCOMPARE(item.issue_date, QDate(2026, 3, 2));
    QCOMPARE(item.rates.net_8, 5000);
    QCOMPARE(item.rates.tax_8, 400);
    QCOMPARE(item.rates.net_10, 1000);
    QCOMPARE(item.rates.tax_10, 100);
    QCOMPARE(item.total, 6500);
    SQLite::Database db = get_connection();
    const ArchiveOutcome a =
        archive_document(db, archive_root(), item, pdf_bytes(QStringLiteral("r")), ArchiveEvent::Saved);
    const std::optional<ArchivedFile> f = archived_file(db, a.file_id);
    QCOMPARE(f->rates.net_8, 5000);
    QCOMPARE(f->rates.tax_10, 100);
}
