#include "db/wal_index_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

#if defined(__linux__)
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orvane {

namespace {

sqlite3_vfs *s_system = nullptr; // the layer below
sqlite3_vfs s_vfs;               // ours

// One open file: ours in front, the system's behind it in the same allocation.
struct alignas(8) ShimFile
{
    sqlite3_file base;
    sqlite3_file *real;
    std::string *shm_path; // the main database's "-shm", else null
};

sqlite3_file *real_of(sqlite3_file *f)
{
    return reinterpret_cast<ShimFile *>(f)->real;
}

#if defined(__linux__)
// The descriptor through which SQLite itself has the index open. A descriptor of our own is no
// option: closing any descriptor of a file drops every POSIX lock the process holds on it, SQLite's
// locks on the index among them.
int open_descriptor_of(const std::string &path)
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int found = -1;
    char target[PATH_MAX + 1];
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = ::readlink(link.c_str(), target, PATH_MAX);
        if (n <= 0)
            continue;
        target[n] = '\0';
        if (path == target) {
            found = std::atoi(entry->d_name);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Allocates the blocks of one mapped region; false when the filesystem has no room for them.
bool allocate_region(const std::string &shm_path, int region, int size)
{
    char resolved[PATH_MAX + 1];
    const std::string path = ::realpath(shm_path.c_str(), resolved) ? std::string(resolved) : shm_path;
    const int fd = open_descriptor_of(path);
    if (fd < 0)
        return true; // not found: nothing to do better than SQLite's own handling
    const int rc = ::posix_fallocate(fd, off_t(region) * size, size);
    // A filesystem without fallocate cannot be prepared this way; SQLite's own writes stand.
    return rc == 0 || rc == EOPNOTSUPP || rc == ENOSYS || rc == EINVAL;
}
#else
bool allocate_region(const std::string &, int, int)
{
    return true;
}
#endif

int shim_close(sqlite3_file *f)
{
    auto *shim = reinterpret_cast<ShimFile *>(f);
    const int rc = shim->real->pMethods ? shim->real->pMethods->xClose(shim->real) : SQLITE_OK;
    delete shim->shm_path;
    shim->shm_path = nullptr;
    return rc;
}
int shim_read(sqlite3_file *f, void *p, int n, sqlite3_int64 off)
{
    return real_of(f)->pMethods->xRead(real_of(f), p, n, off);
}
int shim_write(sqlite3_file *f, const void *p, int n, sqlite3_int64 off)
{
    return real_of(f)->pMethods->xWrite(real_of(f), p, n, off);
}
int shim_truncate(sqlite3_file *f, sqlite3_int64 size)
{
    return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
int shim_sync(sqlite3_file *f, int flags)
{
    return real_of(f)->pMethods->xSync(real_of(f), flags);
}
int shim_file_size(sqlite3_file *f, sqlite3_int64 *size)
{
    return real_of(f)->pMethods->xFileSize(real_of(f), size);
}
int shim_lock(sqlite3_file *f, int level)
{
    return real_of(f)->pMethods->xLock(real_of(f), level);
}
int shim_unlock(sqlite3_file *f, int level)
{
    return real_of(f)->pMethods->xUnlock(real_of(f), level);
}
int shim_check_reserved_lock(sqlite3_file *f, int *out)
{
    return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int shim_file_control(sqlite3_file *f, int op, void *arg)
{
    return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int shim_sector_size(sqlite3_file *f)
{
    return real_of(f)->pMethods->xSectorSize(real_of(f));
}
int shim_device_characteristics(sqlite3_file *f)
{
    return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f));
}
int shim_shm_map(sqlite3_file *f, int region, int size, int extend, void volatile **pp)
{
    auto *shim = reinterpret_cast<ShimFile *>(f);
    const int rc = shim->real->pMethods->xShmMap(shim->real, region, size, extend, pp);
    if (rc != SQLITE_OK || !*pp || !shim->shm_path)
        return rc;
    // SQLite has sized the file and mapped the region; its blocks may still be holes (it writes a
    // single byte per memory page, and a page spans several blocks on a filesystem with small
    // blocks). Allocated now, or the map is refused before anything writes into it.
    if (!allocate_region(*shim->shm_path, region, size)) {
        *pp = nullptr;
        return SQLITE_IOERR_SHMSIZE;
    }
    return rc;
}
int shim_shm_lock(sqlite3_file *f, int offset, int n, int flags)
{
    return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void shim_shm_barrier(sqlite3_file *f)
{
    real_of(f)->pMethods->xShmBarrier(real_of(f));
}
int shim_shm_unmap(sqlite3_file *f, int delete_flag)
{
    return real_of(f)->pMethods->xShmUnmap(real_of(f), delete_flag);
}
int shim_fetch(sqlite3_file *f, sqlite3_int64 off, int n, void **pp)
{
    return real_of(f)->pMethods->xFetch(real_of(f), off, n, pp);
}
int shim_unfetch(sqlite3_file *f, sqlite3_int64 off, void *p)
{
    return real_of(f)->pMethods->xUnfetch(real_of(f), off, p);
}

#define ORVANE_SHIM_METHODS(version)                                                                         \
    {                                                                                                        \
        version, shim_close, shim_read, shim_write, shim_truncate, shim_sync, shim_file_size, shim_lock,     \
            shim_unlock, shim_check_reserved_lock, shim_file_control, shim_sector_size,                      \
            shim_device_characteristics, shim_shm_map, shim_shm_lock, shim_shm_barrier, shim_shm_unmap,      \
            shim_fetch, shim_unfetch                                                                         \
    }
// SQLite calls no member beyond what the version has: a file of an older set gets the same version.
const sqlite3_io_methods SHIM_METHODS[] = {ORVANE_SHIM_METHODS(1), ORVANE_SHIM_METHODS(2),
                                           ORVANE_SHIM_METHODS(3)};
#undef ORVANE_SHIM_METHODS

int shim_open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *out_flags)
{
    auto *shim = reinterpret_cast<ShimFile *>(f);
    shim->base.pMethods = nullptr;
    shim->real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(shim) + sizeof(ShimFile));
    shim->shm_path = nullptr;
    const int rc = s_system->xOpen(s_system, name, shim->real, flags, out_flags);
    if (rc != SQLITE_OK || !shim->real->pMethods)
        return rc;
    const int version = std::clamp(shim->real->pMethods->iVersion, 1, 3);
    if (version >= 2 && (flags & SQLITE_OPEN_MAIN_DB) && name)
        shim->shm_path = new std::string(std::string(name) + "-shm");
    shim->base.pMethods = &SHIM_METHODS[version - 1];
    return rc;
}

} // namespace

void install_wal_index_vfs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        s_system = sqlite3_vfs_find(nullptr);
        if (!s_system)
            return;
        s_vfs = *s_system;
        s_vfs.zName = "orvane";
        s_vfs.szOsFile = int(sizeof(ShimFile)) + s_system->szOsFile;
        s_vfs.xOpen = shim_open;
        s_vfs.pNext = nullptr;
        sqlite3_vfs_register(&s_vfs, 1);
    });
}

} // namespace orvane
