// ZIP archives on libzip for the workbook reader and the backups: an archive opened for reading or
// created for writing, discarded unless it is closed, and one entry read in blocks.
#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

struct zip;
struct zip_file;

namespace orvane {

class ZipArchive
{
public:
    enum class Mode {
        Read,        // an existing archive, read-only
        ReadChecked, // the same, with libzip's consistency checks of the directory on opening
        Create,      // a new archive, replacing the file at the path once it is closed
    };
    enum class OpenError { None, NotFound, NotZip, Other };

    // On failure the archive is not open and open_error() says why; nothing throws.
    ZipArchive(const QString &path, Mode mode);
    // Discards the archive when it was not closed: a created one is then never written.
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    bool is_open() const { return m_zip != nullptr; }
    OpenError open_error() const;
    QString open_error_text() const;

    // The libzip handle, for adding entries to a created archive.
    ::zip *handle() const { return m_zip; }
    // libzip's text for the archive's last error.
    QString error_text() const;

    // The number of entries, -1 when the directory cannot be read.
    qint64 entry_count() const;
    // An entry's name as stored (UTF-8, or the old DOS code page as libzip guesses it).
    std::optional<QString> entry_name(quint64 index) const;
    // The index of the entry of that name.
    std::optional<quint64> find(const QString &name, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    // The uncompressed size the directory states for an entry.
    std::optional<quint64> entry_size(quint64 index) const;
    // The compressed size the directory states for an entry.
    std::optional<quint64> entry_compressed_size(quint64 index) const;

    // Writes a created archive; false with the reason in error when that fails (the archive then
    // stays open and is discarded).
    bool close(QString *error);

private:
    ::zip *m_zip = nullptr;
    int m_open_error = 0;
};

// One entry of an open archive, read from the start. libzip checks the entry's CRC when its last
// block is read, so a damaged entry shows as a read error at the latest there.
class ZipEntryReader
{
public:
    ZipEntryReader(const ZipArchive &archive, quint64 index);
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader &) = delete;
    ZipEntryReader &operator=(const ZipEntryReader &) = delete;

    bool is_open() const { return m_file != nullptr; }
    // Up to size bytes into data: the number read, 0 at the end, -1 on an error.
    qint64 read(char *data, qint64 size);
    // Why opening or the last read failed.
    QString error_text() const { return m_error; }

private:
    ::zip_file *m_file = nullptr;
    QString m_error;
};

} // namespace orvane
