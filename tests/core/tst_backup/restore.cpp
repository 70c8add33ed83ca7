// Restoring: archives refused for their manifest, size, names, links or damage with the current data
// left alone, a half-done swap settled, and the round trip that brings back database and files.
#include "backup_test.h"

namespace {

// A member of size bytes of zeros, produced as libzip asks for it, so a test can pack hundreds of
// megabytes without holding them.
struct ZeroSource
{
    quint64 size = 0;
    quint64 done = 0;
};

zip_int64_t zero_source_cb(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *z = static_cast<ZeroSource *>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        z->done = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const zip_uint64_t n = std::min<zip_uint64_t>(len, z->size - z->done);
        std::memset(data, 0, n);
        z->done += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = z->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(nullptr, data, len);
    case ZIP_SOURCE_FREE:
        delete z;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

// An archive of the given members plus members of zeros (name, size, compression method).
struct ZeroEntry
{
    QString name;
    quint64 size;
    zip_int32_t method = ZIP_CM_DEFLATE;
};
void write_zip_with_zeros(const QString &path, const QList<ZipEntry> &entries, const QList<ZeroEntry> &zeros)
{
    write_zip(path, entries);
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), 0, &err);
    QVERIFY(za);
    for (const ZeroEntry &z : zeros) {
        zip_source_t *src = zip_source_function(za, zero_source_cb, new ZeroSource{z.size, 0});
        const zip_int64_t idx = zip_file_add(za, z.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        QVERIFY(idx >= 0);
        QCOMPARE(zip_set_file_compression(za, idx, z.method, 9), 0);
    }
    QCOMPARE(zip_close(za), 0);
}

void put_le32(QByteArray &bytes, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((v >> (8 * i)) & 0xff);
}

// Makes the local and central headers of one member claim an uncompressed size of `claimed`.
void make_headers_lie(const QString &zip, const QString &member, quint32 claimed)
{
    QByteArray bytes = read_all(zip);
    const QByteArray name = member.toUtf8();
    int patched = 0;
    for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0; at = bytes.indexOf("PK\x03\x04", at + 4)) {
        if (bytes.mid(at + 30, name.size()) == name) {
            put_le32(bytes, at + 22, claimed);
            ++patched;
        }
    }
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
        if (bytes.mid(at + 46, name.size()) == name) {
            put_le32(bytes, at + 24, claimed);
            ++patched;
        }
    }
    QCOMPARE(patched, 2);
    put_file(zip, bytes);
}
} // namespace

// A manifest that cannot be read counts as empty, like a missing one: the archive restores.
void TestBackup::unreadable_manifest_counts_as_empty_data()
{
    QTest::addColumn<QByteArray>("manifest"); // empty: no manifest member at all
    QTest::newRow("no manifest") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("{\"app_version\": \"1.0\"");
    QTest::newRow("not an object") << QByteArray("[\"1.0\"]");
    QTest::newRow("beyond 1 MB") << QByteArray("{" + QByteArray((1 << 20) + 10, ' ') + "}");
}

void TestBackup::unreadable_manifest_counts_as_empty()
{
    QFETCH(QByteArray, manifest);
    make_current_data();
    const QString zip = m_sandbox->path(QStringLiteral("in.zip"));
    QList<ZipEntry> entries{{QStringLiteral("velorande.db"), make_db(ALL_TABLES, QStringLiteral("archived"))},
                            {QStringLiteral("assets/seal.png"), "archived seal"}};
    if (!manifest.isEmpty())
        entries.prepend({QStringLiteral("backup_manifest.json"), manifest});
    write_zip(zip, entries);
    const RestoreResult r = restore_from_zip(zip);
    QVERIFY(r.manifest.isEmpty());
    QCOMPARE(r.files, 2);
    QCOMPARE(read_all(QDir(config::assets_dir()).filePath(QStringLiteral("seal.png"))),
             QByteArray("archived seal"));
}

