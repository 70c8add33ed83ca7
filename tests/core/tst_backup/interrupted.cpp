// Backups and restores killed at every step they announce: the data is either the old or the new,
// never a mix, and nothing is left beside it.
#include "backup_test.h"

namespace {

// The data folder as a restore must leave it: every entry, with the database read for its
// customers instead of compared byte by byte (a connection may rewrite its header).
QMap<QString, QByteArray> data_state(const QString &data_dir)
{
    QMap<QString, QByteArray> out = tree(data_dir);
    const QString db = QDir(data_dir).filePath(QStringLiteral("velorande.db"));
    if (out.contains(QStringLiteral("velorande.db"))) {
        QByteArray names;
        try {
            // Immutable: read without making the log and index files that a reader would leave.
            SQLite::Database d("file:" + QFile::encodeName(db).toStdString() + "?immutable=1",
                               SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
            SQLite::Statement q(d, "SELECT name FROM customers ORDER BY id");
            while (q.executeStep())
                names += QByteArray(q.getColumn(0).getText()) + ';';
        } catch (const std::exception &e) {
            names = QByteArray("unreadable: ") + e.what();
        }
        out[QStringLiteral("velorande.db")] = "db:" + names;
    }
    return out;
}

// What lies beside the data and backup folders (leftovers of a killed run would show here).
QStringList beside_data(const QString &root)
{
    return QDir(root + QStringLiteral("/local"))
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// True when every member of the archive reads back with a sound checksum.
bool archive_is_complete(const QString &path)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za)
        return false;
    bool ok = zip_get_num_entries(za, 0) > 0;
    for (zip_int64_t i = 0; ok && i < zip_get_num_entries(za, 0); ++i) {
        zip_file_t *f = zip_fopen_index(za, i, 0);
        ok = f != nullptr;
        char buf[65536];
        zip_int64_t n = 0;
        while (ok && (n = zip_fread(f, buf, sizeof buf)) > 0) {
        }
        ok = ok && n == 0;
        if (f)
            zip_fclose(f);
    }
    zip_discard(za);
    return ok;
}

// A database with the application's whole schema and one customer.
QByteArray make_app_db(const QString &customer)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.db"));
    {
        SQLite::Database db = get_connection(path);
        SQLite::Statement ins(db,
                              "INSERT INTO customers (name, created_at) VALUES (?, '2024-01-01T00:00:00')");
        ins.bind(1, customer.toStdString());
        ins.exec();
    }
    return read_all(path);
}

// The old data of the kill tests: a database, 50 files that the archive replaces, two it does
// not hold, and the version marker.
void make_kill_test_data(const QString &root)
{
    config::initialize(sandbox_environment(root));
    static const QByteArray old_db = make_app_db(QStringLiteral("old"));
    put_file(config::db_path(), old_db);
    for (int i = 0; i < 50; ++i)
        put_file(
            QDir(config::assets_dir()).filePath(QStringLiteral("f%1.bin").arg(i, 2, 10, QLatin1Char('0'))),
            QByteArray(2000 + i, char('a' + i % 26)));
    put_file(QDir(config::assets_dir()).filePath(QStringLiteral("kept.txt")), "only in the current data");
    put_file(config::data_dir() + QStringLiteral("/notes/kept.txt"), "also kept");
    put_file(config::paths().last_version_marker, config::APP_VERSION.toUtf8());
}

// Runs this test program as the child that does one backup or restore and kills itself at step
// kill_at (0: never); returns the steps it announced.
struct ChildRun
{
    bool killed = false;
    int exit_code = -1;
    QStringList steps;
    QByteArray errors;
};
ChildRun run_child(const QString &root, const QString &mode, const QString &zip, int kill_at)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--maintenance-child"), root, mode, zip, QString::number(kill_at)});
    ChildRun run;
    if (!child.waitForFinished(120'000)) {
        child.kill();
        child.waitForFinished();
        run.errors = "timed out";
        return run;
    }
    run.killed = child.exitStatus() == QProcess::CrashExit;
    run.exit_code = child.exitCode();
    run.steps = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.errors = child.readAllStandardError();
    return run;
}

} // namespace

