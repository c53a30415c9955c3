// What start-up needs from the operating system. Declared here so that start-up stays
// platform-neutral; each platform's shell (host/shell/ for Linux) implements it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

#include "data_dir.h"
#include "single_instance.h"

namespace quorvane::shell {

// The executable's path and the per-user data directory for the application identifier.
app::DataDirPlatform dataDirPlatform();

// Runs `task` on a new thread with a stack of `stackBytes` and waits for it. Returns
// false when the thread could not be started.
bool runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& task);

// Claims the data folder for this copy, or reaches the copy that holds it (single_instance.h).
app::DataDirClaim claimDataDir(const std::filesystem::path& dataDir);

// While it lives, the event loop answers the claim's requests, calling `onPresent` for each
// one that asks for the window (see InstanceClaim::answerRequest).
class RequestWatch {
  public:
    virtual ~RequestWatch() = default;
};
std::unique_ptr<RequestWatch> watchRequests(app::InstanceClaim& claim, std::function<bool()> onPresent);

}  // namespace quorvane::shell
