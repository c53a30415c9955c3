// The four MNIST commands over the built-in catalogue and mirrors.

#include "commands.h"
#include "mnist_download.h"
#include "mnist_files.h"
#include "mnist_import.h"

namespace quorvane::storage {

// Uses the same table as the other three commands, so all four agree on keys and file names.
nlohmann::json mnistStatus(const std::filesystem::path& dataDir) {
    return mnistFolderStatus(dataDir, mnistCatalogue());
}

// The wrapper converts each ordered event to plain nlohmann::json, which sorts its fields by name.
// Capturing onEvent by reference works because the download finishes before this returns. An
// exception thrown by onEvent is swallowed and does not stop the download.
nlohmann::json mnistDownload(const std::filesystem::path& dataDir,
                             const std::function<void(const nlohmann::json&)>& onEvent) {
    return downloadMnistFiles(dataDir, mnistCatalogue(), builtInDownloadSettings(),
                              [&onEvent](const nlohmann::ordered_json& event) { onEvent(event); });
}

std::vector<std::uint8_t> mnistRead(const std::filesystem::path& dataDir, const std::string& key) {
    return readMnistFile(dataDir, key, mnistCatalogue());
}

nlohmann::json mnistImport(const std::filesystem::path& dataDir, const std::filesystem::path& source) {
    return importMnistFiles(dataDir, source, mnistCatalogue());
}

}  // namespace quorvane::storage
