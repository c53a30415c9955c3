#include "safe_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include "file_io.h"
#include "storage_error.h"

namespace quorvane::storage {

std::filesystem::path temporaryPathFor(const std::filesystem::path& target) {
    std::filesystem::path temporary = target;
    temporary.replace_extension("tmp");
    return temporary;
}

namespace {

[[noreturn]] void fail(int errorNumber) { throw StorageError(systemErrorText(errorNumber)); }

// Writes and flushes the whole content; returns 0 or the errno of the failure.
int writeFlushedFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // O_NOFOLLOW: a link planted under the temporary name must not redirect the write.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return errno;
    int error = writeAll(fd, bytes);
    // Without this flush a power cut after the rename can leave an empty target on
    // file systems that delay allocation.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    return error;
}

// Makes a completed rename durable; a folder that cannot be flushed is no reason
// to report a failure, since the new file is already in place.
void flushFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void replaceFileSafely(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path folder = target.parent_path();
    if (!folder.empty()) {
        if (int error = createFolders(folder)) fail(error);
    }

    const std::filesystem::path temporary = temporaryPathFor(target);
    if (int error = writeFlushedFile(temporary, bytes)) {
        ::unlink(temporary.c_str());
        fail(error);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        fail(error);
    }
    flushFolder(folder);
}

}  // namespace quorvane::storage
