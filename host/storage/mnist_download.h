#pragma once
// Fetching the MNIST files from the mirrors into the "mnist" folder.
//
// Each file is streamed to "<file>.part" while its SHA-256 is computed, and takes
// its final name only once the digest matches the catalogue; whatever a mirror
// serves is accepted on that proof alone. Progress goes to onEvent as
// {kind, key, ...} records: "skipped", "start", "progress", "verified",
// "mirrorFailed". The catalogue and mirrors are parameters so tests can serve
// small files from 127.0.0.1; the command always uses the built-in ones.

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mnist_catalogue.h"

namespace quorvane::storage {

struct DownloadSettings {
    // Base addresses ending with "/", tried in order for every file to fetch.
    std::vector<std::string> mirrors;
    // Certificate authorities to trust instead of the system's (tests only).
    std::string caFile;
    // A connection that cannot be opened within this time fails the attempt.
    long connectTimeoutSeconds = 30;
    // A transfer that receives nothing for this long fails the attempt, so a
    // stalled mirror cannot hold the download forever.
    long stallTimeoutSeconds = 60;
};

// The settings the application uses: the two mirrors fixed at build time.
DownloadSettings builtInDownloadSettings();

using DownloadEventSink = std::function<void(const nlohmann::ordered_json&)>;

// Returns the folder's status record after the last file; throws StorageError.
nlohmann::ordered_json downloadMnistFiles(const std::filesystem::path& dataDir, std::span<const MnistFile> catalogue,
                                          const DownloadSettings& settings, const DownloadEventSink& onEvent);

}  // namespace quorvane::storage
