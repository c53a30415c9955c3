#pragma once
// Status and read of the MNIST folder, over any catalogue so tests can use small
// files of their own; the commands pass the built-in catalogue.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mnist_catalogue.h"

namespace quorvane::storage {

std::filesystem::path mnistFolder(const std::filesystem::path& dataDir);

// The status record: {directory, ready, files: [{key, file, present, size,
// expectedSize, expectedSha256, sha256, verified, form}]}. Never fails: what cannot
// be read is reported as such. A row's record describes one of its two forms: the
// gzip file when intact, else the uncompressed file when intact, else whichever is
// present (the gzip file first), else the absent gzip file.
// True when one form of the row is in the folder and intact; the download skips such rows.
bool mnistRowIntact(const std::filesystem::path& folder, const MnistFile& row);
nlohmann::ordered_json mnistFolderStatus(const std::filesystem::path& dataDir, std::span<const MnistFile> catalogue);

// The decompressed content of the file with that key, from the intact one of its two
// forms (the gzip file first), proved by its digest first.
std::vector<std::uint8_t> readMnistFile(const std::filesystem::path& dataDir, const std::string& key,
                                        std::span<const MnistFile> catalogue);

// A path as text for the interface; bytes that are not UTF-8 become U+FFFD.
std::string displayPath(const std::filesystem::path& path);

}  // namespace quorvane::storage
