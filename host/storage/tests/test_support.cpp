/*
 * Builds fixtures for the storage tests and runs work in a forked child. The text helpers go
 * through one byte writer and one byte reader, and the container builders chain from a named
 * header through JSON text to raw bytes. A child's result comes back as text through a pipe.
 * Helpers that cannot do their job throw std::runtime_error, which keeps a broken fixture apart
 * from the StorageError text that storageFailure returns.
 */
#include "test_support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <zlib.h>

#include "safe_file.h"
#include "storage_error.h"

namespace quorvane::storage::testing {

ScratchDir::ScratchDir() {
    // mkdtemp overwrites the six X characters in this buffer, so path_ may only be taken from it
    // after the call succeeds.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-storage-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The dot and dash around the number make the match exact: writer 42 looks for ".42-", which
// neither ".142-" nor ".421-" contains. Writer 0 accepts any temporary file of the target.
bool temporaryFileBeside(const std::filesystem::path& target, int writer) {
    // Appended: GCC 12 reports a false -Wrestrict on "literal" + std::string at -O2.
    const std::string mark = std::string(".").append(std::to_string(writer)).append("-");
    std::error_code error;
    // When the folder cannot be opened, the iterator starts at its end and the answer is false.
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
        if (!isTemporaryFor(target, entry.path())) continue;
        if (writer == 0 || entry.path().filename().native().find(mark) != std::string::npos) return true;
    }
    return false;
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, because writing to a stream that did not open leaves it failed.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeFile(const std::filesystem::path& path, const std::string& text) { writeFile(path, toBytes(text)); }

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    Bytes bytes(std::filesystem::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A read that ends before the measured size sets the fail state, so a short result is never
    // returned.
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

std::string readText(const std::filesystem::path& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

Bytes patternBytes(std::size_t count, std::uint32_t seed) {
    Bytes bytes(count);
    // The + 1 gives seed 0 the state 1; from a zero state the shifts and xors below would yield
    // zeros forever. Seed 0 then steps to 270369, whose low byte 33 comes first.
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::uint8_t& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state);
    }
    return bytes;
}

Bytes gzipBytes(const Bytes& plain) {
    z_stream stream{};
    // Window bits 15 plus 16 make zlib write a gzip header and trailer instead of its own wrapper.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    Bytes out(deflateBound(&stream, plain.size()) + 32);
    stream.next_in = const_cast<Bytef*>(plain.data());
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // One call must consume all input, which is why the buffer is sized from deflateBound;
    // anything but Z_STREAM_END means the stream is incomplete.
    const int code = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (code != Z_STREAM_END) throw std::runtime_error("deflate failed");
    out.resize(stream.total_out);
    return out;
}

std::filesystem::path realMnistFolder(const std::string& form) {
    const std::filesystem::path folder = std::filesystem::path(REAL_MNIST_DIR) / form;
    // Only the test labels file is probed, plain or compressed, as a sign that the set was
    // written.
    if (!std::filesystem::exists(folder / "t10k-labels-idx1-ubyte") &&
        !std::filesystem::exists(folder / "t10k-labels-idx1-ubyte.gz")) {
        throw std::runtime_error(folder.string() + " is missing: run make real-mnist");
    }
    return folder;
}

namespace {

// write may take only part of the text, so the loop resumes after the bytes already sent. _exit
// skips the exit handlers and stdio buffers inherited from the parent, which would otherwise run
// or flush twice.
[[noreturn]] void finishChild(int pipe, const std::string& text) {
    for (std::size_t sent = 0; sent < text.size();) {
        const ssize_t count = ::write(pipe, text.data() + sent, text.size() - sent);
        if (count <= 0) ::_exit(2);
        sent += static_cast<std::size_t>(count);
    }
    ::_exit(0);
}

}  // namespace

std::string inChildProcess(const std::function<std::string()>& work, std::optional<std::uint64_t> fileSizeLimit) {
    int pipe[2];
    if (::pipe(pipe) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(pipe[0]);
        // Applied after the fork, so the limit and the ignored signal never reach the test
        // process.
        if (fileSizeLimit) {
            const rlimit limit{*fileSizeLimit, *fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_IGN);
        }
        try {
            // work() runs before finishChild is entered, so its exception lands in the handler
            // below and still travels back as text.
            finishChild(pipe[1], work());
        } catch (const std::exception& error) {
            finishChild(pipe[1], std::string("exception: ") + error.what());
        }
    }
    ::close(pipe[1]);
    std::string text;
    char buffer[4096];
    // Reads until end of file, which comes only once every write end is closed, the parent's own
    // copy included. Draining before waitpid matters: a child with more text than the pipe holds
    // would block, and both would wait forever.
    for (;;) {
        const ssize_t count = ::read(pipe[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal or leaving with a nonzero code fails here, even if part of its
    // text arrived.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the child process failed");
    return text;
}

// The header text is not parsed, so tests can pass malformed JSON. For "{}" and 16 payload bytes,
// the text is padded to 4, the length field reads 4 and the result has 4 + 4 + 16 = 24 bytes.
Bytes modelContainerWithHeaderText(const std::string& headerText, std::size_t payloadBytes) {
    std::string area = headerText;
    while (area.size() % 4 != 0) area.push_back(' ');
    const auto headerLength = static_cast<std::uint32_t>(area.size());
    Bytes bytes(4 + area.size());
    // Lowest byte first: a length of 260 is stored as 4, 1, 0, 0.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(headerLength >> (8 * i));
    std::memcpy(bytes.data() + 4, area.data(), area.size());
    const Bytes payload = patternBytes(payloadBytes, 7);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

Bytes modelContainer(const nlohmann::json& header, std::size_t payloadBytes) {
    return modelContainerWithHeaderText(header.dump(), payloadBytes);
}

Bytes namedModel(const std::string& name, std::size_t payloadBytes) {
    return modelContainer(
        {{"format", "quorvane-model"}, {"version", 1}, {"name", name}, {"payloadBytes", payloadBytes}}, payloadBytes);
}

// Other exception types pass through and fail the calling test.
std::string storageFailure(const std::function<void()>& action) {
    try {
        action();
    } catch (const StorageError& error) {
        return error.what();
    }
    return "(no failure)";
}

}  // namespace quorvane::storage::testing
