// Test helpers: every test runs in its own temporary folders, never the user's data.
#pragma once

#include "config/config.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <memory>

namespace orvane::test {

// The locations of a sandbox under root as a packaged build sees them: the program in exe/, the data
// under local/ and roaming/. Also for a second process or a new start in the same sandbox.
inline config::Environment sandbox_environment(const QString &root)
{
    config::Environment env;
    env.packaged = true;
    env.base_dir = root + QStringLiteral("/exe");
    env.resources_dir = QStringLiteral(ORVANE_TEST_SOURCE_DIR "/..");
    env.local_app_data = root + QStringLiteral("/local");
    env.app_data = root + QStringLiteral("/roaming");
    return env;
}

// A sandbox: LOCALAPPDATA, APPDATA and HOME under one temporary folder, and the configuration
// initialised as a packaged build there (data in <tmp>/local/VelorandeAppData).
class Sandbox
{
public:
    Sandbox()
        : m_dir(std::make_unique<QTemporaryDir>())
    {
        const QString root = m_dir->path();
        for (const char *sub : {"local", "roaming", "home", "exe"})
            QDir(root).mkpath(QString::fromLatin1(sub));
        qputenv("LOCALAPPDATA", (root + QStringLiteral("/local")).toUtf8());
        qputenv("APPDATA", (root + QStringLiteral("/roaming")).toUtf8());
        qputenv("HOME", (root + QStringLiteral("/home")).toUtf8());
        config::initialize(sandbox_environment(root));
    }
    QString root() const { return m_dir->path(); }
    QString path(const QString &rel) const { return QDir(m_dir->path()).filePath(rel); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace orvane::test
