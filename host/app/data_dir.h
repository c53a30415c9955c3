// Choosing the data directory at start-up: beside the executable when that folder can be
// written, otherwise the per-user data directory. The platform supplies the two paths.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorvane::app {

// What start-up needs from the operating system; each back end fills it in.
struct DataDirPlatform {
    // The running executable's absolute path, or nothing when the system cannot tell.
    std::function<std::optional<std::filesystem::path>()> executablePath;
    // The per-user data directory for the application identifier. Throws SetupError
    // with the system's text when it cannot be determined.
    std::function<std::filesystem::path()> perUserDataDir;
};

// A failure of the start-up hook; what() is the text shown after the fatal prefix.
class SetupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Resolves the data directory. Creates "Quorvane-donnees" beside the executable and
// proves it writable with a short-lived ".ecriture" file, which is always removed again.
// The per-user directory is returned as is: the commands create it when they first write.
std::filesystem::path resolveDataDir(const DataDirPlatform& platform);

// True when `folder` (or its missing parents) could be created and a file written in it.
bool prepareWritableFolder(const std::filesystem::path& folder);

}  // namespace quorvane::app
