// Progress channels: the page creates one, passes it as a command argument, and the host
// sends it numbered JSON messages while the command runs, then an end marker.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

namespace quorvane::app {

// How a channel appears among a command's JSON arguments: {"__quorvaneChannel": <id>}.
inline constexpr const char* kChannelKey = "__quorvaneChannel";

// The id of a channel reference, or nothing when `value` is not exactly one.
std::optional<std::uint32_t> channelIdOf(const nlohmann::json& value);

// Carries one numbered message, or the end marker when `message` is null, to the page.
// Must be callable from any thread and must keep the order of its calls.
using ChannelSink = std::function<void(std::uint32_t channelId, std::uint64_t index, const nlohmann::json* message)>;

class ProgressChannel {
  public:
    ProgressChannel(std::uint32_t id, ChannelSink sink);

    std::uint32_t id() const { return id_; }

    // Numbers the message (0, 1, ...) and hands it on; safe from any thread. Messages
    // sent after end() are dropped.
    void send(const nlohmann::json& message);

    // Sends the end marker, carrying the number after the last message, once.
    void end();

  private:
    std::uint32_t id_;
    ChannelSink sink_;
    std::mutex mutex_;  // keeps numbering and hand-over in one order across threads
    std::uint64_t next_ = 0;
    bool ended_ = false;
};

}  // namespace quorvane::app