void TestBackup::restore_refuses_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("message");
    const QString bad_name =
        QStringLiteral("バックアップファイルに、不正なファイル名が含まれています。復元は行いませんでした。");
    const QString not_zip = QStringLiteral("バックアップファイルを開けませんでした（ZIPではない、または壊"
                                           "れています）。復元は行いませんでした。");
    QTest::newRow("not a zip") << "not_zip" << not_zip;
    QTest::newRow("truncated") << "truncated" << not_zip;
    QTest::newRow("wrong crc")
        << "bad_crc"
        << "バックアップファイルが壊れています（assets/note.txt）。復元は行いませんでした。";
    QTest::newRow("dot dot") << "../outside/evil.txt" << bad_name;
    QTest::newRow("dot dot deeper") << "assets/../../outside/evil.txt" << bad_name;
    QTest::newRow("leading slash") << "/@/outside/evil.txt" << bad_name;
    QTest::newRow("drive letter") << "C:/outside/evil.txt" << bad_name;
    QTest::newRow("drive-relative") << "C:evil.txt" << bad_name;
    QTest::newRow("backslash climbing") << "assets\\..\\..\\outside\\evil.txt" << bad_name;
    QTest::newRow("backslash root") << "\\outside\\evil.txt" << bad_name;
    QTest::newRow("same path twice") << "twice" << bad_name;
    QTest::newRow("file over a folder") << "assets" << bad_name;
    QTest::newRow("no database") << "no_db"
                                 << "このファイルは、Orvaneのバックアップではないようです（velorande.db "
                                    "が入っていません）。復元は行いませんでした。";
    QTest::newRow("database only deeper") << "deep_db"
                                          << "このファイルは、Orvaneのバックアップではないようです（velor"
                                             "ande.db が入っていません）。復元は行いませんでした。";
    QTest::newRow("newer version") << "newer"
                                   << QStringLiteral(
                                          "このバックアップは、新しいバージョン（99.0."
                                          "0）で作られています。アプリを更新してから復元してください"
                                          "（現在は %1）。復元は行いませんでした。")
                                          .arg(config::APP_VERSION);
    QTest::newRow("integrity fails") << "inconsistent"
                                     << "バックアップの中のデータが壊れています。復元は行いませんでした。";
    QTest::newRow("not a database")
        << "garbage_db"
        << "バックアップの中のデータを開けませんでした（壊れています）。復元は行いませんでした。";
    QTest::newRow("no app_settings") << "no_settings"
                                     << "バックアップの中のデータが、このアプリのものではないようです（ap"
                                        "p_settings がありません）。復元は行いませんでした。";
    QTest::newRow("names differing only in case") << "case_twice" << bad_name;
    QTest::newRow("deeper names differing only in case") << "case_twice_deeper" << bad_name;
    QTest::newRow("a file and a folder of one name") << "file_and_folder" << bad_name;
    QTest::newRow("folder over a file") << "folder_over_file" << bad_name;
    QTest::newRow("folder over a file, other case") << "folder_over_file_case" << bad_name;
    QTest::newRow("file over a folder, other case") << "ASSETS" << bad_name;
    QTest::newRow("too many members")
        << "many"
        << QStringLiteral("バックアップファイルに入っているファイルが多すぎます（12002 個）。"
                          "このアプリのバックアップではないようです。復元は行いませんでした。");
    const QString too_big =
        QStringLiteral("バックアップファイルを展開すると、大きくなりすぎます（%1）。"
                       "このアプリのバックアップではないようです。復元は行いませんでした。");
    // "*" ends a message whose rest depends on the archive's size.
    QTest::newRow("compression bomb") << "bomb" << too_big.arg(QStringLiteral("展開後の合計が*"));
    QTest::newRow("bomb whose headers claim 10 bytes")
        << "lying_bomb" << too_big.arg(QStringLiteral("展開後の合計が*"));
    // A header that says 16 bytes for 64 MiB is damage, within every size limit.
    QTest::newRow("header size that lies")
        << "lying_size"
        << "バックアップファイルが壊れています（assets/zeros.bin）。復元は行いませんでした。";
    QTest::newRow("ratio beyond what deflate reaches")
        << "bzip2_bomb" << too_big.arg(QStringLiteral("assets/zeros.bin の圧縮率が 1100 倍を超えます"));
    QTest::newRow("foreign database") << "foreign"
                                      << "バックアップの中のデータが、このアプリのものではないようです（q"
                                         "uotes, customers, app_settings "
                                         "がありません）。復元は行いませんでした。";
}

