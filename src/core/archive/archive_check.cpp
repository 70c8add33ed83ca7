// The archive check.
#include "archive/archive_check.h"

#include "archive/archive_rows.h"
#include "db/sql_util.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace orvane {

namespace {

using Kind = ArchiveProblem::Kind;

const char ALL_FILES_SQL[] =
    "SELECT id, source, document_id, document_type, document_number, issue_date, total, "
    "net_10, tax_10, net_8, tax_8, counterparty, version, late, file_name, size, sha256, "
    "created_at FROM archive_files ORDER BY id";

std::vector<ArchivedFile> all_files(SQLite::Database &db)
{
    SQLite::Statement st(db, ALL_FILES_SQL);
    std::vector<ArchivedFile> out;
    while (st.executeStep()) {
        out.push_back(read_archived_file(st));
    }
    return out;
}

std::int64_t sequence_of(SQLite::Database &db, const char *table)
{
    SQLite::Statement st(db, "SELECT seq FROM sqlite_sequence WHERE name = ?");
    st.bind(1, table);
    return st.executeStep() ? st.getColumn(0).getInt64() : 0;
}

// The history: each row's hash over itself and its file's index row, each row naming the hash of
// the one before. A row changed shows as its own hash; a row removed as the next one's previous hash
// (and a gap in the numbers, which SQLite's AUTOINCREMENT never leaves in a committed chain).
void check_chain(SQLite::Database &db, const QHash<std::int64_t, const ArchivedFile *> &by_id,
                 ArchiveCheckReport &report)
{
    SQLite::Statement st(db, "SELECT id, file_id, event, occurred_at, recipient, prev_hash, hash "
                             "FROM archive_events ORDER BY id");
    QString expected_prev = ARCHIVE_CHAIN_START;
    std::int64_t expected_id = 1;
    QSet<std::int64_t> with_events;
    QSet<std::int64_t> reported_index_rows;
    while (st.executeStep()) {
        ArchiveEventRow e{st.getColumn(0).getInt64(), st.getColumn(1).getInt64(), sql::text(st.getColumn(2)),
                          sql::text(st.getColumn(3)), sql::text(st.getColumn(4)), sql::text(st.getColumn(5)),
                          sql::text(st.getColumn(6))};
        ++report.events_checked;
        with_events.insert(e.file_id);
        if (e.id != expected_id || e.prev_hash != expected_prev) {
            const std::int64_t gap_to = e.id - 1;
            report.problems.push_back(
                {Kind::EventRemoved,
                 {},
                 e.id > expected_id
                     ? QStringLiteral("履歴の行 %1〜%2 が削除されています。").arg(expected_id).arg(gap_to)
                     : QStringLiteral("履歴の行 %1 の前の行が削除または差し替えられています。").arg(e.id)});
        }
        const auto it = by_id.constFind(e.file_id);
        if (it == by_id.constEnd()) {
            if (!reported_index_rows.contains(e.file_id)) {
                reported_index_rows.insert(e.file_id);
                report.problems.push_back(
                    {Kind::IndexRemoved,
                     {},
                     QStringLiteral("履歴にある索引の行（番号 %1）が削除されています。").arg(e.file_id)});
            }
        } else if (archive_event_hash(e, **it) != e.hash) {
            // One report per index row: a changed index row breaks every event of its file.
            if (!reported_index_rows.contains(e.file_id)) {
                reported_index_rows.insert(e.file_id);
                report.problems.push_back(
                    {Kind::EventChanged, (*it)->file_name,
                     QStringLiteral("履歴の行 %1（%2）またはその索引の行が、記録後に書き換えられています。")
                         .arg(e.id)
                         .arg(archive_event_label(e.event))});
            }
        }
        expected_prev = e.hash;
        expected_id = e.id + 1;
    }
    const std::int64_t seq = sequence_of(db, "archive_events");
    if (seq >= expected_id)
        report.problems.push_back(
            {Kind::EventRemoved,
             {},
             QStringLiteral("履歴の最後の行 %1〜%2 が削除されています。").arg(expected_id).arg(seq)});
    for (auto it = by_id.constBegin(); it != by_id.constEnd(); ++it) {
        if (!with_events.contains(it.key()))
            report.problems.push_back(
                {Kind::IndexAdded, (*it)->file_name,
                 QStringLiteral("索引に履歴のない行があります（アプリの外で追加されたもの）。")});
    }
    std::int64_t max_file_id = 0;
    for (auto it = by_id.constBegin(); it != by_id.constEnd(); ++it)
        max_file_id = std::max(max_file_id, it.key());
    const std::int64_t file_seq = sequence_of(db, "archive_files");
    // Index rows removed at the end whose history went with them show only here.
    for (std::int64_t id = max_file_id + 1; id <= file_seq; ++id) {
        if (!reported_index_rows.contains(id) && !with_events.contains(id))
            report.problems.push_back(
                {Kind::IndexRemoved, {}, QStringLiteral("索引の行（番号 %1）が削除されています。").arg(id)});
    }
}

// At most this many threads read and hash files at once: more only compete for the disk.
constexpr unsigned CHECK_WORKERS = 4;

struct FileResult
{
    bool exists = false;
    std::int64_t size = 0;
    QString sha; // empty with error set when it could not be read
    QString error;
};

// One file's size and SHA-256; the bytes read are added to done as they go.
FileResult check_file(const QString &path, QByteArray &buffer, std::atomic<std::int64_t> &done)
{
    FileResult r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        r.exists = QFileInfo::exists(path) && QFileInfo(path).isFile();
        r.error = f.errorString();
        return r;
    }
    r.exists = true;
    r.size = f.size();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (true) {
        const qint64 n = f.read(buffer.data(), buffer.size());
        if (n < 0) {
            r.error = f.errorString();
            return r;
        }
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
        done += n;
    }
    r.sha = QString::fromLatin1(hash.result().toHex());
    return r;
}

} // namespace

