// What start-up needs from the operating system. Declared here so that start-up stays
// platform-neutral; each platform's shell (host/shell/ for Linux) implements it.
#pragma once

#include <cstddef>
#include <functional>

#include "data_dir.h"

namespace quorvane::shell {

// The executable's path and the per-user data directory for the application identifier.
app::DataDirPlatform dataDirPlatform();

// Runs `task` on a new thread with a stack of `stackBytes` and waits for it. Returns
// false when the thread could not be started.
bool runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& task);

}  // namespace quorvane::shell
