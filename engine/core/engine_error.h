#pragma once
// The one exception type of the engine. Its text is the French message shown to the
// learner unchanged, so callers catch it and forward what() as is.

#include <stdexcept>
#include <string>

namespace quorvane {

class EngineError : public std::runtime_error {
  public:
    explicit EngineError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quorvane
