/*
 * Checks the numbering and closing of a ProgressChannel, and how a channel reference is recognised
 * in JSON. The channel passes each message to a sink together with its id and a running index, and
 * end() sends a last call whose message pointer is null. The first test records these calls while
 * several threads send at once.
 */
#include "progress_channel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using nlohmann::json;
using quorvane::app::channelIdOf;
using quorvane::app::ProgressChannel;

namespace {

struct Delivery {
    std::uint32_t channel;
    std::uint64_t index;
    std::optional<json> message;  // nothing for the end marker
};

}  // namespace

TEST(ProgressChannel, MessagesAreNumberedInTheOrderHandedOnAndEndWithTheNextNumberOnce) {
    std::vector<Delivery> deliveries;
    ProgressChannel channel(7, [&](std::uint32_t id, std::uint64_t index, const json* message) {
        // The message is copied because the sink only receives a pointer. There is no lock around
        // push_back: the test relies on the channel calling its sink one call at a time.
        deliveries.push_back({id, index, message ? std::optional<json>(*message) : std::nullopt});
    });

    // Four threads at once: the numbers must still follow the order of delivery.
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value, since the loop changes it while the thread is running.
        senders.emplace_back([&channel, t] {
            for (int i = 0; i < 250; ++i) channel.send(json{{"thread", t}, {"i", i}});
        });
    }
    for (auto& sender : senders) sender.join();
    channel.end();
    channel.end();
    channel.send(json("too late"));

    // 4 × 250 messages plus one end marker. The second end() and the late send() must add nothing.
    ASSERT_EQ(deliveries.size(), 1001u);
    for (std::size_t i = 0; i < deliveries.size(); ++i) {
        EXPECT_EQ(deliveries[i].channel, 7u);
        // The position in the vector is the order of delivery, so a number taken before another
        // thread's message but delivered after it would show here.
        EXPECT_EQ(deliveries[i].index, i);
    }
    EXPECT_FALSE(deliveries.back().message.has_value());
    EXPECT_TRUE(deliveries[999].message.has_value());
}

TEST(ProgressChannel, OnlyAnObjectHoldingJustAChannelNumberIsAChannel) {
    EXPECT_EQ(channelIdOf(json::parse(R"({"__quorvaneChannel": 3})")), 3u);
    // 4294967296 is 2^32, one past the largest 32-bit channel number. The object with an extra key
    // is refused too, so ordinary data that merely contains the key is not taken for a channel.
    for (const char* text : {R"({"__quorvaneChannel": -1})", R"({"__quorvaneChannel": 1.5})",
                             R"({"__quorvaneChannel": "3"})", R"({"__quorvaneChannel": 4294967296})",
                             R"({"__quorvaneChannel": 3, "extra": 1})", R"({"id": 3})", "3", "null", "[3]"}) {
        EXPECT_EQ(channelIdOf(json::parse(text)), std::nullopt) << text;
    }
}
