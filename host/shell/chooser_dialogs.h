// The system's own folder and file choosers, asked for from a worker thread.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/command_dispatcher.h"

namespace quorvane::shell {

using ParentWindow = std::function<GtkWindow*()>;
using MainLoopPoster = std::function<void(std::function<void()>)>;

// Shows the folder chooser on the main thread, through `postToMainLoop`, modal to the window
// `parent` gives there (null once it is gone), and waits for the learner's answer: the
// folder, or nullopt when cancelled. Must not be called on the main thread, which it waits for.
std::optional<std::filesystem::path> chooseFolderFromWorker(const std::string& title, const ParentWindow& parent,
                                                            const MainLoopPoster& postToMainLoop);

// The same for a file to open or a place to save to, as `choice` says. Saving over an existing
// file asks the learner first.
std::optional<std::filesystem::path> chooseFileFromWorker(const app::FileChoice& choice, const ParentWindow& parent,
                                                          const MainLoopPoster& postToMainLoop);

}  // namespace quorvane::shell