void TestBackup::restore_refuses()
{
    QFETCH(QString, fixture);
    QFETCH(QString, message);
    make_current_data();
    const QByteArray good_db = make_db(ALL_TABLES, QStringLiteral("archived"));
    const ZipEntry manifest{QStringLiteral("backup_manifest.json"),
                            current_manifest(config::APP_VERSION).toUtf8()};
    const ZipEntry db{QStringLiteral("velorande.db"), good_db};
    const ZipEntry seal{QStringLiteral("assets/seal.png"), "archived seal"};
    const QString zip = m_sandbox->path(QStringLiteral("in.zip"));

    if (fixture == QStringLiteral("not_zip")) {
        put_file(zip, "PK\x03\x04 but nothing after it");
    } else if (fixture == QStringLiteral("truncated")) {
        write_zip(zip, {manifest, db, seal});
        const QByteArray whole = read_all(zip);
        put_file(zip, whole.left(whole.size() / 2));
    } else if (fixture == QStringLiteral("bad_crc")) {
        write_zip(zip, {manifest, db, {QStringLiteral("assets/note.txt"), "NOTE-CONTENT-1234", true}});
        QByteArray bytes = read_all(zip);
        const qsizetype at = bytes.indexOf("NOTE-CONTENT-1234");
        QVERIFY(at > 0);
        bytes[at + 5] = 'X';
        put_file(zip, bytes);
    } else if (fixture == QStringLiteral("twice")) {
        write_zip(zip, {manifest, db, seal, {QStringLiteral("assets\\seal.png"), "other"}});
    } else if (fixture == QStringLiteral("assets")) {
        write_zip(zip, {manifest, db, {QStringLiteral("assets"), "a file where a folder is"}});
    } else if (fixture == QStringLiteral("no_db")) {
        write_zip(zip, {manifest, seal});
    } else if (fixture == QStringLiteral("deep_db")) {
        write_zip(zip, {manifest, {QStringLiteral("data/velorande.db"), good_db}, seal});
    } else if (fixture == QStringLiteral("newer")) {
        write_zip(zip, {{manifest.name, current_manifest(QStringLiteral("99.0.0")).toUtf8()}, db, seal});
    } else if (fixture == QStringLiteral("inconsistent")) {
        const QByteArray bad = make_inconsistent_db();
        QVERIFY(!bad.isEmpty());
        write_zip(zip, {manifest, {db.name, bad}, seal});
    } else if (fixture == QStringLiteral("garbage_db")) {
        write_zip(zip, {manifest, {db.name, QByteArray(8192, 'x')}, seal});
    } else if (fixture == QStringLiteral("no_settings")) {
        write_zip(zip,
                  {manifest, {db.name, make_db({QStringLiteral("quotes"), QStringLiteral("customers")})}});
    } else if (fixture == QStringLiteral("foreign")) {
        write_zip(zip, {manifest, {db.name, make_db({QStringLiteral("other")})}});
    } else if (fixture == QStringLiteral("case_twice")) {
        write_zip(zip, {manifest, db, {QStringLiteral("VELORANDE.DB"), make_db(ALL_TABLES)}, seal});
    } else if (fixture == QStringLiteral("case_twice_deeper")) {
        write_zip(zip, {manifest, db, seal, {QStringLiteral("Assets/SEAL.png"), "other seal"}});
    } else if (fixture == QStringLiteral("file_and_folder")) {
        write_zip(zip,
                  {manifest, db, {QStringLiteral("notes"), "a file"}, {QStringLiteral("Notes/a.txt"), "a"}});
    } else if (fixture == QStringLiteral("folder_over_file")) {
        write_zip(zip, {manifest, db, {QStringLiteral("assets/seal.png/inner.txt"), "x"}});
    } else if (fixture == QStringLiteral("folder_over_file_case")) {
        write_zip(zip, {manifest, db, {QStringLiteral("ASSETS/Seal.PNG/inner.txt"), "x"}});
    } else if (fixture == QStringLiteral("many")) {
        QList<ZipEntry> entries{manifest, db};
        for (int i = 0; i < 12000; ++i)
            entries.append({QStringLiteral("assets/many/%1.txt").arg(i), QByteArray::number(i)});
        write_zip(zip, entries);
    } else if (fixture == QStringLiteral("bomb")) {
        write_zip_with_zeros(zip, {manifest, db}, {{QStringLiteral("assets/zeros.bin"), quint64(512) << 20}});
    } else if (fixture == QStringLiteral("lying_bomb")) {
        write_zip_with_zeros(zip, {manifest, db}, {{QStringLiteral("assets/zeros.bin"), quint64(400) << 20}});
        make_headers_lie(zip, QStringLiteral("assets/zeros.bin"), 10);
    } else if (fixture == QStringLiteral("lying_size")) {
        write_zip_with_zeros(zip, {manifest, db}, {{QStringLiteral("assets/zeros.bin"), quint64(64) << 20}});
        make_headers_lie(zip, QStringLiteral("assets/zeros.bin"), 16);
    } else if (fixture == QStringLiteral("bzip2_bomb")) {
        if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1))
            QSKIP("libzip without bzip2");
        write_zip_with_zeros(zip, {manifest, db},
                             {{QStringLiteral("assets/zeros.bin"), quint64(64) << 20, ZIP_CM_BZIP2}});
    } else {
        // A hostile member name; "@" stands for the sandbox so a leading "/" would land in it.
        const QString name = QString(fixture).replace(QStringLiteral("/@"), m_sandbox->root());
        write_zip(zip, {manifest, db, {name, "evil"}});
    }

    const QString outside = m_sandbox->path(QStringLiteral("outside"));
    const auto before = tree(m_sandbox->root() + QStringLiteral("/local"));
    try {
        // No refused archive may write much: a file growing past this fails to be written.
        FileSizeLimit limit(64 << 20);
        restore_from_zip(zip);
        QFAIL("the archive was accepted");
    } catch (const RestoreError &e) {
        if (const qsizetype star = message.indexOf(QLatin1Char('*')); star >= 0)
            QVERIFY2(e.message().startsWith(message.left(star)) &&
                         e.message().endsWith(message.mid(star + 1)),
                     qPrintable(e.message()));
        else
            QCOMPARE(e.message(), message);
    }
    QCOMPARE(tree(m_sandbox->root() + QStringLiteral("/local")), before);
    QVERIFY(!QFile::exists(outside));
    QVERIFY(!QFile::exists(m_sandbox->path(QStringLiteral("local/outside"))));
    QVERIFY(!QFile::exists(m_sandbox->path(QStringLiteral("local/VelorandeAppData/evil.txt"))));
}

