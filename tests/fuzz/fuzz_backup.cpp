// The backup archive's checks: restoring any archive either succeeds or is refused with a
// RestoreError, and nothing is ever written outside the data folder.
//
// The first byte picks how the rest is read: 0 takes it as the archive file itself (broken ZIP
// structures); anything else as members "name\0content\0name\0content..." that are packed into a
// sound ZIP here, so that the name, duplicate, manifest and database checks see real archives. A
// content of "@db" stands for a sound database of ours, "@db-" for the same cut short.
#include "config/config.h"
#include "errors.h"
#include "fuzz_common.h"
#include "maintenance/backup.h"

#include <QDir>
#include <QDirIterator>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace orvane;

namespace {

QString g_root;
QByteArray g_database;

QByteArray member_content(const QByteArray &content)
{
    if (content == "@db")
        return g_database;
    if (content == "@db-")
        return g_database.left(g_database.size() / 2);
    return content;
}

// Every file below the sandbox, so a write outside the data folder is seen.
QStringList files_outside_data()
{
    QStringList out;
    const QString data = QDir(config::paths().data_dir).absolutePath();
    QDirIterator it(g_root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!f.startsWith(data + u'/') && !f.startsWith(fuzz::scratch().path() + u'/'))
            out << f;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_root = fuzz::scratch().filePath(QStringLiteral("sandbox"));
    for (const char *sub : {"local", "roaming", "home", "exe"})
        QDir(g_root).mkpath(QString::fromLatin1(sub));
    qputenv("LOCALAPPDATA", (g_root + QStringLiteral("/local")).toUtf8());
    qputenv("APPDATA", (g_root + QStringLiteral("/roaming")).toUtf8());
    qputenv("HOME", (g_root + QStringLiteral("/home")).toUtf8());
    config::Environment env;
    env.packaged = true;
    env.base_dir = g_root + QStringLiteral("/exe");
    env.local_app_data = g_root + QStringLiteral("/local");
    env.app_data = g_root + QStringLiteral("/roaming");
    config::initialize(env);

    const QString db_path = fuzz::scratch().filePath(QStringLiteral("sound.db"));
    {
        SQLite::Database db(db_path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("CREATE TABLE quotes (id INTEGER PRIMARY KEY, quote_number TEXT);"
                "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT);"
                "CREATE TABLE app_settings (key TEXT PRIMARY KEY, value TEXT);"
                "INSERT INTO quotes (quote_number) VALUES ('20261221-1');");
    }
    QFile file(db_path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    g_database = file.readAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString archive = fuzz::scratch().filePath(QStringLiteral("input.zip"));
    if (data[0] == 0)
        fuzz::input_file(data + 1, size - 1, QStringLiteral("input.zip"));
    else
        fuzz::pack_members(fuzz::bytes(data + 1, size - 1), archive, member_content);

    const QStringList before = files_outside_data();
    try {
        restore_from_zip(archive);
    } catch (const RestoreError &e) {
        FUZZ_EXPECT(!e.message().isEmpty());
        if (std::getenv("ORVANE_FUZZ_VERBOSE"))
            std::fprintf(stderr, "refused: %s\n", qPrintable(e.message()));
    }
    FUZZ_EXPECT(files_outside_data() == before);

    // Every input starts from an empty data folder.
    const QString data_dir = config::paths().data_dir;
    QDir(data_dir).removeRecursively();
    QDir().mkpath(data_dir);
    return 0;
}
