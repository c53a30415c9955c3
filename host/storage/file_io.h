#pragma once
// Small POSIX file helpers that keep the operating system's own error number, so
// each command can pass the system's message on unchanged.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace quorvane::storage {

// Owns a POSIX descriptor and closes it on every way out of a function.
class UniqueFd {
  public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    UniqueFd& operator=(UniqueFd&&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now and reports the errno of a failed close (0 when it went well).
    int close();

  private:
    int fd_;
};

// Whether a symbolic link in the last place of a path is followed or refused (ELOOP).
enum class Links { Follow, Refuse };

// Opens a plain file for reading without blocking on FIFOs or devices: anything
// but a regular file is refused (EISDIR for a folder, EINVAL otherwise).
// Throws std::system_error carrying errno.
UniqueFd openRegularFile(const std::filesystem::path& path, Links links = Links::Follow);

// The system's own description of an error number ("No such file or directory").
std::string systemErrorText(int errorNumber);
std::string systemErrorText(const std::system_error& error);

// Reads a whole regular file. Throws std::system_error carrying errno on failure
// (a directory gives EISDIR). Files longer than maxBytes give EFBIG before any
// byte is read, so a stray huge file cannot exhaust memory.
std::vector<std::uint8_t> readWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes = UINT64_MAX,
                                        Links links = Links::Follow);

// Writes every byte to an open descriptor, retrying interrupted and short writes.
// Returns 0 or the errno of the failure.
int writeAll(int fd, std::span<const std::uint8_t> bytes);

// Creates a folder with all missing parents. Returns 0 or the errno of the failure.
int createFolders(const std::filesystem::path& folder);

}  // namespace quorvane::storage