// The child's side: the same sandbox, a step hook that kills the process, one operation.
int maintenance_child(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 6)
        return 2;
    const QString root = QString::fromLocal8Bit(argv[2]);
    const QString mode = QString::fromLocal8Bit(argv[3]);
    const QString zip = QString::fromLocal8Bit(argv[4]);
    const int kill_at = QByteArray(argv[5]).toInt();
    config::initialize(sandbox_environment(root));
    int steps = 0;
    set_maintenance_step_hook([&steps, kill_at](const char *step) {
        std::printf("%s\n", step);
        std::fflush(stdout);
        if (++steps == kill_at)
            ::raise(SIGKILL);
    });
    try {
        if (mode == QStringLiteral("restore"))
            restore_from_zip(zip);
        else
            create_backup(QStringLiteral("daily"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
    return 0;
}

// A restore killed at each of its steps (staging every file, saving the current data, each
// rename of the swap, removing the replaced folder): the next start finds the old data or the
// new, never a mixture, and nothing left beside them; the pre-restore backup, once there, is
// complete.
void TestBackup::restore_killed_at_every_step()
{
    QList<ZipEntry> entries{
        {QStringLiteral("backup_manifest.json"), current_manifest(config::APP_VERSION).toUtf8()},
        {QStringLiteral("velorande.db"), make_app_db(QStringLiteral("new"))}};
    for (int i = 0; i < 50; ++i)
        entries.append({QStringLiteral("assets/f%1.bin").arg(i, 2, 10, QLatin1Char('0')),
                        QByteArray(3000 + i, char('A' + i % 26))});
    entries.append({QStringLiteral("assets/added.txt"), "only in the archive"});
    entries.append({QStringLiteral(".last_version"), "1.0.0"});
    const QString zip = m_sandbox->path(QStringLiteral("restore.zip"));
    write_zip(zip, entries);

    auto fresh_root = [this](int n) {
        const QString root = m_sandbox->path(QStringLiteral("kill/%1").arg(n));
        for (const char *sub : {"local", "roaming", "home", "exe"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        make_kill_test_data(root);
        return root;
    };

    // Uninterrupted, to learn the steps and the two states.
    const QString whole = fresh_root(0);
    const auto old_state = data_state(config::data_dir());
    const ChildRun full = run_child(whole, QStringLiteral("restore"), zip, 0);
    QVERIFY2(!full.killed && full.exit_code == 0, full.errors.constData());
    const auto new_state = data_state(config::data_dir());
    QVERIFY(old_state != new_state);
    QCOMPARE(new_state.value(QStringLiteral("velorande.db")), QByteArray("db:new;"));
    QCOMPARE(new_state.value(QStringLiteral("notes/kept.txt")), QByteArray("file:also kept"));
    QCOMPARE(new_state.value(QStringLiteral("assets/f07.bin")), "file:" + QByteArray(3007, 'H'));
    QVERIFY(full.steps.count(QStringLiteral("restore-file-extracted")) == 53);
    for (const char *step : {"restore-file-kept", "backup-snapshot-taken", "backup-writing",
                             "backup-archive-written", "restore-current-saved", "swap-marker-written",
                             "swap-old-moved-aside", "swap-new-moved-in", "remove-entry", "swap-done"})
        QVERIFY2(full.steps.contains(QLatin1String(step)), step);

    QMap<QString, QStringList> outcomes;
    int leftovers_seen = 0;
    for (int n = 1; n <= full.steps.size(); ++n) {
        const QString root = fresh_root(n);
        const ChildRun run = run_child(root, QStringLiteral("restore"), zip, n);
        const QString step = full.steps.at(n - 1);
        QVERIFY2(run.killed, qPrintable(QStringLiteral("step %1 (%2) not reached: %3")
                                            .arg(n)
                                            .arg(step, QString::fromUtf8(run.errors))));
        if (beside_data(root) !=
            QStringList{QStringLiteral("VelorandeAppBackups"), QStringLiteral("VelorandeAppData")})
            ++leftovers_seen;

        // The next start.
        config::initialize(sandbox_environment(root));
        const auto state = data_state(config::data_dir());
        const QString outcome = state == old_state   ? QStringLiteral("old")
                                : state == new_state ? QStringLiteral("new")
                                                     : QStringLiteral("mixed");
        QVERIFY2(outcome != QStringLiteral("mixed"),
                 qPrintable(QStringLiteral("killed at step %1 (%2): a mixture").arg(n).arg(step)));
        outcomes[outcome] << QStringLiteral("%1:%2").arg(n).arg(step);
        clear_unfinished_backups();
        QCOMPARE(beside_data(root),
                 (QStringList{QStringLiteral("VelorandeAppBackups"), QStringLiteral("VelorandeAppData")}));
        const QStringList backups =
            QDir(config::backup_dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(backups.size() <= 1, qPrintable(backups.join(u' ')));
        for (const QString &b : backups) {
            QVERIFY2(b.endsWith(QStringLiteral("_before_restore.zip")), qPrintable(b));
            QVERIFY(archive_is_complete(QDir(config::backup_dir()).filePath(b)));
        }
        // Once the swap has begun, only the new data can come out of it.
        if (n - 1 >= full.steps.indexOf(QStringLiteral("swap-marker-written")))
            QCOMPARE(outcome, QStringLiteral("new"));
    }
    QVERIFY(leftovers_seen > 0);
    QVERIFY(!outcomes.value(QStringLiteral("old")).isEmpty());
    QVERIFY(!outcomes.value(QStringLiteral("new")).isEmpty());
    QStringList kinds;
    for (const QString &step : full.steps) {
        if (kinds.isEmpty() || !kinds.last().startsWith(step + QLatin1Char(' ')))
            kinds << step + QStringLiteral(" x%1").arg(full.steps.count(step));
    }
    kinds.removeDuplicates();
    qInfo("restore killed at each of %lld steps (%s): old data after %lld, new data after %lld, the first "
          "new after %s",
          qlonglong(full.steps.size()), qPrintable(kinds.join(QStringLiteral(", "))),
          qlonglong(outcomes.value(QStringLiteral("old")).size()),
          qlonglong(outcomes.value(QStringLiteral("new")).size()),
          qPrintable(outcomes.value(QStringLiteral("new")).first()));
}

// A backup killed while it takes the snapshot's copy, writes the archive or renames it: the
// next start leaves no snapshot or unfinished archive, and the data folder is untouched.
void TestBackup::backup_killed_at_every_step()
{
    auto fresh_root = [this](int n) {
        const QString root = m_sandbox->path(QStringLiteral("bkill/%1").arg(n));
        for (const char *sub : {"local", "roaming", "home", "exe"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        make_kill_test_data(root);
        return root;
    };
    const QString whole = fresh_root(0);
    const ChildRun full = run_child(whole, QStringLiteral("backup"), QString(), 0);
    QVERIFY2(!full.killed && full.exit_code == 0, full.errors.constData());
    QVERIFY(full.steps.contains(QStringLiteral("backup-writing")));
    int leftovers_seen = 0;
    for (int n = 1; n <= full.steps.size(); ++n) {
        const QString root = fresh_root(n);
        const auto before = data_state(config::data_dir());
        const ChildRun run = run_child(root, QStringLiteral("backup"), QString(), n);
        QVERIFY(run.killed);
        const QDir backup_dir(config::backup_dir());
        if (beside_data(root).size() > 2 ||
            !backup_dir.entryList({QStringLiteral("*.part*")}, QDir::Files | QDir::Hidden).isEmpty())
            ++leftovers_seen;

        config::initialize(sandbox_environment(root));
        clear_unfinished_backups();
        QCOMPARE(data_state(config::data_dir()), before);
        QCOMPARE(beside_data(root),
                 (QStringList{QStringLiteral("VelorandeAppBackups"), QStringLiteral("VelorandeAppData")}));
        const QStringList backups =
            backup_dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(backups.size() <= 1, qPrintable(backups.join(u' ')));
        for (const QString &b : backups) {
            QVERIFY2(b.endsWith(QStringLiteral("_daily.zip")), qPrintable(b));
            QVERIFY(archive_is_complete(backup_dir.filePath(b)));
        }
    }
    QVERIFY(leftovers_seen > 0);
    qInfo("backup killed at each of %lld steps (%s)", qlonglong(full.steps.size()),
          qPrintable(full.steps.join(QStringLiteral(", "))));
}
