// Backup writing, the daily and version-change backups, Dropbox detection and restoring,
// with archives built here by libzip (good ones, damaged ones and hostile ones).
// Restoring is in tst_backup/restore.cpp, the killed runs in tst_backup/interrupted.cpp.
#include "tst_backup/backup_test.h"

void TestBackup::init()
{
    m_sandbox = std::make_unique<test::Sandbox>();
    // Temporary folders of the backup go into the sandbox, where the test can see them.
    m_tmp = m_sandbox->path(QStringLiteral("tmp"));
    QDir().mkpath(m_tmp);
    m_old_tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_tmp.toUtf8());
}

void TestBackup::cleanup()
{
    qputenv("TMPDIR", m_old_tmpdir);
    m_sandbox.reset();
}

void TestBackup::backup_contains_snapshot_manifest_and_files()
{
    init_db();
    const QString data = config::data_dir();
    put_file(data + QStringLiteral("/assets/seal.png"), "seal bytes");
    put_file(data + QStringLiteral("/.last_version"), "1.1.29");
    put_file(data + QStringLiteral("/notes/深い/memo.txt"), "memo");
    put_file(data + QStringLiteral("/assets/velorande.db-wal"), "not at the top: kept");
    // Zero bytes: SQLite sees no hot journal in it, so it stays while the backup runs.
    put_file(data + QStringLiteral("/velorande.db-journal"), QByteArray(16, '\0'));
    put_file(data + QStringLiteral("/.restore_staging_20240101/assets/seal.png"), "leftover");
    put_file(data + QStringLiteral("/notes/.restore_staging_file"), "leftover");
    QVERIFY(QFile::link(m_sandbox->path(QStringLiteral("home")), data + QStringLiteral("/home_link")));

    // The newest row lives only in the write-ahead log while this connection stays open:
    // a file copy of velorande.db would miss it, the online backup must not.
    SQLite::Database live(QFile::encodeName(config::db_path()).toStdString(), SQLite::OPEN_READWRITE);
    live.exec("PRAGMA wal_autocheckpoint=0");
    live.exec("INSERT INTO customers (name, created_at) VALUES ('ログだけの顧客', '2024-01-01T00:00:00')");
    QVERIFY(QFileInfo(config::db_path() + QStringLiteral("-wal")).size() > 0);

    const QString target = m_sandbox->path(QStringLiteral("out/b.zip"));
    QDir().mkpath(QFileInfo(target).path());
    QCOMPARE(write_backup_zip(target), target);
    QVERIFY(!QFile::exists(target + QStringLiteral(".part")));

    const auto entries = read_zip(target);
    QStringList names;
    for (const auto &e : entries)
        names << e.first;
    QCOMPARE(names.first(), QStringLiteral("backup_manifest.json"));
    QCOMPARE(names.at(1), QStringLiteral("velorande.db"));
    names.sort();
    QCOMPARE(names, (QStringList{".last_version", "assets/seal.png", "assets/velorande.db-wal",
                                 "backup_manifest.json", "notes/深い/memo.txt", "velorande.db"}));

    const QString manifest = QString::fromUtf8(entries.first().second);
    static const QRegularExpression re(
        QStringLiteral("^\\{\n  \"app\": \"Orvane\",\n  \"app_version\": \"([^\"]+)\",\n"
                       "  \"created_at\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\",\n"
                       "  \"db_file\": \"velorande.db\",\n  \"db_integrity\": \"ok\"\n\\}$"));
    const auto match = re.match(manifest);
    QVERIFY2(match.hasMatch(), qPrintable(manifest));
    QCOMPARE(match.captured(1), config::APP_VERSION);

    const QString copy = m_sandbox->path(QStringLiteral("copy.db"));
    put_file(copy, entries.at(1).second);
    SQLite::Database snap(QFile::encodeName(copy).toStdString(), SQLite::OPEN_READONLY);
    QCOMPARE(snap.execAndGet("SELECT count(*) FROM customers WHERE name = 'ログだけの顧客'").getInt(), 1);
    QCOMPARE(QDir(m_tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// A data folder without its database: nothing of the user's records to back up, and an
// archive that restores as an empty database would replace them. Refused, and no database is
// made on the way (reading the backup folder's setting once did).
void TestBackup::backup_without_database_is_refused()
{
    put_file(QDir(config::assets_dir()).filePath(QStringLiteral("seal.png")), "seal");
    QFile::remove(config::db_path());
    const QString target = m_sandbox->path(QStringLiteral("nodb.zip"));
    const QString refused = QStringLiteral("バックアップするデータがありません（%1 がありません）。"
                                           "バックアップは作成しませんでした。")
                                .arg(QDir::toNativeSeparators(config::db_path()));
    for (int way = 0; way < 2; ++way) {
        try {
            way == 0 ? write_backup_zip(target) : create_backup();
            QFAIL("a backup without the database was made");
        } catch (const Error &e) {
            QCOMPARE(e.message(), refused);
        }
        QVERIFY(!QFile::exists(target));
        QVERIFY(!QFile::exists(config::db_path()));
    }
    QCOMPARE(QDir(config::backup_dir()).entryList({QStringLiteral("*.zip*")}, QDir::Files), QStringList());
}

// The start's clean-up removes only folders of the names backups make, never on a bare
// suffix: an empty or root data folder path touches nothing.
void TestBackup::start_clean_up_touches_only_its_own_names()
{
    QVERIFY(!is_backup_work_dir_name(QString(), QStringLiteral(".backup-AbC123")));
    QVERIFY(is_backup_work_dir_name(QStringLiteral("VelorandeAppData"),
                                    QStringLiteral("VelorandeAppData.backup-AbC123")));
    for (const char *other : {"VelorandeAppData.backup-", "VelorandeAppData.backup-AbC1234",
                              "VelorandeAppData.backup-AbC12.", "VelorandeAppData.backup-../x1"})
        QVERIFY2(!is_backup_work_dir_name(QStringLiteral("VelorandeAppData"), QString::fromLatin1(other)),
                 other);
    QVERIFY(is_old_staging_dir_name(QStringLiteral(".restore_staging_20240101120000123456")));
    QVERIFY(!is_old_staging_dir_name(QStringLiteral(".restore_staging_")));
    QVERIFY(!is_old_staging_dir_name(QStringLiteral(".restore_staging_mine")));

    const QString root = m_sandbox->path(QStringLiteral("cleanup"));
    const QString data = root + QStringLiteral("/Data");
    put_file(data + QStringLiteral("/velorande.db"), "db");
    put_file(root + QStringLiteral("/Data.backup-AbC123/velorande.db"), "killed backup's snapshot");
    put_file(root + QStringLiteral("/Data.backup-notes.txt"), "the user's");
    put_file(root + QStringLiteral("/Data.backup-keep12"), "a file, not ours");
    put_file(root + QStringLiteral("/.backup-AbC123/x"), "the user's");
    put_file(data + QStringLiteral("/.restore_staging_20240101120000123456/x"), "old staging");
    put_file(data + QStringLiteral("/.restore_staging_notes/x"), "the user's");
    QVERIFY(settle_data_folder(data));
    QVERIFY(!QFile::exists(root + QStringLiteral("/Data.backup-AbC123")));
    QVERIFY(!QFile::exists(data + QStringLiteral("/.restore_staging_20240101120000123456")));
    for (const char *kept : {"/Data.backup-notes.txt", "/Data.backup-keep12", "/.backup-AbC123/x",
                             "/Data/.restore_staging_notes/x", "/Data/velorande.db"})
        QVERIFY2(QFile::exists(root + QString::fromLatin1(kept)), kept);

    // With no data folder's name, nothing at all: not in the working folder, not beside the root.
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root));
    const auto before = tree(root);
    QVERIFY(!settle_data_folder(QString()));
    QVERIFY(!settle_data_folder(QStringLiteral("/")));
    QCOMPARE(tree(root), before);
    QDir::setCurrent(cwd);
}

void TestBackup::failed_backup_leaves_no_partial_archive_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("write fails part-way") << "fsize";
    QTest::newRow("target is a folder") << "folder";
}

