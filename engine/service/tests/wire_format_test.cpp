/*
 * These tests pin the wire format and the rate estimate. `encodeWire` takes typed arrays out of a
 * message into a buffer list, leaving numbered placeholders in the JSON text, and `decodeWire`
 * puts them back, so a round trip has to keep each value and its element kind. Other cases feed
 * hand-written text and mismatched buffers to `decodeWire`, or wrong values to the readers, and
 * expect `std::runtime_error`. The last test feeds `RateEstimator` timed image counts and checks
 * which samples the rate rests on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "service/rate_estimator.h"
#include "service/typed_buffers.h"
#include "service/wire_format.h"

namespace quorvane {
namespace {

TEST(WireFormat, TypedArraysLeaveAndReturnAsBuffersOfTheirKind) {
    const float values[] = {1.5f, -0.25f, 3e-8f};
    json message = {
        {"type", "snapshot"},
        {"snapshot", {{"params", float32Array(values)}, {"layers", json::array({{{"z", float32Array(values)}}})}}},
        {"pixels", uint8Array(std::vector<std::uint8_t>{0, 7, 255})}};

    WireMessage wire = encodeWire(std::move(message));
    ASSERT_EQ(wire.buffers.size(), 3u);
    // Placeholder numbers are positions in `wire.buffers`: `params`, written first, gets 0, and
    // `pixels`, written last, is found at 2.
    EXPECT_EQ(json::parse(wire.text)["snapshot"]["params"], json({{"$typed", 0}, {"kind", "f32"}}));
    EXPECT_EQ(typedKindOf(wire.buffers[2]), TypedKind::Uint8);
    EXPECT_EQ(typedKindOf(wire.buffers[0]), TypedKind::Float32);

    json back = decodeWire(wire.text, std::move(wire.buffers));
    const auto params = readNumbers(back["snapshot"]["params"], "x");
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[1], -0.25);
    // 3e-8 has no exact binary form, so the widened double is narrowed to float before comparing;
    // 1.5 and -0.25 are exact and need no cast.
    EXPECT_EQ(static_cast<float>(params[2]), 3e-8f);
    EXPECT_EQ(readNumbers(back["snapshot"]["layers"][0]["z"], "x")[0], 1.5);
    EXPECT_EQ(takeBytes(back["pixels"], "x"), (std::vector<std::uint8_t>{0, 7, 255}));
}

TEST(WireFormat, NonFiniteNumbersTravelByNameAndBrokenTextStillEncodes) {
    // JSON has no NaN or infinity, and the library would write them as null. The `$number` objects
    // keep a diverged loss apart from a value that is absent.
    const double inf = std::numeric_limits<double>::infinity();
    json message = {{"running", {{"loss", std::numeric_limits<double>::quiet_NaN()}}},
                    {"epochs", json::array({{{"trainLoss", inf}, {"valLoss", -inf}, {"valAccuracy", nullptr}}})},
                    {"accuracy", 0.25},
                    {"name", std::string("caf\xC3")}};
    // The name ends in 0xC3, the first byte of a two-byte UTF-8 character whose second byte is
    // missing. A default `dump()` throws on it; here encoding must succeed, with the replacement
    // text left open.
    WireMessage wire = encodeWire(std::move(message));
    json back = json::parse(wire.text);
    EXPECT_EQ(back["running"]["loss"], json({{"$number", "NaN"}}));
    EXPECT_EQ(back["epochs"][0]["trainLoss"], json({{"$number", "Infinity"}}));
    EXPECT_EQ(back["epochs"][0]["valLoss"], json({{"$number", "-Infinity"}}));
    EXPECT_TRUE(back["epochs"][0]["valAccuracy"].is_null());  // a real null stays one
    EXPECT_EQ(back["accuracy"], 0.25);
    EXPECT_TRUE(back["name"].is_string());
}

TEST(WireFormat, RefusesPlaceholdersThatDoNotMatchTheirBuffers) {
    struct Case {
        const char* text;
        std::size_t bufferBytes;
    };
    const Case cases[] = {
        {R"({"a":{"$typed":1,"kind":"u8"}})", 4},                               // index past the list
        {R"({"a":{"$typed":0,"kind":"f32"}})", 6},                              // 6 bytes are not whole floats
        {R"({"a":{"$typed":0,"kind":"f16"}})", 4},                              // unknown kind
        {R"({"a":{"$typed":0,"kind":"u8"},"b":{"$typed":0,"kind":"u8"}})", 4},  // one buffer used twice
    };
    for (const auto& c : cases) {
        std::vector<json::binary_t> buffers;
        buffers.emplace_back(std::vector<std::uint8_t>(c.bufferBytes));
        EXPECT_THROW(decodeWire(c.text, std::move(buffers)), std::runtime_error) << c.text;
    }
    // The JSON library's parse error is not a `std::runtime_error`, so `decodeWire` has to turn it
    // into one for callers that catch a single type.
    EXPECT_THROW(decodeWire("{not json", {}), std::runtime_error);
}

TEST(TypedBuffers, ReadNumbersAcceptsPlainListsAndEveryKindButRejectsOtherValues) {
    std::vector<json::binary_t> buffers;
    const std::int16_t shorts[] = {-3, 400};
    buffers.emplace_back(std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(shorts),
                                                   reinterpret_cast<const std::uint8_t*>(shorts) + sizeof shorts));
    json message = decodeWire(R"({"a":{"$typed":0,"kind":"i16"}})", std::move(buffers));
    EXPECT_EQ(readNumbers(message["a"], "x"), (std::vector<double>{-3, 400}));
    EXPECT_EQ(readNumbers(json::array({0.5, 2}), "x"), (std::vector<double>{0.5, 2}));
    EXPECT_THROW(readNumbers(json::array({0.5, "2"}), "liste invalide"), std::runtime_error);
    EXPECT_THROW(readNumbers(json("abc"), "liste invalide"), std::runtime_error);

    json notBytes = json::array({1, 256});
    EXPECT_THROW(takeBytes(notBytes, "octets invalides"), std::runtime_error);
    // Being binary is not enough for `takeBytes`: a float array is refused because its kind is not
    // bytes.
    json floats = float32Array(std::vector<float>{1.0f});
    EXPECT_THROW(takeBytes(floats, "octets invalides"), std::runtime_error);
}

TEST(RateEstimator, MeasuresOverAboutTwoSecondsAndKeepsTwoSamplesForSlowPaces) {
    RateEstimator rate;
    EXPECT_EQ(rate.imagesPerSecond(), 0);
    rate.addSample(1000, 10);
    EXPECT_EQ(rate.imagesPerSecond(), 0);
    // With a zero time span there is nothing to divide by, so the rate stays 0. The earlier sample
    // still counts as the start: the next check uses 10 images, where 20 would give 80 per second.
    rate.addSample(1000, 20);  // no time has passed
    EXPECT_EQ(rate.imagesPerSecond(), 0);
    rate.addSample(1500, 60);
    EXPECT_DOUBLE_EQ(rate.imagesPerSecond(), 100);  // (60 - 10) / 0.5 s
    rate.addSample(3100, 220);                      // the two samples at 1000 ms are now more than 2 s old
    EXPECT_DOUBLE_EQ(rate.imagesPerSecond(), 100);  // (220 - 60) / 1.6 s

    // Uneven counts, so that which samples are kept shows in the rate: a sample exactly 2000 ms
    // older than the newest stays, one 2001 ms older goes (two are always kept).
    RateEstimator window;
    window.addSample(0, 0);
    window.addSample(500, 100);
    window.addSample(1000, 110);
    // The sample at 0 is 2500 ms old and drops out; keeping it would give 150 / 2.5 = 60.
    window.addSample(2500, 150);
    EXPECT_DOUBLE_EQ(window.imagesPerSecond(), 25);  // (150 - 100) / 2 s
    window.addSample(2501, 161);
    EXPECT_DOUBLE_EQ(window.imagesPerSecond(), (161 - 110) / 1.501);

    RateEstimator slow;  // one image every 4 s
    slow.addSample(0, 0);
    slow.addSample(4000, 1);
    // The sample at 4000 is already outside two seconds. Were it dropped, one sample would remain
    // and the rate would fall to 0.
    slow.addSample(8000, 2);
    EXPECT_DOUBLE_EQ(slow.imagesPerSecond(), 0.25);
}

}  // namespace
}  // namespace quorvane