// The states of a swap that no kill of ours leaves but that the next start must still get
// right: the new folder gone (the old data comes back), and all three folders present (left
// untouched, and the marker stays for the next start).
void TestBackup::settling_a_swap_brings_back_or_keeps_the_old_folder()
{
    const QString root = m_sandbox->path(QStringLiteral("settle"));
    const QString data = root + QStringLiteral("/local/VelorandeAppData");
    const DataSwapPlaces places = data_swap_places(data);
    put_file(places.old + QStringLiteral("/velorande.db"), "old");
    put_file(places.marker, "swap");
    QVERIFY(settle_data_folder(data));
    QCOMPARE(read_all(data + QStringLiteral("/velorande.db")), QByteArray("old"));
    QVERIFY(!QFile::exists(places.old) && !QFile::exists(places.marker));

    put_file(places.old + QStringLiteral("/velorande.db"), "older");
    put_file(places.staged + QStringLiteral("/velorande.db"), "new");
    put_file(places.marker, "swap");
    const auto before = tree(root);
    QVERIFY(!settle_data_folder(data));
    QCOMPARE(tree(root), before);
}

void TestBackup::restore_never_creates_or_follows_links()
{
    // No current database: no pre-restore backup is made or reported.
    const QString data = config::data_dir();
    const QString outside = m_sandbox->path(QStringLiteral("outside"));
    QDir().mkpath(outside);
    QVERIFY(QFile::link(outside, data + QStringLiteral("/linked")));
    QVERIFY(
        QFile::link(outside + QStringLiteral("/target.txt"), data + QStringLiteral("/assets/pointer.txt")));
    const QString zip = m_sandbox->path(QStringLiteral("links.zip"));
    write_zip(zip, {{QStringLiteral("velorande.db"), make_db(ALL_TABLES)},
                    {QStringLiteral("assets/escape"), "../../../outside/owned.txt", false, true},
                    {QStringLiteral("linked/x.txt"), "x"},
                    {QStringLiteral("assets/pointer.txt"), "pointer"}});

    const RestoreResult r = restore_from_zip(zip);
    QVERIFY(!r.before_restore);
    QCOMPARE(r.files, 4);
    QVERIFY(r.manifest.isEmpty());
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    for (const QString rel : {"assets/escape", "linked", "linked/x.txt", "assets/pointer.txt"})
        QVERIFY2(!QFileInfo(data + QLatin1Char('/') + rel).isSymLink(), qPrintable(rel));
    QCOMPARE(read_all(data + QStringLiteral("/linked/x.txt")), QByteArray("x"));
    QCOMPARE(read_all(data + QStringLiteral("/assets/pointer.txt")), QByteArray("pointer"));
    QCOMPARE(read_all(data + QStringLiteral("/assets/escape")), QByteArray("../../../outside/owned.txt"));
    QCOMPARE(QDir(data).entryList({QStringLiteral(".restore_staging*")}, QDir::AllEntries | QDir::Hidden),
             QStringList());
}

