// The SQLite file layer of the application: the system's own, except that every page of the
// write-ahead log's index (the memory-mapped "-shm" file) has its disk blocks allocated before SQLite
// writes into the mapping.
#pragma once

namespace orvane {

// Installs the layer as SQLite's default, once per process (later calls do nothing). Every
// connection opened afterwards uses it. On a filesystem that can no longer allocate a block for a
// page of the mapped index, SQLite would write into that page and the kernel would end the process
// with SIGBUS; with the blocks allocated first, the open or write fails with SQLite's
// SQLITE_IOERR_SHMSIZE ("disk I/O error") instead, which the caller reports.
void install_wal_index_vfs();

} // namespace orvane
