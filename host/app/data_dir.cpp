#include "data_dir.h"

#include <fstream>
#include <system_error>

#include "app_config.h"

namespace quorvane::app {

bool prepareWritableFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // create_directories reports success for an existing folder, and fails (without an
    // error code on some libraries) when a file already holds that name.
    const bool created = !error && std::filesystem::is_directory(folder, error);

    bool written = false;
    const std::filesystem::path probe = folder / std::string(kWriteProbeName);
    if (created) {
        std::ofstream file(probe, std::ios::binary | std::ios::trunc);
        written = file.is_open();
    }
    // Removed whether or not the write worked, so a half-made probe never lingers.
    // A failure here changes nothing about the decision.
    if (created) {
        std::filesystem::remove(probe, error);
    }
    return created && written;
}

std::filesystem::path resolveDataDir(const DataDirPlatform& platform) {
    const std::optional<std::filesystem::path> executable = platform.executablePath();
    if (executable && executable->has_parent_path()) {
        const std::filesystem::path besideExecutable = executable->parent_path() / std::string(kDataFolderName);
        if (prepareWritableFolder(besideExecutable)) {
            return std::filesystem::absolute(besideExecutable);
        }
    }
    return platform.perUserDataDir();
}

}  // namespace quorvane::app
