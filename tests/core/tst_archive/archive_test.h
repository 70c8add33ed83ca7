// The archive test's class and what its parts build documents from: stand-in PDFs, archive items of
// a total, and the archive's own guards dropped where a test must alter its rows.
#pragma once

#include "archive/archive_check.h"
#include "archive/archive_export.h"
#include "archive/archive_naming.h"
#include "archive/archive_search.h"
#include "archive/archive_store.h"
#include "archive/document_archiving.h"
#include "archive/office_rules.h"
#include "db/database.h"
#include "maintenance/backup.h"
#include "data_files.h"
#include "testutil.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QtTest/QtTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <zip.h>

namespace orvane::test {

// A stand-in PDF: the creation time is what two renderings of the same content differ by.
inline QByteArray pdf_bytes(const QString &content, const QString &stamp = QStringLiteral("20260401090000"))
{
    return QStringLiteral("%PDF-1.4\n/CreationDate (D:%1Z)\n%2\n%%EOF\n").arg(stamp, content).toUtf8();
}

inline ArchiveItem quote_item(std::int64_t id, const QString &customer, std::int64_t total,
                              const QDate &date = QDate(2026, 4, 1),
                              const QString &type = QStringLiteral("見積書"))
{
    ArchiveItem item;
    item.document_id = id;
    item.document_type = type;
    item.number = QStringLiteral("%1-%2").arg(date.toString(QStringLiteral("yyyyMMdd"))).arg(id);
    item.issue_date = date;
    item.total = total;
    item.rates.net_10 = total * 10 / 11;
    item.rates.tax_10 = total - item.rates.net_10;
    item.counterparty = customer;
    return item;
}

inline int count(SQLite::Database &db, const char *sql)
{
    return db.execAndGet(sql).getInt();
}

inline void drop_guards(SQLite::Database &db)
{
    for (const char *t : {"orvane_archive_files_no_update", "orvane_archive_files_no_delete",
                          "orvane_archive_events_no_update", "orvane_archive_events_no_delete"})
        db.exec(std::string("DROP TRIGGER IF EXISTS ") + t);
}

inline QSet<ArchiveProblem::Kind> kinds(const ArchiveCheckReport &r)
{
    QSet<ArchiveProblem::Kind> out;
    for (const ArchiveProblem &p : r.problems)
        out.insert(p.kind);
    return out;
}

inline void make_writable(const QString &path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace orvane::test

using namespace orvane;
using namespace orvane::test;

class TestArchive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void file_names_data();
    void file_names();
    void hostile_names_data();
    void hostile_names();
    void versions_and_duplicates();
    void same_name_of_two_documents();
    void chain_finds_changed_and_removed_rows_data();
    void chain_finds_changed_and_removed_rows();
    void application_refuses_corrections();
    void search_combinations_data();
    void search_combinations();
    void search_refuses_bad_input();
    void audit_zip_reads_back();
    void check_reports_damage();
    void check_of_missing_folder();
    void send_that_cannot_archive_data();
    void send_that_cannot_archive();
    void deleting_a_document_keeps_its_files();
    void late_archiving_of_older_documents();
    void received_documents();
    void office_rules_template();
    void backups_carry_the_archive();
    void index_carries_amounts_per_rate();
};
