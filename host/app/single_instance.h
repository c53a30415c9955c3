// One copy of the application per data folder. Two copies writing the same files would
// replace each other's saves, so the first copy started on a folder holds it until it ends,
// and a later copy on the same folder asks it to bring its window forward, then ends.
// Copies on different folders never meet. Each platform implements the claim (platform.h).
#pragma once

#include <functional>
#include <memory>

namespace quorvane::app {

// Held by the copy that owns the data folder, for as long as it runs.
class InstanceClaim {
  public:
    virtual ~InstanceClaim() = default;
    // What the event loop watches for a later copy's request (a socket on POSIX systems).
    virtual int requestHandle() const = 0;
    // Takes one waiting request, if any: when a later copy of the same user asks for the
    // window, calls `bringWindowForward` and, if it did, tells that copy it may end. Unanswered
    // (the window already closing), the later copy waits for this one to end and takes over.
    // True when a request was answered.
    virtual bool answerRequest(const std::function<bool()>& bringWindowForward) = 0;
};

enum class ClaimOutcome {
    // This copy owns the folder; the claim is set.
    Claimed,
    // Another copy owns it and has brought its window forward: this one ends.
    OtherCopyAnswered,
    // Another copy owns it but did not answer in time (stuck, or still ending).
    OtherCopySilent,
};

struct DataDirClaim {
    ClaimOutcome outcome = ClaimOutcome::Claimed;
    std::unique_ptr<InstanceClaim> claim;  // only with Claimed
};

}  // namespace quorvane::app