QString ArchiveCheckReport::text() const
{
    QStringList lines;
    if (cancelled)
        lines.append(QStringLiteral("検査は途中で中止されました（%1件まで検査）。").arg(files_checked));
    else if (problems.empty())
        lines.append(QStringLiteral("保管庫に問題はありません（ファイル %1件、履歴 %2件を検査）。")
                         .arg(files_checked)
                         .arg(events_checked));
    else
        lines.append(QStringLiteral("保管庫に %1件の問題が見つかりました（ファイル %2件、履歴 %3件を検査）。")
                         .arg(problems.size())
                         .arg(files_checked)
                         .arg(events_checked));
    for (const ArchiveProblem &p : problems)
        lines.append(p.file.isEmpty() ? QStringLiteral("・%1").arg(p.text)
                                      : QStringLiteral("・%1: %2").arg(p.file, p.text));
    return lines.join(u'\n');
}

ArchiveCheckReport check_archive(SQLite::Database &db, const QString &root,
                                 const ArchiveCheckProgress &progress)
{
    ArchiveCheckReport report;
    const std::vector<ArchivedFile> files = all_files(db);
    QHash<std::int64_t, const ArchivedFile *> by_id;
    QHash<QString, const ArchivedFile *> by_name;
    std::int64_t total_bytes = 0;
    for (const ArchivedFile &f : files) {
        by_id.insert(f.id, &f);
        by_name.insert(f.file_name, &f);
        total_bytes += f.size;
    }
    check_chain(db, by_id, report);

    const bool folder_present = QFileInfo(root).isDir();
    if (!folder_present && !files.empty())
        report.problems.push_back(
            {Kind::FolderMissing,
             {},
             QStringLiteral("保管フォルダ「%1」がありません。").arg(QDir::toNativeSeparators(root))});

    // Reading and hashing the files is what the check waits for: a few workers share it (each file is
    // read by one of them), the calling thread reports progress and hears a stop. Results go into one
    // slot per file, so the report keeps the index's order.
    std::vector<FileResult> results(files.size());
    std::atomic<size_t> next{0};
    std::atomic<std::int64_t> done{0};
    std::atomic<bool> stop{false};
    std::atomic<unsigned> finished{0};
    const auto work = [&] {
        QByteArray buffer(256 * 1024, Qt::Uninitialized);
        for (size_t i = next++; i < files.size() && !stop; i = next++)
            results[i] = check_file(archive_file_path(root, files[i].file_name), buffer, done);
        ++finished;
    };
    // Few files: one worker, no waiting for the others to start.
    const unsigned workers =
        files.size() < 64 ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, CHECK_WORKERS);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i)
        threads.emplace_back(work);
    while (finished.load() < workers) {
        if (progress && !stop && !progress(done.load(), total_bytes))
            stop = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread &t : threads)
        t.join();
    if (stop) {
        report.cancelled = true;
        return report;
    }
    report.bytes_read = done.load();
    for (size_t i = 0; i < files.size(); ++i) {
        const ArchivedFile &f = files[i];
        const FileResult &r = results[i];
        ++report.files_checked;
        if (!r.exists) {
            report.problems.push_back(
                {Kind::FileMissing, f.file_name, QStringLiteral("ファイルがありません。")});
        } else if (r.sha.isEmpty()) {
            report.problems.push_back({Kind::FileUnreadable, f.file_name,
                                       QStringLiteral("ファイルを読めません（%1）。").arg(r.error)});
        } else if (r.size != f.size || r.sha != f.sha256) {
            report.problems.push_back(
                {Kind::FileChanged, f.file_name,
                 r.size != f.size
                     ? QStringLiteral("大きさが保存時と違います（保存時 %1 バイト、現在 %2 "
                                      "バイト）。差し替えまたは改変されています。")
                           .arg(f.size)
                           .arg(r.size)
                     : QStringLiteral(
                           "内容が保存時と違います（SHA-256 不一致）。差し替えまたは改変されています。")});
        }
    }
    if (progress && !progress(total_bytes, total_bytes))
        report.cancelled = true;

    if (folder_present) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        const QDir base(root);
        QStringList unknown;
        while (it.hasNext()) {
            const QString rel = base.relativeFilePath(it.next());
            if (!by_name.contains(rel))
                unknown.append(rel);
        }
        unknown.sort();
        for (const QString &rel : unknown)
            report.problems.push_back(
                {Kind::FileUnknown, rel,
                 QStringLiteral("索引にないファイルです（アプリの外で追加されたもの）。")});
    }
    return report;
}

} // namespace orvane
