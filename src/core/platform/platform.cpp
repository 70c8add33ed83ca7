#include "platform/platform.h"

#include <QFile>
#include <QStringList>
#include <system_error>

#ifdef _WIN32
#include <QProcess>
#else
#include <cerrno>
#include <cstring>
#include <unistd.h>
#endif

namespace orvane::platform {

std::filesystem::path fs_path(const QString &path)
{
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

bool exists_no_follow(const QString &path)
{
    // Like lstat(2): whatever the reason the entry cannot be looked at, it counts as absent.
    std::error_code ec;
    static_cast<void>(std::filesystem::symlink_status(fs_path(path), ec));
    return !ec;
}

bool is_real_dir(const QString &path)
{
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::symlink_status(fs_path(path), ec);
    return !ec && st.type() == std::filesystem::file_type::directory;
}

bool rename_replacing(const QString &from, const QString &to, QString *error)
{
    std::error_code ec;
    std::filesystem::rename(fs_path(from), fs_path(to), ec);
    if (ec && error)
        *error = QString::fromLocal8Bit(ec.message().c_str());
    return !ec;
}

bool running_as_root()
{
#ifdef _WIN32
    return false;
#else
    return ::geteuid() == 0;
#endif
}

bool restart_program(const QString &program, const std::vector<std::string> &arguments, QString *error)
{
#ifdef _WIN32
    QStringList args;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        args.append(QString::fromLocal8Bit(arguments[i].c_str()));
    if (QProcess::startDetached(program, args))
        return true;
    if (error)
        *error = QStringLiteral("the new process did not start");
    return false;
#else
    const QByteArray program_path = QFile::encodeName(program);
    std::vector<char *> argv;
    for (const std::string &arg : arguments)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program_path.constData(), argv.data());
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
#endif
}

} // namespace orvane::platform
