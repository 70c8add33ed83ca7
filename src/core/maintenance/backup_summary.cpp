#include "maintenance/backup_summary.h"

#include "maintenance/backup.h"
#include "text/zip_archive.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace orvane {

namespace {

constexpr qint64 MAX_MANIFEST_BYTES = 1024 * 1024;

QByteArray read_small_entry(const ZipArchive &zip, quint64 index)
{
    ZipEntryReader reader(zip, index);
    QByteArray out;
    char buffer[4096];
    for (qint64 n; reader.is_open() && (n = reader.read(buffer, sizeof buffer)) > 0;) {
        out.append(buffer, n);
        if (out.size() > MAX_MANIFEST_BYTES)
            return {};
    }
    return out;
}

bool copy_entry(const ZipArchive &zip, quint64 index, const QString &target)
{
    ZipEntryReader reader(zip, index);
    QFile out(target);
    if (!reader.is_open() || !out.open(QIODevice::WriteOnly))
        return false;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = reader.read(buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (out.write(buffer.constData(), n) != n)
            return false;
    }
}

std::optional<int> count(SQLite::Database &db, const char *sql)
{
    try {
        SQLite::Statement st(db, sql);
        if (st.executeStep())
            return st.getColumn(0).getInt();
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

} // namespace

std::optional<BackupSummary> read_backup_summary(const QString &zip_path)
{
    ZipArchive zip(zip_path, ZipArchive::Mode::Read);
    if (!zip.is_open())
        return std::nullopt;
    const std::optional<quint64> db_index = zip.find(BACKUP_DB_NAME);
    if (!db_index)
        return std::nullopt;

    BackupSummary summary;
    if (const std::optional<quint64> manifest_index = zip.find(BACKUP_MANIFEST_NAME)) {
        const QJsonObject manifest = QJsonDocument::fromJson(read_small_entry(zip, *manifest_index)).object();
        summary.created_at = manifest.value(QStringLiteral("created_at")).toString();
        summary.app_version = manifest.value(QStringLiteral("app_version")).toString();
    }
    if (summary.created_at.isEmpty())
        summary.created_at =
            QFileInfo(zip_path).lastModified().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));

    QTemporaryDir dir;
    const QString copy = dir.filePath(BACKUP_DB_NAME);
    if (dir.isValid() && copy_entry(zip, *db_index, copy)) {
        try {
            SQLite::Database db(copy.toStdString(), SQLite::OPEN_READONLY);
            summary.quotes = count(db, "SELECT COUNT(*) FROM quotes WHERE document_type <> '請求書'");
            summary.invoices = count(db, "SELECT COUNT(*) FROM quotes WHERE document_type = '請求書'");
            summary.customers = count(db, "SELECT COUNT(*) FROM customers");
            summary.products = count(db, "SELECT COUNT(*) FROM products");
        } catch (const std::exception &) {
            // Not readable as a database: the restore's own checks will say so.
        }
    }
    return summary;
}

QString backup_summary_text(const BackupSummary &summary)
{
    QStringList lines;
    const QDateTime created = QDateTime::fromString(summary.created_at, Qt::ISODate);
    lines << QStringLiteral("作成日時: %1")
                 .arg(created.isValid() ? created.toString(QStringLiteral("yyyy/MM/dd HH:mm"))
                                        : summary.created_at);
    if (!summary.app_version.isEmpty())
        lines << QStringLiteral("作成したバージョン: %1").arg(summary.app_version);
    const auto part = [](const QString &what, const std::optional<int> &n) {
        return n ? QStringLiteral("%1 %2件").arg(what).arg(*n) : QString();
    };
    QStringList parts;
    for (const QString &p :
         {part(QStringLiteral("見積"), summary.quotes), part(QStringLiteral("請求書"), summary.invoices),
          part(QStringLiteral("顧客"), summary.customers), part(QStringLiteral("商品"), summary.products)})
        if (!p.isEmpty())
            parts << p;
    lines << (parts.isEmpty() ? QStringLiteral("内容: 読み取れませんでした")
                              : QStringLiteral("内容: ") + parts.join(QStringLiteral("、")));
    return lines.join(QLatin1Char('\n'));
}

} // namespace orvane
