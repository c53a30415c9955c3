#pragma once
// Why one attempt on one mirror failed, told in the learner's words: a few causes,
// each with its French message, and the client's or the system's own text kept as
// detail for whoever needs it. The cause's name travels in the "mirrorFailed" event,
// so the interface can tell a machine without connection from a faulty mirror.

#include <string>

namespace quorvane::storage {

enum class FailureCause {
    Offline,      // no connection, or the server's name cannot be resolved
    Refused,      // the server refused the connection
    TimedOut,     // no answer in time
    Certificate,  // the server's certificate was refused
    HttpStatus,   // the server answered with a failure status
    Stalled,      // the server answered, then sent nothing more
    Interrupted,  // the connection broke during the transfer
    Disk,         // the partial file could not be written or renamed
    TooLarge,     // more than twice the expected size arrived
    WrongDigest,  // the content is not the catalogue's
    Other,
};

struct AttemptFailure {
    FailureCause cause;
    std::string message;  // French
    std::string detail;   // technical text, may be empty
};

// "offline", "refused", "timeout", "certificate", "http", "stalled", "interrupted",
// "disk", "size", "digest", "other".
const char* causeName(FailureCause cause);

// What the HTTP client reported when a transfer failed.
struct TransferFacts {
    int clientCode;    // the client's result code (libcurl's CURLcode)
    long httpStatus;   // the last response's status; 0 when none arrived
    long systemError;  // errno of the failed connection; 0 when unknown
    std::string clientText;
};

AttemptFailure transferFailure(const TransferFacts& facts);
// From the errno of a failed create, write, close or rename of the partial file.
AttemptFailure diskFailure(int errorNumber);

}  // namespace quorvane::storage
