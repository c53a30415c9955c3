/*
 * Recognises channel references in JSON, and numbers a channel's messages under a lock until one
 * end marker closes it.
 */
#include "progress_channel.h"

#include <limits>
#include <utility>

namespace quorvane::app {

std::optional<std::uint32_t> channelIdOf(const nlohmann::json& value) {
    if (!value.is_object() || value.size() != 1 || !value.contains(kChannelKey)) return std::nullopt;
    const nlohmann::json& id = value[kChannelKey];
    // A parsed -4 is a signed number and 9.0 a floating one, so both are refused here.
    if (!id.is_number_unsigned()) return std::nullopt;
    const auto number = id.get<std::uint64_t>();
    if (number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(number);
}

ProgressChannel::ProgressChannel(std::uint32_t id, ChannelSink sink) : id_(id), sink_(std::move(sink)) {}

void ProgressChannel::send(const nlohmann::json& message) {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    // Called with the lock held, so the sink must not call send() or end() on this channel.
    sink_(id_, next_++, &message);
}

void ProgressChannel::end() {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    ended_ = true;
    sink_(id_, next_, nullptr);
}

}  // namespace quorvane::app
