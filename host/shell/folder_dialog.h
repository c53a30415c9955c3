// The system's own folder chooser, asked for from a worker thread.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace quorvane::shell {

// Shows the folder chooser on the main thread, through `postToMainLoop`, modal to the window
// `parent` gives there (null once it is gone), and waits for the learner's answer: the
// folder, or nullopt when cancelled. Must not be called on the main thread, which it waits for.
std::optional<std::filesystem::path> chooseFolderFromWorker(
    const std::string& title, const std::function<GtkWindow*()>& parent,
    const std::function<void(std::function<void()>)>& postToMainLoop);

}  // namespace quorvane::shell
