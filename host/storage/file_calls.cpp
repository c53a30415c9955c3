/*
 * Passes each operation straight to the system, leaving errno as the call set it; only
 * whole-buffer writes go through a shared loop.
 */
#include "file_calls.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>

#include "file_io.h"

namespace quorvane::storage {

int PosixFileCalls::openFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

// The qualifier is needed: a plain writeAll would find this method itself.
int PosixFileCalls::writeAll(int fd, std::span<const std::uint8_t> bytes) { return storage::writeAll(fd, bytes); }

int PosixFileCalls::flush(int fd) { return ::fsync(fd); }

int PosixFileCalls::closeFile(int fd) { return ::close(fd); }

int PosixFileCalls::renameFile(const char* from, const char* to) { return ::rename(from, to); }

int PosixFileCalls::removeFile(const char* path) { return ::unlink(path); }

}  // namespace quorvane::storage
