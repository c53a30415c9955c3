#pragma once
// Helpers shared by the storage tests: a scratch data directory, file access,
// gzip fixtures and model containers built byte by byte.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvane::storage::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with its content.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Whether a temporary file of the safe replacement of `target` is in its folder (one of
// process `writer` only, when given).
bool temporaryFileBeside(const std::filesystem::path& target, int writer = 0);

Bytes toBytes(const std::string& text);
void writeFile(const std::filesystem::path& path, const Bytes& bytes);
void writeFile(const std::filesystem::path& path, const std::string& text);
Bytes readFile(const std::filesystem::path& path);
std::string readText(const std::filesystem::path& path);

// Deterministic pseudo-random bytes, so fixtures do not compress to nothing.
Bytes patternBytes(std::size_t count, std::uint32_t seed);

// A single-member gzip stream of the bytes.
Bytes gzipBytes(const Bytes& plain);

// The real data set that `make real-mnist` writes: "uncompressed/" holds the four IDX
// files, "gzip/" the four catalogue files. Fails the calling test when it is missing.
std::filesystem::path realMnistFolder(const std::string& form);

// Runs `work` in a child process and returns the text it returned (or "exception: <what>").
// With a limit, the child may write at most that many bytes to any file, and ignores
// SIGXFSZ, so a write past the limit fails part-way with EFBIG as on a full disk.
std::string inChildProcess(const std::function<std::string()>& work,
                           std::optional<std::uint64_t> fileSizeLimit = std::nullopt);

// A container exactly as the engine lays it out: H (little-endian), the JSON
// header padded with spaces to a multiple of 4, then payloadBytes bytes.
Bytes modelContainer(const nlohmann::json& header, std::size_t payloadBytes);
Bytes modelContainerWithHeaderText(const std::string& headerText, std::size_t payloadBytes);

// A valid container whose header holds the format, version 1, `name` and payloadBytes, followed
// by that many zero bytes.
Bytes namedModel(const std::string& name, std::size_t payloadBytes = 16);

// The StorageError text that `action` throws, or "(no failure)".
std::string storageFailure(const std::function<void()>& action);

}  // namespace quorvane::storage::testing
