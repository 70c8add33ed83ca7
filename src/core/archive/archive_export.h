// The audit export (税務調査用に書き出す): the archived files of a period in one ZIP, with 索引.csv
// (UTF-8 with byte-order mark) listing them by the items a tax officer searches by.
#pragma once

#include "archive/archive_store.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <SQLiteCpp/Database.h>
#include <functional>

namespace orvane {

inline const QString AUDIT_INDEX_NAME = QStringLiteral("索引.csv");

// The columns of 索引.csv, in order.
const QStringList &audit_index_header();

struct AuditExportResult
{
    int files = 0;
    QStringList missing; // indexed files that were not found in the archive folder (left out)
};

// Progress from 0 to 1; returning false cancels (then nothing is written and ArchiveError is thrown).
using ArchiveProgress = std::function<bool(double fraction)>;

// Writes the ZIP of the files issued or received from from to to (both included) at zip_path; the
// file appears only when complete. Throws ArchiveError when it cannot be written.
AuditExportResult export_audit_zip(SQLite::Database &db, const QString &root, const QDate &from,
                                   const QDate &to, const QString &zip_path,
                                   const ArchiveProgress &progress = {});

// 索引.csv's text (without the byte-order mark) for the files of the period.
QString audit_index_csv(SQLite::Database &db, const QDate &from, const QDate &to);

// The proposed name of the ZIP: 電子取引_20260101-20261231.zip
QString audit_export_file_name(const QDate &from, const QDate &to);

} // namespace orvane
