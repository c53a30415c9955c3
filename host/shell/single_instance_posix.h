// The POSIX claim on a data folder: a local socket in the abstract namespace named after the
// folder. Binding a name is exclusive and the system frees it whenever its holder ends (a crash
// included), so the socket is the lock too, and nothing is written in the data folder, which
// may not even exist yet. A later copy asks the holder for its window through it. GUI-free,
// so the host's unit tests run it.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "app/single_instance.h"

namespace quorvane::shell {

// The abstract socket's name for a folder (without the leading NUL byte).
std::string requestSocketName(const std::filesystem::path& dataDir);

// Claims `dataDir`, or reaches the copy that holds it. A holder that is ending closes its
// socket, so until `patience` has passed an unreachable holder is waited for and the claim
// tried again. Any process may bind an abstract name: one held by another user, or a socket
// that cannot be made at all, leaves this copy running unguarded (Claimed, the claim empty)
// rather than kept from starting.
app::DataDirClaim claimDataDirPosix(const std::filesystem::path& dataDir, std::chrono::milliseconds patience);

}  // namespace quorvane::shell
