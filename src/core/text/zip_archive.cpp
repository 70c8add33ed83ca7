// ZIP archives on libzip.
#include "text/zip_archive.h"

#include <QFile>
#include <zip.h>

namespace orvane {

namespace {

int open_flags(ZipArchive::Mode mode)
{
    switch (mode) {
    case ZipArchive::Mode::Read:
        return ZIP_RDONLY;
    case ZipArchive::Mode::ReadChecked:
        return ZIP_RDONLY | ZIP_CHECKCONS;
    case ZipArchive::Mode::Create:
        return ZIP_CREATE | ZIP_TRUNCATE;
    }
    return ZIP_RDONLY;
}

} // namespace

ZipArchive::ZipArchive(const QString &path, Mode mode)
{
    m_zip = zip_open(QFile::encodeName(path).constData(), open_flags(mode), &m_open_error);
    if (m_zip)
        m_open_error = 0;
    else if (m_open_error == 0)
        m_open_error = ZIP_ER_INTERNAL;
}

ZipArchive::~ZipArchive()
{
    if (m_zip)
        zip_discard(m_zip);
}

ZipArchive::OpenError ZipArchive::open_error() const
{
    switch (m_open_error) {
    case 0:
        return OpenError::None;
    case ZIP_ER_NOENT:
        return OpenError::NotFound;
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
        return OpenError::NotZip;
    default:
        return OpenError::Other;
    }
}

QString ZipArchive::open_error_text() const
{
    zip_error_t error;
    zip_error_init_with_code(&error, m_open_error);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString ZipArchive::error_text() const
{
    return m_zip ? QString::fromUtf8(zip_strerror(m_zip)) : open_error_text();
}

qint64 ZipArchive::entry_count() const
{
    return m_zip ? zip_get_num_entries(m_zip, 0) : -1;
}

std::optional<QString> ZipArchive::entry_name(quint64 index) const
{
    const char *name = m_zip ? zip_get_name(m_zip, index, 0) : nullptr;
    if (!name)
        return std::nullopt;
    return QString::fromUtf8(name);
}

std::optional<quint64> ZipArchive::find(const QString &name, Qt::CaseSensitivity cs) const
{
    if (!m_zip)
        return std::nullopt;
    const zip_int64_t index =
        zip_name_locate(m_zip, name.toUtf8().constData(), cs == Qt::CaseInsensitive ? ZIP_FL_NOCASE : 0);
    if (index < 0)
        return std::nullopt;
    return quint64(index);
}

std::optional<quint64> ZipArchive::entry_size(quint64 index) const
{
    zip_stat_t st;
    if (!m_zip || zip_stat_index(m_zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    return quint64(st.size);
}

std::optional<quint64> ZipArchive::entry_compressed_size(quint64 index) const
{
    zip_stat_t st;
    if (!m_zip || zip_stat_index(m_zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_COMP_SIZE))
        return std::nullopt;
    return quint64(st.comp_size);
}

bool ZipArchive::close(QString *error)
{
    if (m_zip && zip_close(m_zip) == 0) {
        m_zip = nullptr;
        return true;
    }
    if (error)
        *error = error_text();
    return false;
}

ZipEntryReader::ZipEntryReader(const ZipArchive &archive, quint64 index)
{
    if (archive.handle())
        m_file = zip_fopen_index(archive.handle(), index, 0);
    if (!m_file)
        m_error = archive.error_text();
}

ZipEntryReader::~ZipEntryReader()
{
    if (m_file)
        zip_fclose(m_file);
}

qint64 ZipEntryReader::read(char *data, qint64 size)
{
    if (!m_file)
        return -1;
    const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(size));
    if (n < 0)
        m_error = QString::fromUtf8(zip_file_strerror(m_file));
    return n;
}

} // namespace orvane
