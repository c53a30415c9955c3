#pragma once
// The system calls of a safe replacement, behind one seam. The application uses the POSIX
// ones; tests put their own in between to force each call's failure once and to see the
// order of the calls, which no outcome shows: a flush missing before the rename only
// loses data in a power cut.
//
// Each call answers as its POSIX namesake does (-1 and errno on failure), except writeAll,
// which returns 0 or the errno of the failure.

#include <sys/types.h>

#include <cstdint>
#include <span>

namespace quorvane::storage {

class FileCalls {
  public:
    virtual ~FileCalls() = default;
    virtual int openFile(const char* path, int flags, mode_t mode) = 0;
    virtual int writeAll(int fd, std::span<const std::uint8_t> bytes) = 0;
    virtual int flush(int fd) = 0;
    virtual int closeFile(int fd) = 0;
    virtual int renameFile(const char* from, const char* to) = 0;
    virtual int removeFile(const char* path) = 0;
};

class PosixFileCalls final : public FileCalls {
  public:
    int openFile(const char* path, int flags, mode_t mode) override;
    int writeAll(int fd, std::span<const std::uint8_t> bytes) override;
    int flush(int fd) override;
    int closeFile(int fd) override;
    int renameFile(const char* from, const char* to) override;
    int removeFile(const char* path) override;
};

}  // namespace quorvane::storage
