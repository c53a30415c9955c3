// The storage commands the host's command bridge calls, as plain functions over the
// data directory. Each one either returns its result or throws StorageError, whose what()
// is the French text the interface shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage_error.h"

namespace quorvane::storage {

nlohmann::json mnistStatus(const std::filesystem::path& dataDir);
// onEvent may be called from the worker thread that runs the download.
nlohmann::json mnistDownload(const std::filesystem::path& dataDir,
                             const std::function<void(const nlohmann::json&)>& onEvent);
std::vector<std::uint8_t> mnistRead(const std::filesystem::path& dataDir, const std::string& key);
// Copies the MNIST files found in `source` (a folder the learner chose) into the data
// directory; see mnist_import.h for the report.
nlohmann::json mnistImport(const std::filesystem::path& dataDir, const std::filesystem::path& source);
std::string modelSave(const std::filesystem::path& dataDir, std::span<const std::uint8_t> body);
nlohmann::json modelList(const std::filesystem::path& dataDir);
std::vector<std::uint8_t> modelLoad(const std::filesystem::path& dataDir, const std::string& id);
void modelDelete(const std::filesystem::path& dataDir, const std::string& id);
// Stores a model file the learner chose under a new id (model_transfer.h) and returns the id.
std::string modelImport(const std::filesystem::path& dataDir, const std::filesystem::path& source);
std::string userDigitsLoad(const std::filesystem::path& dataDir);
void userDigitsSave(const std::filesystem::path& dataDir, const std::string& json);

}  // namespace quorvane::storage
