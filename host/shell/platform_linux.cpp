/*
 * Supplies what the application asks of Linux: the paths of the executable and of the user's data,
 * a task run on a thread with a chosen stack size, the claim on a data folder, and the watch for
 * requests reaching that claim. The watch attaches the claim's request handle to GLib's default
 * main loop, so requests are answered only while that loop runs.
 */
#include "app/platform.h"

#include <pthread.h>

#include <glib-unix.h>
#include <glib.h>

#include <chrono>
#include <system_error>

#include "app/app_config.h"
#include "shell/single_instance_posix.h"

namespace quorvane::shell {
namespace {

std::optional<std::filesystem::path> executablePath() {
    std::error_code error;
    // The kernel keeps this link to the running binary, so neither argv[0] nor the working
    // directory matters. The error_code form turns a failed read into nullopt rather than an
    // exception.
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

// A later copy waits this long for the holder's answer: the holder may still be starting.
constexpr auto kClaimPatience = std::chrono::seconds(15);

class GlibRequestWatch final : public RequestWatch {
  public:
    GlibRequestWatch(app::InstanceClaim& claim, std::function<bool()> onPresent)
        : claim_(claim), onPresent_(std::move(onPresent)) {
        // With a negative handle there is nothing to watch: source_ stays 0, which GLib never uses
        // as a source id, and the destructor has nothing to remove.
        if (claim_.requestHandle() >= 0) source_ = g_unix_fd_add(claim_.requestHandle(), G_IO_IN, onReadable, this);
    }
    ~GlibRequestWatch() override {
        // The source holds a bare pointer to this object, so it must go first. The claim is held
        // by reference and has to outlive the watch.
        if (source_ != 0) g_source_remove(source_);
    }

  private:
    static gboolean onReadable(gint, GIOCondition, gpointer data) {
        auto* self = static_cast<GlibRequestWatch*>(data);
        self->claim_.answerRequest(self->onPresent_);
        // Keeps the source installed, so later requests are answered too.
        return G_SOURCE_CONTINUE;
    }

    app::InstanceClaim& claim_;
    std::function<bool()> onPresent_;
    guint source_ = 0;
};

}  // namespace

app::DataDirPlatform dataDirPlatform() { return {executablePath, perUserDataDir}; }

bool runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& task) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_t thread;
    // The thread gets the address of the caller's task, not a copy; that holds because the join
    // below comes before the return. The const_cast only suits pthread_create's void* parameter,
    // and runTask puts the const back.
    const bool started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                         pthread_create(&thread, &attributes, runTask, const_cast<std::function<void()>*>(&task)) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) return false;
    return pthread_join(thread, nullptr) == 0;
}

app::DataDirClaim claimDataDir(const std::filesystem::path& dataDir) {
    return claimDataDirPosix(dataDir, kClaimPatience);
}

std::unique_ptr<RequestWatch> watchRequests(app::InstanceClaim& claim, std::function<bool()> onPresent) {
    return std::make_unique<GlibRequestWatch>(claim, std::move(onPresent));
}

}  // namespace quorvane::shell
