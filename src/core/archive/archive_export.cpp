// The audit export.
#include "archive/archive_export.h"

#include "archive/archive_search.h"
#include "text/csv.h"
#include "text/zip_archive.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <zip.h>

namespace orvane {

namespace {

struct CancelState
{
    const ArchiveProgress *progress = nullptr;
    bool cancelled = false;
};

std::vector<ArchiveHit> period_hits(SQLite::Database &db, const QDate &from, const QDate &to)
{
    ArchiveQuery q;
    q.date_from = from;
    q.date_to = to;
    std::vector<ArchiveHit> hits = search_archive(db, q).hits;
    // Oldest first, as an index is read.
    std::reverse(hits.begin(), hits.end());
    return hits;
}

CsvRow index_row(const ArchiveHit &hit)
{
    const ArchivedFile &f = hit.file;
    QString date = f.issue_date;
    date.replace(u'-', u'/');
    return {date,
            QString::number(f.total),
            f.counterparty,
            f.document_type,
            f.number,
            f.file_name,
            f.sha256,
            hit.methods + (hit.cancelled ? QStringLiteral("（取消）") : QString()),
            QString(hit.first_sent).replace(u'T', u' ')};
}

QString csv_of(const std::vector<ArchiveHit> &hits)
{
    CsvTable rows;
    rows.reserve(hits.size() + 1);
    rows.push_back(audit_index_header());
    for (const ArchiveHit &hit : hits)
        rows.push_back(index_row(hit));
    return csv_text(rows);
}

} // namespace

const QStringList &audit_index_header()
{
    static const QStringList header = {
        QStringLiteral("取引年月日"), QStringLiteral("取引金額"), QStringLiteral("取引先"),
        QStringLiteral("書類の種類"), QStringLiteral("番号"),     QStringLiteral("ファイル名"),
        QStringLiteral("SHA-256"),    QStringLiteral("送付方法"), QStringLiteral("送付日時"),
    };
    return header;
}

QString audit_index_csv(SQLite::Database &db, const QDate &from, const QDate &to)
{
    return csv_of(period_hits(db, from, to));
}

QString audit_export_file_name(const QDate &from, const QDate &to)
{
    return QStringLiteral("電子取引_%1-%2.zip")
        .arg(from.toString(QStringLiteral("yyyyMMdd")), to.toString(QStringLiteral("yyyyMMdd")));
}

AuditExportResult export_audit_zip(SQLite::Database &db, const QString &root, const QDate &from,
                                   const QDate &to, const QString &zip_path, const ArchiveProgress &progress)
{
    const std::vector<ArchiveHit> hits = period_hits(db, from, to);
    AuditExportResult result;
    std::vector<ArchiveHit> present;
    present.reserve(hits.size());
    for (const ArchiveHit &hit : hits) {
        if (QFileInfo(archive_file_path(root, hit.file.file_name)).isFile())
            present.push_back(hit);
        else
            result.missing.append(hit.file.file_name);
    }
    const QByteArray csv = encode_csv_text(csv_of(present), CsvEncoding::Utf8Bom);

    ZipArchive za(zip_path, ZipArchive::Mode::Create);
    if (!za.is_open())
        throw ArchiveError(QStringLiteral("「%1」を作成できませんでした（%2）。")
                               .arg(QDir::toNativeSeparators(zip_path), za.open_error_text()));
    const auto add = [&](const QString &name, zip_source_t *src) {
        if (!src)
            throw ArchiveError(
                QStringLiteral("「%1」を書き出せませんでした（%2）。").arg(name, za.error_text()));
        const zip_int64_t idx = zip_file_add(za.handle(), name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            zip_source_free(src);
            throw ArchiveError(
                QStringLiteral("「%1」を書き出せませんでした（%2）。").arg(name, za.error_text()));
        }
        // PDFs are compressed inside already: stored as they are, the export runs at the speed of the disk.
        zip_set_file_compression(za.handle(), zip_uint64_t(idx), ZIP_CM_STORE, 0);
    };
    add(AUDIT_INDEX_NAME, zip_source_buffer(za.handle(), csv.constData(), csv.size(), 0));
    for (const ArchiveHit &hit : present) {
        const QByteArray native = QFile::encodeName(archive_file_path(root, hit.file.file_name));
        add(hit.file.file_name, zip_source_file(za.handle(), native.constData(), 0, -1));
    }
    CancelState state{&progress, false};
    if (progress) {
        zip_register_progress_callback_with_state(
            za.handle(), 0.01,
            [](zip_t *, double fraction, void *ud) {
                auto *s = static_cast<CancelState *>(ud);
                if (!(*s->progress)(fraction))
                    s->cancelled = true;
            },
            nullptr, &state);
        zip_register_cancel_callback_with_state(
            za.handle(), [](zip_t *, void *ud) { return static_cast<CancelState *>(ud)->cancelled ? 1 : 0; },
            nullptr, &state);
    }
    QString error;
    if (!za.close(&error)) {
        if (state.cancelled)
            throw ArchiveError(QStringLiteral("書き出しを中止しました。"));
        throw ArchiveError(QStringLiteral("「%1」を書き込めませんでした（%2）。")
                               .arg(QDir::toNativeSeparators(zip_path), error));
    }
    result.files = static_cast<int>(present.size());
    return result;
}

} // namespace orvane
