#include "mnist_files.h"

#include <sys/stat.h>

#include "file_io.h"
#include "gzip.h"
#include "sha256.h"
#include "storage_error.h"
#include "utf8.h"

namespace quorvane::storage {

std::filesystem::path mnistFolder(const std::filesystem::path& dataDir) { return dataDir / "mnist"; }

std::string displayPath(const std::filesystem::path& path) { return replaceInvalidUtf8(path.native()); }

namespace {

nlohmann::json fileStatus(const std::filesystem::path& folder, const MnistFile& row) {
    const std::filesystem::path path = folder / row.file;
    struct stat info {};
    const bool present = ::stat(path.c_str(), &info) == 0;
    const std::optional<std::string> digest = present ? fileSha256(path) : std::nullopt;

    nlohmann::json record;
    record["key"] = row.key;
    record["file"] = row.file;
    record["present"] = present;
    record["size"] = present ? static_cast<std::uint64_t>(info.st_size) : 0;
    record["expectedSize"] = row.size;
    record["expectedSha256"] = row.sha256;
    record["sha256"] = digest ? nlohmann::json(*digest) : nlohmann::json(nullptr);
    record["verified"] = digest.has_value() && *digest == row.sha256;
    return record;
}

}  // namespace

nlohmann::json mnistFolderStatus(const std::filesystem::path& dataDir, std::span<const MnistFile> catalogue) {
    const std::filesystem::path folder = mnistFolder(dataDir);
    nlohmann::json files = nlohmann::json::array();
    bool ready = true;
    for (const MnistFile& row : catalogue) {
        nlohmann::json record = fileStatus(folder, row);
        ready = ready && record["verified"].get<bool>();
        files.push_back(std::move(record));
    }

    nlohmann::json status;
    status["directory"] = displayPath(folder);
    status["ready"] = ready;
    status["files"] = std::move(files);
    return status;
}

std::vector<std::uint8_t> readMnistFile(const std::filesystem::path& dataDir, const std::string& key,
                                        std::span<const MnistFile> catalogue) {
    const MnistFile* row = findMnistFile(catalogue, key);
    if (row == nullptr) throw StorageError("fichier MNIST inconnu");

    std::vector<std::uint8_t> compressed;
    try {
        compressed = readWholeFile(mnistFolder(dataDir) / row->file);
    } catch (const std::system_error& error) {
        throw StorageError(row->file + " illisible : " + systemErrorText(error));
    }

    // Re-checked here, not trusted from an earlier status: the file may have
    // changed since, and zlib should only ever see the catalogue's exact bytes.
    const std::string digest = sha256Hex(compressed);
    if (digest != row->sha256) {
        throw StorageError(row->file + " : empreinte inattendue (" + digest + "), le fichier est corrompu ou modifié");
    }

    try {
        return gunzip(compressed);
    } catch (const std::runtime_error& error) {
        throw StorageError(row->file + " : décompression impossible : " + error.what());
    }
}

}  // namespace quorvane::storage
