#include "storage/disk_space.h"

#include "errors.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace orvane {

namespace {

// The folder itself, or the nearest one above it that exists (a folder not yet made is made there).
QString existing_folder(const QString &folder)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    while (!info.exists() && !info.isRoot()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            break;
        info = QFileInfo(parent);
    }
    return info.absoluteFilePath();
}

bool refuses_writes(const QString &folder)
{
    // A probe rather than the permission bits: it also answers for an administrator, for whom the
    // bits say yes on a folder the filesystem refuses.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".orvane-write-probe-XXXXXX")));
    return !probe.open();
}

} // namespace

QString disk_full_text(const QString &folder)
{
    return QStringLiteral("ディスクの空き容量が足りません（%1）").arg(QDir::toNativeSeparators(folder));
}

QString folder_not_writable_text(const QString &folder)
{
    return QStringLiteral("フォルダに書き込めません（%1）").arg(QDir::toNativeSeparators(folder));
}

std::optional<QString> disk_problem(const QString &folder, qint64 bytes_needed)
{
    const QString existing = existing_folder(folder);
    const QStorageInfo storage(existing);
    if (storage.isValid() && storage.isReadOnly())
        return folder_not_writable_text(folder);
    if (storage.isValid() && storage.bytesAvailable() >= 0 &&
        storage.bytesAvailable() < bytes_needed + DISK_FULL_MARGIN)
        return disk_full_text(folder);
    if (refuses_writes(existing))
        return folder_not_writable_text(folder);
    return std::nullopt;
}

bool write_all(QSaveFile &file, const QByteArray &bytes)
{
    return file.write(bytes) == bytes.size();
}

void save_file_whole(const QString &path, const QByteArray &bytes, const QString &what)
{
    const QString folder = QFileInfo(path).absolutePath();
    QSaveFile file(path);
    const auto fail = [&](const QString &reason) {
        file.cancelWriting();
        throw Error(what + QLatin1Char('\n') + disk_problem(folder, bytes.size()).value_or(reason));
    };
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    // A short count is a failure like an error: the temporary file is dropped, never committed
    // over the earlier one.
    if (!write_all(file, bytes))
        fail(file.errorString());
    if (!file.commit())
        fail(file.errorString());
}

qint64 start_room_needed(const QString &db_path)
{
    return 2 * std::max<qint64>(0, QFileInfo(db_path).size()) + (qint64(16) << 20);
}

QString start_failure_text(const QString &data_dir, const QString &db_path, const std::exception &e)
{
    const qint64 needed = start_room_needed(db_path);
    QString reason = database_disk_problem(e, data_dir).value_or(QString());
    if (reason.isEmpty())
        reason = disk_problem(data_dir, needed).value_or(QString());
    if (reason.isEmpty())
        reason = QString::fromUtf8(e.what());
    return QStringLiteral(
               "データフォルダを使えないため、Orvane を起動できませんでした。\n\n%1\n\n"
               "データフォルダ: %2\n必要な空き容量: %3 MB 以上\n\n"
               "空き容量を増やすか、フォルダに書き込めるようにしてから、もう一度起動してください。")
        .arg(reason, QDir::toNativeSeparators(data_dir))
        .arg((needed + (1 << 20) - 1) >> 20);
}

std::optional<QString> database_disk_problem(const std::exception &e, const QString &data_folder)
{
    const auto *sql = dynamic_cast<const SQLite::Exception *>(&e);
    if (!sql)
        return std::nullopt;
    switch (sql->getErrorCode() & 0xff) {
    case SQLITE_FULL:
        return disk_full_text(data_folder);
    case SQLITE_READONLY:
        return folder_not_writable_text(data_folder);
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        // The same codes come from other causes; only a folder that is full or refuses writes is
        // named as the reason.
        return disk_problem(data_folder);
    default:
        return std::nullopt;
    }
}

} // namespace orvane