void TestBackup::failed_backup_leaves_no_partial_archive()
{
    QFETCH(QString, fault);
    init_db();
    QByteArray noise(4 << 20, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    put_file(QDir(config::assets_dir()).filePath(QStringLiteral("big.bin")), noise);

    const QString out_dir = m_sandbox->path(QStringLiteral("out"));
    const QString target = out_dir + QStringLiteral("/b.zip");
    if (fault == QStringLiteral("folder")) {
        QDir().mkpath(target + QStringLiteral("/inside"));
    } else {
        put_file(target, "the previous backup");
    }
    const auto before = tree(out_dir);
    {
        std::optional<FileSizeLimit> limit;
        if (fault == QStringLiteral("fsize"))
            limit.emplace(1 << 20); // room for the snapshot, not for the archive
        QVERIFY_THROWS_EXCEPTION(Error, write_backup_zip(target));
    }
    QCOMPARE(tree(out_dir), before);
    QCOMPARE(QDir(m_tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestBackup::backup_dir_follows_the_setting()
{
    init_db();
    const QString chosen = m_sandbox->path(QStringLiteral("cloud/backups"));
    Settings s = get_settings();
    s[QStringLiteral("backup_dir")] = QStringLiteral("  ") + chosen + QStringLiteral(" ");
    save_settings(s);
    QCOMPARE(get_backup_dir(), config::backup_dir()); // missing folder: the default
    QDir().mkpath(chosen);
    QCOMPARE(get_backup_dir(), chosen);
    const QString made = create_backup(QStringLiteral("daily"));
    QCOMPARE(QFileInfo(made).path(), chosen);
    QVERIFY2(QRegularExpression(QStringLiteral("^backup_\\d{8}_\\d{6}_daily\\.zip$"))
                 .match(QFileInfo(made).fileName())
                 .hasMatch(),
             qPrintable(made));
    // A second backup in the same second must not replace the first.
    const QString again = create_backup(QStringLiteral("daily"));
    QVERIFY(again != made);
    QVERIFY(QFile::exists(made) && QFile::exists(again));
    QVERIFY(again.endsWith(QStringLiteral("_daily.zip")));
}

void TestBackup::daily_backup_once_a_day()
{
    const QString marker = config::paths().last_daily_backup_marker;
    QVERIFY(!backup_if_new_day()); // no database yet
    QVERIFY(!QFile::exists(marker));

    init_db();
    const auto first = backup_if_new_day();
    QVERIFY(first && QFile::exists(*first));
    QVERIFY(first->endsWith(QStringLiteral("_daily.zip")));
    QCOMPARE(read_all(marker), QDate::currentDate().toString(Qt::ISODate).toUtf8());
    QVERIFY(!backup_if_new_day());

    put_file(marker, QDate::currentDate().addDays(-1).toString(Qt::ISODate).toUtf8() + "\n");
    QVERIFY(backup_if_new_day().has_value());
    QCOMPARE(QDir(config::backup_dir()).entryList({QStringLiteral("*_daily.zip")}).size(), 2);

    // A failing backup is silent and leaves the marker for the next try.
    put_file(marker, "2000-01-01");
    QVERIFY(QDir(config::backup_dir()).removeRecursively());
    put_file(config::backup_dir(), "a file where the folder should be");
    QVERIFY(!backup_if_new_day());
    QCOMPARE(read_all(marker), QByteArray("2000-01-01"));
}

void TestBackup::version_change_backup()
{
    const QString marker = config::paths().last_version_marker;
    auto backups = [] { return QDir(config::backup_dir()).entryList(QDir::Files); };

    QVERIFY(!run_version_change_backup()); // first start: nothing to save
    QCOMPARE(read_all(marker), config::APP_VERSION.toUtf8());
    QVERIFY(backups().isEmpty());

    // First start as the program runs it: the schema set-up has just made a fresh database,
    // which is not worth a backup.
    QFile::remove(marker);
    init_db();
    QVERIFY(!run_version_change_backup(false));
    QCOMPARE(read_all(marker), config::APP_VERSION.toUtf8());
    QVERIFY(backups().isEmpty());

    put_file(marker, config::APP_VERSION.toUtf8() + "\n");
    QVERIFY(!run_version_change_backup());
    QVERIFY(backups().isEmpty());

    put_file(marker, "1.0.0");
    const auto made = run_version_change_backup(true);
    QVERIFY(made.has_value());
    QCOMPARE(backups(), QStringList{QFileInfo(*made).fileName()});
    QVERIFY(made->endsWith(QStringLiteral("_pre-update.zip")));
    QCOMPARE(read_all(marker), config::APP_VERSION.toUtf8());

    // The marker moves on only after a backup that worked.
    put_file(marker, "1.0.0");
    QVERIFY(QDir(config::backup_dir()).removeRecursively());
    put_file(config::backup_dir(), "blocked");
    QVERIFY(!run_version_change_backup());
    QCOMPARE(read_all(marker), QByteArray("1.0.0"));
}

// The two halves of the start after an update: the database as it was when the window was about
// to open goes into the archive, whatever the application writes while the archive is made, and
// the marker follows only the complete archive.
void TestBackup::version_change_backup_in_two_halves()
{
    const QString marker = config::paths().last_version_marker;
    init_db();
    const auto customers_in = [](const QString &db_path) {
        SQLite::Database db(QFile::encodeName(db_path).toStdString(), SQLite::OPEN_READONLY);
        return db.execAndGet("SELECT COUNT(*) FROM customers").getInt();
    };
    const auto add_customer = [](const QString &name) {
        SQLite::Database db = get_connection();
        SQLite::Statement ins(db,
                              "INSERT INTO customers (name, created_at) VALUES (?, '2024-01-01T00:00:00')");
        ins.bind(1, name.toStdString());
        ins.exec();
    };
    add_customer(QStringLiteral("更新前の顧客"));
    put_file(marker, "1.0.0");

    std::optional<PendingUpdateBackup> pending = begin_version_change_backup(true);
    QVERIFY(pending.has_value());
    QCOMPARE(read_all(marker), QByteArray("1.0.0"));
    // A start killed here made no archive and left the marker: the next one takes a snapshot again.
    QVERIFY(begin_version_change_backup(true).has_value());

    add_customer(QStringLiteral("窓が開いてからの顧客"));
    QList<double> seen;
    const auto made = finish_version_change_backup(*pending, [&seen](double done) { seen << done; });
    QVERIFY(made.has_value());
    QVERIFY(made->endsWith(QStringLiteral("_pre-update.zip")));
    QCOMPARE(read_all(marker), config::APP_VERSION.toUtf8());
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.last(), 1.0);

    QTemporaryDir out;
    QByteArray db_bytes;
    for (const auto &[name, data] : read_zip(*made))
        if (name == BACKUP_DB_NAME)
            db_bytes = data;
    put_file(out.filePath(QStringLiteral("copy.db")), db_bytes);
    QCOMPARE(customers_in(out.filePath(QStringLiteral("copy.db"))), 1);
    QCOMPARE(customers_in(config::paths().db_path), 2);
    // Same version now: nothing to do.
    QVERIFY(!begin_version_change_backup(true));
}

void TestBackup::dropbox_detection_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected"); // relative to the sandbox; empty: nothing
    QTest::newRow("personal") << QByteArray(R"({"personal": {"path": "@/dbp"}})") << "dbp";
    QTest::newRow("business only") << QByteArray(R"({"business": {"path": "@/dbb"}})") << "dbb";
    QTest::newRow("both: personal wins")
        << QByteArray(R"({"business": {"path": "@/dbb"}, "personal": {"path": "@/dbp"}})") << "dbp";
    QTest::newRow("personal folder gone")
        << QByteArray(R"({"personal": {"path": "@/gone"}, "business": {"path": "@/dbb"}})") << "dbb";
    QTest::newRow("path not text") << QByteArray(R"({"personal": {"path": 3}})") << "";
    QTest::newRow("bad json") << QByteArray("{\"personal\": ") << "";
    QTest::newRow("no file") << QByteArray() << "";
}

void TestBackup::dropbox_detection()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QDir().mkpath(m_sandbox->path(QStringLiteral("dbp")));
    QDir().mkpath(m_sandbox->path(QStringLiteral("dbb")));
    // The default place: APPDATA/Dropbox/info.json (the sandbox sets APPDATA).
    const QString info = m_sandbox->path(QStringLiteral("roaming/Dropbox/info.json"));
    QCOMPARE(default_dropbox_info_path(), info);
    if (!json.isNull())
        put_file(info, json.replace("@", m_sandbox->root().toUtf8()));

    const auto root = detect_dropbox_root();
    const auto suggested = suggest_dropbox_backup_dir(info);
    if (expected.isEmpty()) {
        QVERIFY(!root);
        QVERIFY(!suggested);
    } else {
        QCOMPARE(root.value_or(QString()), m_sandbox->path(expected));
        QCOMPARE(suggested.value_or(QString()),
                 m_sandbox->path(expected) + QStringLiteral("/Orvaneバックアップ"));
        QVERIFY(!QFile::exists(*suggested));
    }
}

void TestBackup::version_comparison_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("1.10.0 > 1.9.9") << "1.10.0"
                                    << "1.9.9" << 1;
    QTest::newRow("1.2.0 > 1.1.29") << "1.2.0"
                                    << "1.1.29" << 1;
    QTest::newRow("beta equals release") << "1.1.29-beta"
                                         << "1.1.29" << 0;
    QTest::newRow("longer tuple is newer") << "1.1.29.1"
                                           << "1.1.29" << 1;
    QTest::newRow("stops at first non-number") << "1.x.9"
                                               << "1.0" << -1;
    QTest::newRow("leading zeros") << "1.01"
                                   << "1.1" << 0;
    QTest::newRow("huge part") << "1.99999999999999999999"
                               << "1.2" << 1;
}

void TestBackup::version_comparison()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(compare_versions(a, b), expected);
    QCOMPARE(compare_versions(b, a), -expected);
}

// The kill tests run this program again as the process that is killed.
int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--maintenance-child") == 0)
        return maintenance_child(argc, argv);
    QCoreApplication app(argc, argv);
    TestBackup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
