// Messages a careless or hostile page may send: each is refused with a French text before it
// can exhaust the memory, wrap an integer, stall the timer or crash the engine, and a request
// always gets its answer.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "service/wire_format.h"
#include "tests/engine_harness.h"

namespace quorvane {
namespace {

// Sends an engine messages that are too large, too deep, out of range or cut short, and compares
// what it posts with the exact French text of the refusal. `error` builds the expected answer for
// a message that carries a requestId; the others are expected as the same object without that
// field. The setup cases start from the valid small setup and change one or two fields, after
// start() has put a working training in place. Each table case gets a fresh engine, so one refusal
// cannot hide another.
json error(int id, const std::string& text) { return {{"type", "error"}, {"requestId", id}, {"message", text}}; }

// Changes the two settings the memory estimate grows with: the layer widths give the number of
// weights, the epochs the number of copies kept of them.
json setupWith(std::vector<int> hidden, std::int64_t epochs) {
    json setup = smallSetup();
    setup["architecture"]["hidden"] = hidden;
    setup["config"]["epochs"] = epochs;
    return setup;
}

const std::string kTooLarge = "Réseau trop grand pour la mémoire du moteur : environ ";
const std::string kTooLargeEnd = " Mo nécessaires (poids, gradients et une copie par epoch), 1024 Mo au plus";

TEST(EngineLimits, TrainingsTooLargeForTheMemoryAreRefusedBeforeAnythingIsBuilt) {
    struct Case {
        std::vector<int> hidden;
        std::int64_t epochs;
        std::string answer;  // the error text, or "snapshot"
    };
    // The six layers of 512 are refused for 100 epochs and accepted for 10, so the copies decide
    // there. The third case passes the integer check, since 9007199254740992 is exactly 2^53. Its
    // 784*8 + 8 + 8*10 + 10 = 6370 parameters at 8 bytes make 50960 bytes a copy, which over 2^53
    // copies comes to the 437743066808321 Mo expected, in units of 2^20 bytes.
    const std::vector<Case> cases{
        {{65536, 3000}, 10, kTooLarge + "28002" + kTooLargeEnd},
        {{512, 512, 512, 512, 512, 512}, 100, kTooLarge + "1369" + kTooLargeEnd},
        {{8}, 9007199254740992, kTooLarge + "437743066808321" + kTooLargeEnd},
        {{512, 512, 512, 512, 512, 512}, 10, "snapshot"},
        {{64, 32}, 10, "snapshot"},
    };
    for (const Case& c : cases) {
        EngineHarness engine;
        engine.start();
        engine.send({{"type", "setup"}, {"requestId", 7}, {"setup", setupWith(c.hidden, c.epochs)}});
        // start() emptied the list, so the answer stands alone: a refused setup posts no snapshot
        // beside its error.
        ASSERT_EQ(engine.posted.size(), 1u) << c.answer;
        if (c.answer == "snapshot") {
            EXPECT_EQ(engine.posted[0]["type"], "snapshot");
            continue;
        }
        EXPECT_EQ(engine.posted[0], error(7, c.answer));
        // The training in place goes on untouched.
        engine.send({{"type", "step"}, {"kind", "sample"}});
        EXPECT_EQ(engine.lastSnapshot()["sizes"], json({784, 8, 10}));
    }
}

TEST(EngineLimits, IntegersBeyondTwoToTheFiftyThirdAreRefusedNotWrapped) {
    // Fits an unsigned 64-bit integer but not a signed one, whose maximum is about 9.22 * 10^18; a
    // plain conversion would give -8446744073709551616.
    const std::uint64_t tenToThe19 = 10000000000000000000u;  // how JSON.stringify writes 1e19
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* what;
        json message;
        std::string text;
    };
    // Indexing with a JSON pointer creates a member that is absent, which stopAfterBatches and
    // subset/limit need because smallSetup has neither.
    auto setupSetting = [](const json::json_pointer& field, json value) {
        json setup = smallSetup();
        setup[field] = std::move(value);
        return json{{"type", "setup"}, {"requestId", 1}, {"setup", setup}};
    };
    // 10^16 fits a signed 64-bit integer, so that case depends on the 2^53 limit itself and not on
    // a failed conversion. The checkpoint text repeats the number with its twenty digits, which a
    // wrapped value could not do.
    const std::vector<Case> cases{
        {"validationSize", setupSetting(json::json_pointer("/validationSize"), tenToThe19),
         "Réglage d’entraînement invalide"},
        {"stopAfterBatches", setupSetting(json::json_pointer("/stopAfterBatches"), tenToThe19),
         "Réglage d’entraînement invalide"},
        {"epochs 1e16", setupSetting(json::json_pointer("/config/epochs"), 10000000000000000u),
         "Configuration d’entraînement invalide"},
        {"batchSize", setupSetting(json::json_pointer("/config/batchSize"), tenToThe19),
         "Configuration d’entraînement invalide"},
        {"logEvery", setupSetting(json::json_pointer("/config/logEvery"), lowest),
         "Configuration d’entraînement invalide"},
        {"limit", setupSetting(json::json_pointer("/subset/limit"), tenToThe19), "Sous-ensemble invalide"},
        {"focus",
         {{"type", "focus"}, {"requestId", 1}, {"focus", {{"layer", tenToThe19}, {"neuron", 0}, {"input", -1}}}},
         "Focus invalide"},
        {"misclassified", {{"type", "misclassified"}, {"requestId", 1}, {"limit", tenToThe19}}, "Limite invalide"},
        {"checkpoint",
         {{"type", "checkpoint"}, {"requestId", 1}, {"epoch", tenToThe19}},
         "Pas de copie des poids pour l’epoch 10000000000000000000"},
    };
    for (const Case& c : cases) {
        EngineHarness engine;
        engine.start();
        engine.send(c.message);
        EXPECT_EQ(engine.posted, std::vector<json>{error(1, c.text)}) << c.what;
    }
}

TEST(EngineLimits, PacedDelaysLongerThanATimerHoldsAreArmedWholeAndEndlessOnesRefused) {
    EngineHarness engine;
    engine.start();
    // 1000 / 1e-7 gives a delay of 10^10 ms, beyond the 2^31 - 1 ms a browser timer accepts.
    engine.send({{"type", "run"}, {"mode", "paced"}, {"imagesPerSecond", 1e-7}});
    engine.environment.fireTimer(engine.service);
    // One image, then a wait of 10^10 ms: chaining it is the timer's job (engine-glue.js).
    EXPECT_EQ(engine.lastSnapshot()["samplesSeen"], 1);
    EXPECT_EQ(engine.environment.armedDelays.back(), 1e10);

    engine.posted.clear();
    // This pace is above zero, so a sign test would let it through, but 1000 / 1e-320 overflows a
    // double to infinity.
    engine.send({{"type", "run"}, {"mode", "paced"}, {"imagesPerSecond", 1e-320}});
    EXPECT_EQ(engine.posted, (std::vector<json>{{{"type", "error"}, {"message", "Cadence invalide"}}}));
    EXPECT_EQ(engine.environment.armedDelays.back(), 1e10);  // the pace in place stays
}

TEST(EngineLimits, MessagesTooDeepOrCutByANulByteAreUnreadableButStillAnswered) {
    EngineHarness engine;
    // 65 levels: the message object and 64 lists.
    const std::string deep =
        R"({"type":"checkpoint","requestId":3,"x":)" + std::string(64, '[') + std::string(64, ']') + "}";
    // The text is rejected for its depth, yet the answer carries requestId 3, so the page can
    // close the request that is waiting.
    engine.service.receive(deep, {});
    // The length is passed because a string built from the bare literal would stop at the NUL and
    // leave a valid pause message: 16 characters, the NUL and 7 letters make 24.
    engine.service.receive(std::string(R"({"type":"pause"})"
                                       "\0garbage",
                                       24),
                           {});
    // The id is found although the text names typed array 0 and no buffer comes with it; the next
    // text is not JSON, so its error has no id.
    engine.service.refuse(R"({"type":"load","requestId":9,"bytes":{"$typed":0,"kind":"u8"}})", "Mémoire insuffisante");
    engine.service.refuse("{pas du json", "Mémoire insuffisante");
    EXPECT_EQ(engine.posted, (std::vector<json>{
                                 error(3, "Message illisible"),
                                 {{"type", "error"}, {"message", "Message illisible"}},
                                 error(9, "Mémoire insuffisante"),
                                 {{"type", "error"}, {"message", "Mémoire insuffisante"}},
                             }));
}

TEST(EngineLimits, TypedArraysAreMovedIntoTheMessageNotCopied) {
    std::vector<json::binary_t> buffers;
    buffers.emplace_back(std::vector<std::uint8_t>(1000, 7));
    // Taken before the buffers are moved away. Moving a vector hands over its heap block, so an
    // equal address further on shows that the bytes were not copied.
    const std::uint8_t* received = buffers[0].data();
    json message = decodeWire(R"({"type":"load","bytes":{"$typed":0,"kind":"u8"}})", std::move(buffers));
    EXPECT_EQ(message["bytes"].get_binary().data(), received);
    EXPECT_EQ(takeBytes(message["bytes"], "x").data(), received);
}

}  // namespace
}  // namespace quorvane
