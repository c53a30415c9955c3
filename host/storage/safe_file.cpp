#include "safe_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

#include "file_io.h"
#include "storage_error.h"

namespace quorvane::storage {

namespace {

constexpr std::string_view kTemporaryExtension = ".tmp";
// A fresh random part per attempt makes a clash with another writer, or with a leftover of
// an earlier process that had the same id, a matter of retrying.
constexpr int kNameAttempts = 16;

[[noreturn]] void fail(int errorNumber) { throw StorageError(systemErrorText(errorNumber)); }

std::string randomPart() {
    std::random_device source;
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(source()));
    return text;
}

// What a name in the target's folder is to the target. A plain struct rather than a nested
// std::optional, on which GCC 12 reports a false maybe-uninitialized at -O2.
struct TemporaryName {
    bool isTemporary = false;  // one of the target's temporary names
    pid_t writer = 0;          // its writer's process id; 0 for the plain "<stem>.tmp" of earlier versions
};

TemporaryName readTemporaryName(const std::filesystem::path& target, const std::string& name) {
    const std::string stem = target.stem().native();
    if (name == stem + std::string(kTemporaryExtension)) return {true, 0};
    const std::string prefix = stem + ".";
    if (name.size() <= prefix.size() + kTemporaryExtension.size() || !name.starts_with(prefix) ||
        !name.ends_with(kTemporaryExtension)) {
        return {};
    }
    // "<pid>-<8 hexadecimal digits>"
    const std::string_view middle =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - kTemporaryExtension.size());
    const std::size_t dash = middle.find('-');
    if (dash == std::string_view::npos || middle.size() - dash - 1 != 8) return {};
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(middle.data(), middle.data() + dash, pid);
    if (error != std::errc() || end != middle.data() + dash || pid <= 0) return {};
    return {true, pid};
}

bool processRuns(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

// Temporary files of the target whose writer is gone: a crash left them, nobody will finish
// them. Those of running processes (this one included) are theirs.
void removeStaleTemporaries(const std::filesystem::path& target) {
    std::error_code error;
    std::filesystem::directory_iterator folder(target.parent_path().empty() ? "." : target.parent_path(), error);
    if (error) return;
    for (const std::filesystem::directory_entry& entry : folder) {
        const TemporaryName name = readTemporaryName(target, entry.path().filename().native());
        if (!name.isTemporary) continue;
        if (name.writer != 0 && (name.writer == ::getpid() || processRuns(name.writer))) continue;
        ::unlink(entry.path().c_str());
    }
}

// Creates a temporary file no other writer has, writes and flushes the whole content.
// Returns 0 or the errno of the failure; `path` names the file when one was created.
int writeFlushedTemporary(FileCalls& calls, const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                          std::filesystem::path& path) {
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < kNameAttempts; ++attempt) {
        path = temporaryPathFor(target);
        // O_EXCL: never a file another writer holds; O_NOFOLLOW: never through a planted link.
        fd = calls.openFile(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int error = errno;
        path.clear();
        return error;
    }
    int error = calls.writeAll(fd, bytes);
    // Without this flush a power cut after the rename can leave an empty target on
    // file systems that delay allocation.
    if (error == 0 && calls.flush(fd) != 0) error = errno;
    if (calls.closeFile(fd) != 0 && error == 0) error = errno;
    return error;
}

// Makes a completed rename durable; a folder that cannot be flushed is no reason
// to report a failure, since the new file is already in place.
void flushFolder(FileCalls& calls, const std::filesystem::path& folder) {
    int fd = calls.openFile(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    calls.flush(fd);
    calls.closeFile(fd);
}

// Writes the temporary file, then renames it over the target.
void renameOver(FileCalls& calls, const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    std::filesystem::path temporary;
    if (int error = writeFlushedTemporary(calls, target, bytes, temporary)) {
        if (!temporary.empty()) calls.removeFile(temporary.c_str());
        fail(error);
    }
    if (calls.renameFile(temporary.c_str(), target.c_str()) != 0) {
        int error = errno;
        calls.removeFile(temporary.c_str());
        fail(error);
    }
    flushFolder(calls, target.parent_path());
}

// Gives `from` the name `to` unless that name exists (EEXIST then). A file system without
// the no-replace rename gets a hard link, which refuses an existing name as well.
int moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

std::filesystem::path temporaryPathFor(const std::filesystem::path& target) {
    std::filesystem::path temporary = target;
    temporary.replace_extension(std::to_string(::getpid()) + "-" + randomPart() + std::string(kTemporaryExtension));
    return temporary;
}

bool isTemporaryFor(const std::filesystem::path& target, const std::filesystem::path& candidate) {
    return candidate.parent_path() == target.parent_path() &&
           readTemporaryName(target, candidate.filename().native()).isTemporary;
}

void replaceFileSafely(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    PosixFileCalls calls;
    replaceFileSafely(target, bytes, calls);
}

void replaceFileSafely(const std::filesystem::path& target, std::span<const std::uint8_t> bytes, FileCalls& calls) {
    const std::filesystem::path folder = target.parent_path();
    if (!folder.empty()) {
        if (int error = createFolders(folder)) fail(error);
    }
    removeStaleTemporaries(target);
    renameOver(calls, target, bytes);
}

void replaceOutsideFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    PosixFileCalls calls;
    renameOver(calls, target, bytes);
}

std::filesystem::path createNewFileSafely(const std::function<std::filesystem::path(int attempt)>& nameFor,
                                          int attempts, std::span<const std::uint8_t> bytes) {
    PosixFileCalls calls;
    const std::filesystem::path first = nameFor(0);
    const std::filesystem::path folder = first.parent_path();
    if (!folder.empty()) {
        if (int error = createFolders(folder)) fail(error);
    }
    std::filesystem::path temporary;
    if (int error = writeFlushedTemporary(calls, first, bytes, temporary)) {
        if (!temporary.empty()) calls.removeFile(temporary.c_str());
        fail(error);
    }
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::filesystem::path target = attempt == 0 ? first : nameFor(attempt);
        const int error = moveWithoutReplacing(temporary, target);
        if (error == EEXIST) continue;
        if (error != 0) {
            calls.removeFile(temporary.c_str());
            fail(error);
        }
        flushFolder(calls, folder);
        return target;
    }
    calls.removeFile(temporary.c_str());
    fail(EEXIST);
}

}  // namespace quorvane::storage
