// Shared pieces of the fuzz targets: the input as text, a scratch folder for readers that take a
// path, and a check that stops the run (so the fuzzer keeps the input) when a promise is broken.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <zip.h>

namespace orvane::fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

inline QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// A broken promise of the code under test is a finding like a crash.
#define FUZZ_EXPECT(condition)                                                                               \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "fuzz: expectation failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);  \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

// One temporary folder for the whole run.
inline const QTemporaryDir &scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Writes the input to a file in the scratch folder and returns its path.
inline QString input_file(const uint8_t *data, size_t size, const QString &name)
{
    const QString path = scratch().filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) != qint64(size))
        std::abort();
    return path;
}

// Packs "name\0content\0name\0content..." into a sound ZIP at path, so that the reader behind
// the archive format sees fuzzed names and contents rather than only broken checksums.
// content_of, when given, may stand in a prepared content for a field (binary content cannot be
// written between NUL separators).
inline void pack_members(const QByteArray &members, const QString &path,
                         const std::function<QByteArray(const QByteArray &)> &content_of = {})
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        std::abort();
    // zip_source_buffer keeps a pointer until zip_close: the list lives until then.
    QList<QByteArray> fields = members.split('\0');
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        const QByteArray &name = fields[i];
        if (content_of)
            fields[i + 1] = content_of(fields[i + 1]);
        const QByteArray &content = fields[i + 1];
        zip_source_t *src = zip_source_buffer(za, content.constData(), zip_uint64_t(content.size()), 0);
        if (zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0)
            zip_source_free(src); // a name libzip refuses itself
    }
    if (zip_close(za) != 0)
        zip_discard(za);
}

} // namespace orvane::fuzz
