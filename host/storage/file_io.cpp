/*
 * Opens, reads and writes files with two ways of reporting failure. The opening and reading
 * functions throw std::system_error carrying the errno, while writeAll, createFolders and
 * UniqueFd::close return it, with 0 for success. readWholeFile relies on openRegularFile to reject
 * anything but a regular file before it trusts the size.
 */
#include "file_io.h"

#include "large_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace quorvane::storage {

std::string systemErrorText(int errorNumber) { return std::generic_category().message(errorNumber); }

std::string systemErrorText(const std::system_error& error) { return error.code().message(); }

namespace {

[[noreturn]] void throwErrno(int errorNumber) { throw std::system_error(errorNumber, std::generic_category()); }

}  // namespace

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

// The number is forgotten even when closing fails, because Linux has released it by then and a
// second close could hit another file. Calling again returns 0.
int UniqueFd::close() {
    if (fd_ < 0) return 0;
    int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
}

UniqueFd openRegularFile(const std::filesystem::path& path, Links links) {
    const int noFollow = links == Links::Refuse ? O_NOFOLLOW : 0;
    // O_NONBLOCK keeps the opening of a pipe without a writer from hanging; the type check below
    // then rejects it.
    UniqueFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | noFollow)};
    if (!file.valid()) throwErrno(errno);
    struct stat info {};
    // Asks about the open descriptor, not the path, so the file checked is the file returned.
    if (::fstat(file.get(), &info) != 0) throwErrno(errno);
    if (S_ISDIR(info.st_mode)) throwErrno(EISDIR);
    if (!S_ISREG(info.st_mode)) throwErrno(EINVAL);
    return file;
}

std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes, Links links) {
    UniqueFd file = openRegularFile(path, links);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) throwErrno(errno);
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) throwErrno(EFBIG);

    // Read straight into the result, to end of file rather than trusting fstat:
    // the file may change meanwhile.
    std::vector<std::uint8_t> bytes = reserveLargeBuffer(static_cast<std::size_t>(info.st_size) + 1);
    // The extra byte lets end of file be seen without growing: for 100 bytes, one read can fill
    // 100 and the next returns 0.
    bytes.resize(bytes.capacity());
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // Growth stops once a buffer larger than the limit is full, so a file that keeps
            // growing cannot be read without end.
            if (bytes.size() > maxBytes) throwErrno(EFBIG);
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t count = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR) continue;
            throwErrno(errno);
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    if (filled > maxBytes) throwErrno(EFBIG);
    bytes.resize(filled);
    return bytes;
}

int writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        // A write may take only part of the bytes; the rest goes in the next turn.
        ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return 0;
}

int createFolders(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A folder that already exists is not an error here and gives 0.
    if (error) return error.value();
    return 0;
}

}  // namespace quorvane::storage
