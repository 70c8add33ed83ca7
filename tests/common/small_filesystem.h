// A small ext4 filesystem that a test mounts itself (a loop-mounted image, so as root only), and
// fills to within a given number of bytes: how full and read-only disks are met for real.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace orvane::test {

class SmallFilesystem
{
public:
    // An image of size_kb, formatted ext4 (small images get 1 KiB blocks, as the measured disks
    // had) and mounted; error() says why when it could not be.
    explicit SmallFilesystem(int size_kb = 4096)
    {
        if (geteuid() != 0) {
            m_error = QStringLiteral("mounting a filesystem image needs root");
            return;
        }
        const QString image = m_dir.filePath(QStringLiteral("disk.img"));
        m_mount = m_dir.filePath(QStringLiteral("mnt"));
        QDir().mkpath(m_mount);
        {
            QFile f(image);
            if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(size_kb) * 1024)) {
                m_error = QStringLiteral("cannot make the image");
                return;
            }
        }
        if (!run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image}) ||
            !run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, m_mount})) {
            m_error = QStringLiteral("cannot format or mount the image: ") + m_output;
            return;
        }
        m_mounted = true;
    }
    ~SmallFilesystem()
    {
        if (m_mounted)
            run(QStringLiteral("umount"), {QStringLiteral("-l"), m_mount});
    }
    SmallFilesystem(const SmallFilesystem &) = delete;
    SmallFilesystem &operator=(const SmallFilesystem &) = delete;

    bool ok() const { return m_mounted; }
    const QString &error() const { return m_error; }
    QString path(const QString &rel = {}) const
    {
        return rel.isEmpty() ? m_mount : QDir(m_mount).filePath(rel);
    }

    qint64 free_bytes() const
    {
        struct statvfs s
        {
        };
        if (statvfs(QFile::encodeName(m_mount).constData(), &s) != 0)
            return -1;
        return qint64(s.f_bavail) * qint64(s.f_frsize);
    }

    // Fills the filesystem with a filler file until nothing is left, then frees about leave bytes.
    void fill_leaving(qint64 leave)
    {
        release_filler();
        const QByteArray filler_path = QFile::encodeName(path(QStringLiteral(".filler")));
        const int fd = ::open(filler_path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return;
        const QByteArray chunk(1024, 'f');
        qint64 written = 0;
        while (::write(fd, chunk.constData(), size_t(chunk.size())) == chunk.size())
            written += chunk.size();
        ::fsync(fd);
        if (::ftruncate(fd, std::max<qint64>(0, written - leave)) != 0) {
            // Stays full: the caller measures what is left.
        }
        ::fsync(fd);
        ::close(fd);
    }
    void release_filler() { QFile::remove(path(QStringLiteral(".filler"))); }

    // Remounts read-only (true) or read-write.
    bool set_read_only(bool read_only)
    {
        return run(QStringLiteral("mount"),
                   {QStringLiteral("-o"),
                    read_only ? QStringLiteral("remount,ro") : QStringLiteral("remount,rw"), m_mount});
    }

private:
    bool run(const QString &program, const QStringList &args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(60000)) {
            m_output = program + QStringLiteral(" did not finish");
            return false;
        }
        m_output = QString::fromLocal8Bit(p.readAll()).trimmed();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QString m_mount;
    QString m_error;
    QString m_output;
    bool m_mounted = false;
};

// Runs fn in a child process and tells how it ended: the exit code, or minus the signal number
// that killed it (a SIGBUS shows as -7). A crash of the child does not take the test down.
inline int in_child_process(const std::function<int()> &fn)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 1;
        try {
            code = fn();
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }
    if (pid < 0)
        return 1000;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        return -WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1001;
}

// QSKIP with the reason when the filesystem could not be mounted here.
#define ORVANE_REQUIRE_SMALL_FS(fs)                                                                          \
    do {                                                                                                     \
        if (!(fs).ok())                                                                                      \
            QSKIP(qPrintable(QStringLiteral("no small ext4 filesystem: ") + (fs).error()));                  \
    } while (false)

} // namespace orvane::test
