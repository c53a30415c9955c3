#pragma once

#include <stdexcept>
#include <string>

namespace quorvane::storage {

// A storage command's failure; what() is the French text shown to the learner
// (or the system's own message for a failed file operation), in UTF-8.
class StorageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace quorvane::storage