void TestBackup::round_trip_brings_back_database_and_files()
{
    init_db();
    const QString data = config::data_dir();
    const QString seal = QDir(config::assets_dir()).filePath(QStringLiteral("seal.png"));
    put_file(seal, "original seal");
    with_transaction([](SQLite::Database &db) {
        db.exec("INSERT INTO customers (name, created_at) VALUES ('元の顧客', '2024-01-01T00:00:00')");
    });
    const QString backup = create_backup();
    QVERIFY(QFileInfo(backup).fileName().startsWith(QStringLiteral("backup_")));

    with_transaction([](SQLite::Database &db) {
        db.exec("DELETE FROM customers");
        db.exec("INSERT INTO customers (name, created_at) VALUES ('後の顧客', '2024-01-02T00:00:00')");
    });
    put_file(seal, "changed seal");
    put_file(QDir(config::assets_dir()).filePath(QStringLiteral("added.txt")), "added later");

    const RestoreResult r = restore_from_zip(backup);
    QVERIFY(r.before_restore.has_value());
    QVERIFY(r.before_restore->endsWith(QStringLiteral("_before_restore.zip")));
    QCOMPARE(r.manifest.value(QStringLiteral("app")).toString(), QStringLiteral("Orvane"));
    QCOMPARE(r.files, 2); // the database and the seal

    QCOMPARE(read_all(seal), QByteArray("original seal"));
    QCOMPARE(read_all(QDir(config::assets_dir()).filePath(QStringLiteral("added.txt"))),
             QByteArray("added later")); // not in the archive: left alone
    {
        SQLite::Database db = get_connection();
        SQLite::Statement q(db, "SELECT name FROM customers");
        QStringList names;
        while (q.executeStep())
            names << QString::fromUtf8(q.getColumn(0).getText());
        QCOMPARE(names, QStringList{QStringLiteral("元の顧客")});
    }
    QCOMPARE(QDir(data).entryList({QStringLiteral(".restore_staging*")}, QDir::AllEntries | QDir::Hidden),
             QStringList());

    // The pre-restore backup holds the data that was replaced.
    const auto saved = read_zip(*r.before_restore);
    bool seal_found = false;
    for (const auto &e : saved)
        seal_found |= e.first == QStringLiteral("assets/seal.png") && e.second == "changed seal";
    QVERIFY(seal_found);
}
