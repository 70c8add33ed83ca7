// Test helpers for the data and archive folders that a test lays out itself: files written and read
// whole, a ZIP's members read back in order, and a file size limit that makes writing fail as on a
// full disk.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>
#include <QtTest/QTest>

#include <csignal>
#include <sys/resource.h>
#include <zip.h>

namespace orvane::test {

// The file's bytes; empty when it cannot be read.
inline QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the file whole, making its folders.
inline void put_file(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(data), data.size());
}

// Names and contents of an archive, in archive order, each member's checksum checked; empty when it
// cannot be opened, "<read error>" for a member that does not read back whole.
inline QList<QPair<QString, QByteArray>> read_zip(const QString &path)
{
    QList<QPair<QString, QByteArray>> out;
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, i, 0, &st);
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t *f = zip_fopen_index(za, i, 0);
        if (zip_fread(f, data.data(), st.size) != zip_int64_t(st.size))
            data = "<read error>";
        zip_fclose(f);
        out.append({QString::fromUtf8(zip_get_name(za, i, 0)), data});
    }
    zip_discard(za);
    return out;
}

// Lowers the largest file this process may write while it lives, so that writing fails as on a
// full disk (the signal that would end the process is ignored meanwhile).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = m_old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_old_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_old_handler)(int) = nullptr;
};

} // namespace orvane::test
