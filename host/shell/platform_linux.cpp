#include "app/platform.h"

#include <pthread.h>

#include <glib.h>

#include <system_error>

#include "app/app_config.h"

namespace quorvane::shell {
namespace {

std::optional<std::filesystem::path> executablePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
}

// XDG_DATA_HOME, else ~/.local/share, as GLib resolves it.
std::filesystem::path perUserDataDir() {
    const char* base = g_get_user_data_dir();
    if (!base || !*base) throw app::SetupError("dossier de données de l'utilisateur introuvable");
    return std::filesystem::path(base) / std::string(app::kApplicationId);
}

void* runTask(void* task) {
    (*static_cast<const std::function<void()>*>(task))();
    return nullptr;
}

}  // namespace

app::DataDirPlatform dataDirPlatform() { return {executablePath, perUserDataDir}; }

bool runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& task) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                         pthread_create(&thread, &attributes, runTask, const_cast<std::function<void()>*>(&task)) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) return false;
    return pthread_join(thread, nullptr) == 0;
}

}  // namespace quorvane::shell
