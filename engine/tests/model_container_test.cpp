/*
 * Checks model files from both sides: what ModelContainer writes and what it accepts or refuses. A
 * file is a four-byte header length, JSON text padded with spaces to a multiple of four, then the
 * network's parameters as floats followed by one copy per checkpoint. Some tests write a network
 * and read it back; others build bytes by hand with craft and headerText and compare the
 * EngineError text through readFailure. The last two tests cover the JSON number format and the
 * record texts that go with these files.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/compact_json.h"
#include "core/engine_error.h"
#include "core/model_container.h"
#include "core/records_json.h"
#include "core/seeded_random.h"
#include "tests/model_file_checks.h"

using namespace quorvane;
using Json = nlohmann::ordered_json;

namespace {

// Has 784·64+64 = 50240, 64·32+32 = 2080 and 32·10+10 = 330 parameters, 52650 in all, or 210600
// bytes as floats. Tests below rely on these totals.
Network standardNetwork(double seed = 42) {
    Architecture arch;
    arch.hidden = {64, 32};
    SeededRandom rng(seed);
    return Network::random(arch, rng);
}

ModelHeaderFields fieldsFor(const Network& network, std::string name = "essai") {
    ModelHeaderFields fields;
    fields.name = std::move(name);
    fields.createdAt = isoTimestampUtc(1700000000123);
    fields.architecture = network.arch();
    fields.training = nullptr;
    Evaluation evaluation;
    evaluation.loss = 0.25;
    evaluation.accuracy = 0.5;
    fields.test = evaluationJson(evaluation, 10000);
    return fields;
}

// Counts the padded header area, not just the JSON text, so 4 + headerLength(bytes) is where the
// payload starts.
std::uint32_t headerLength(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t length;
    std::memcpy(&length, bytes.data(), 4);
    return length;
}

// A file with the given header text (padded) and payload floats.
std::vector<std::uint8_t> craft(const std::string& header, std::size_t floats) {
    std::string area = header + std::string(ModelContainer::headerPadding(header.size()), ' ');
    std::vector<std::uint8_t> bytes(4 + area.size() + 4 * floats, 0);
    const std::uint32_t length = std::uint32_t(area.size());
    std::memcpy(bytes.data(), &length, 4);
    std::memcpy(bytes.data() + 4, area.data(), area.size());
    return bytes;
}

// The two counts are taken as given and not derived from the architecture, so a test can make them
// disagree. Text passed as extra goes right before the closing brace and must start with its own
// comma.
std::string headerText(const std::string& architecture, std::int64_t parameterCount, std::int64_t payloadBytes,
                       const std::string& extra = "") {
    return R"({"format":"quorvane-model","version":1,"architecture":)" + architecture + R"(,"parameterCount":)" +
           std::to_string(parameterCount) + R"(,"payloadBytes":)" + std::to_string(payloadBytes) + extra + "}";
}

// With no hidden layer the parameters are 784·10 weights and 10 biases, 7850 in all, which keeps
// crafted files small.
const std::string kTinyArchitecture = R"({"inputSize":784,"hidden":[],"outputSize":10,"activation":"relu"})";

// Catches EngineError alone: another exception type escapes and fails the calling test, so the
// reader must wrap what the JSON library throws.
std::string readFailure(const std::vector<std::uint8_t>& bytes) {
    try {
        ModelContainer::read(bytes);
    } catch (const EngineError& error) {
        return error.what();
    }
    return "(accepted)";
}

}  // namespace

TEST(ModelContainer, PaddingPutsThePayloadOnAMultipleOfFour) {
    Network network = standardNetwork();
    auto jsonLength = [](const std::vector<std::uint8_t>& bytes) {
        const std::string area(bytes.begin() + 4, bytes.begin() + 4 + headerLength(bytes));
        return area.find_last_not_of(' ') + 1;
    };
    // Length of the header with an empty name. The cases reach an exact length by adding name
    // characters, so it has to stay at or below 1021, or the unsigned subtraction in the loop
    // would wrap.
    const std::size_t emptyNameJson = jsonLength(ModelContainer::write(fieldsFor(network, ""), network, {}));
    struct Case {
        std::size_t json;
        std::uint32_t area;
        std::size_t spaces;
    };
    for (Case c :
         {Case{1021, 1024, 3}, Case{1022, 1024, 2}, Case{1023, 1024, 1}, Case{1024, 1024, 0}, Case{1025, 1028, 3}}) {
        EXPECT_EQ(ModelContainer::headerPadding(c.json), c.spaces);
        // An ASCII name adds exactly its length to the JSON text.
        std::string name(c.json - emptyNameJson, 'n');
        std::vector<std::uint8_t> bytes = ModelContainer::write(fieldsFor(network, name), network, {});
        ASSERT_EQ(jsonLength(bytes), c.json);
        EXPECT_EQ(headerLength(bytes), c.area);
        // Four length bytes, the padded header and 52650 floats: a JSON text of 1025 bytes gets 3
        // spaces, making 1028, and the payload starts at 1032.
        EXPECT_EQ(bytes.size(), 4 + c.area + 210600u);  // payload at 1028 or 1032
    }
}

TEST(ModelContainer, CheckpointOffsetsAndPayloadSizesOfTheStandardNetwork) {
    Network network = standardNetwork();
    std::vector<Checkpoint> checkpoints;
    // Each epoch number doubles as a seed, so the eleven copies differ and a swapped or shifted
    // checkpoint would show.
    for (int epoch = 0; epoch <= 10; ++epoch) checkpoints.push_back({epoch, standardNetwork(epoch).flatten()});
    std::vector<std::uint8_t> bytes = ModelContainer::write(fieldsFor(network), network, checkpoints);
    LoadedModel loaded = ModelContainer::read(bytes);
    EXPECT_EQ(loaded.meta["parameterCount"], 52650);
    // Twelve copies, the network and eleven checkpoints, of 210600 bytes each.
    EXPECT_EQ(loaded.meta["payloadBytes"], 2527200);
    ASSERT_EQ(loaded.meta["checkpoints"].size(), 11u);
    for (int k = 0; k <= 10; ++k) {
        EXPECT_EQ(loaded.meta["checkpoints"][k]["epoch"], k);
        // Offsets count floats, not bytes, from the start of the payload. The network itself fills
        // the first 52650, so checkpoint 0 starts at 52650 and checkpoint 10 at 11 · 52650 =
        // 579150.
        EXPECT_EQ(loaded.meta["checkpoints"][k]["offset"], 52650 * (k + 1));
        EXPECT_EQ(loaded.checkpoints[k], checkpoints[k].params);
    }
    EXPECT_EQ(loaded.meta["checkpoints"][10]["offset"], 579150);

    LoadedModel bare = ModelContainer::read(ModelContainer::write(fieldsFor(network), network, {}));
    EXPECT_EQ(bare.meta["checkpoints"], Json::array());
    EXPECT_EQ(bare.meta["payloadBytes"], 210600);
}

TEST(ModelContainer, RoundTripIsBitForBitAndTheHeaderKeepsItsFieldOrder) {
    Network network = standardNetwork();
    // Negative zero and a NaN with extra bits set are values that a conversion through text or
    // arithmetic could alter.
    network.layers[1].weights[7] = -0.0f;
    const std::uint32_t oddNan = 0x7fc01234;
    std::memcpy(&network.layers[2].biases[3], &oddNan, 4);
    ModelHeaderFields fields = fieldsFor(network, "réseau « essai »");
    fields.test["loss"] = std::nan("");
    std::vector<std::uint8_t> bytes = ModelContainer::write(fields, network, {});
    LoadedModel loaded = ModelContainer::read(bytes);

    const std::vector<float> before = network.flatten(), after = loaded.network.flatten();
    ASSERT_EQ(before.size(), after.size());
    // Compared as bytes because == would treat -0.0 and 0.0 as equal and a NaN as different from
    // itself.
    EXPECT_EQ(std::memcmp(before.data(), after.data(), 4 * before.size()), 0);

    std::vector<std::string> keys;
    for (const auto& item : loaded.meta.items()) keys.push_back(item.key());
    const std::vector<std::string> expected{"format",         "version",     "name",        "createdAt",
                                            "architecture",   "encoding",    "training",    "test",
                                            "parameterCount", "checkpoints", "payloadBytes"};
    // The expected order is not alphabetical, so both the writer and the loaded meta must keep
    // insertion order.
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(loaded.meta["name"], "réseau « essai »");
    EXPECT_EQ(loaded.meta["createdAt"], "2023-11-14T22:13:20.123Z");
    EXPECT_TRUE(loaded.meta["test"]["loss"].is_null());

    const std::string text(bytes.begin() + 4, bytes.begin() + 4 + headerLength(bytes));
    EXPECT_NE(text.find(R"("encoding":{"width":28,"height":28,"scale":0.00392156862745098})"), std::string::npos);
    EXPECT_NE(text.find(R"("format":"quorvane-model","version":1,)"), std::string::npos);
    EXPECT_NE(text.find("réseau"), std::string::npos);  // UTF-8, not \u escapes
}

// The checks of a file's start, with the texts the host's store and the page hold to theirs.
TEST(ModelContainer, ReaderAppliesTheSharedContainerChecks) {
    const auto failureOf = [](const std::vector<std::uint8_t>& bytes) -> std::optional<std::string> {
        const std::string failure = readFailure(bytes);
        return failure == "(accepted)" ? std::nullopt : std::optional(failure);
    };
    EXPECT_EQ(model_file_checks::mismatches("engine", failureOf), std::vector<std::string>{});
}

TEST(ModelContainer, ReaderRefusesEachBadFileWithItsMessage) {
    const std::size_t tiny = 7850;
    struct Case {
        std::string what;
        std::vector<std::uint8_t> bytes;
        std::string message;
    };
    // Each file is wrong in a chosen place. Hidden [64] needs 50240 + 650 = 50890 parameters, not
    // the stated 52650. The 400-byte payload agrees with the file size yet holds just 100 of 7850
    // floats. One listed checkpoint calls for 2 · 7850 floats where the payload has 7850.
    std::vector<Case> cases{
        {"one byte more",
         [&] {
             auto b = craft(headerText(kTinyArchitecture, tiny, 4 * tiny), tiny);
             b.push_back(0);
             return b;
         }(),
         "Taille des paramètres incohérente"},
        {"one byte less",
         [&] {
             auto b = craft(headerText(kTinyArchitecture, tiny, 4 * tiny), tiny);
             b.pop_back();
             return b;
         }(),
         "Taille des paramètres incohérente"},
        {"payload not whole floats", craft(headerText(kTinyArchitecture, tiny, 6), 0),
         "Taille des paramètres incohérente"},
        {"count of another architecture",
         craft(headerText(R"({"inputSize":784,"hidden":[64],"outputSize":10,"activation":"relu"})", 52650, 4 * 52650),
               52650),
         "Architecture et nombre de paramètres incohérents"},
        {"payload shorter than the parameters", craft(headerText(kTinyArchitecture, tiny, 400), 100),
         "Nombre de paramètres incohérent"},
        {"absurd architecture",
         craft(headerText(R"({"inputSize":784,"hidden":[-3],"outputSize":10,"activation":"relu"})", 0, 0), 0),
         "Architecture invalide"},
        {"more checkpoints than copies",
         craft(headerText(kTinyArchitecture, tiny, 4 * tiny, R"(,"checkpoints":[{"epoch":0,"offset":0}])"), tiny),
         "Taille des paramètres incohérente"},
    };
    for (const Case& c : cases) EXPECT_EQ(readFailure(c.bytes), c.message) << c.what;

    const std::string malformed = readFailure(craft(R"({"format":)", 0));
    EXPECT_NE(malformed.find("parse error"), std::string::npos) << malformed;
}

TEST(ModelContainer, HeaderWithoutVersionIsReadAndOutOfRangeCheckpointsAreCut) {
    // The payload holds 2 · 7850 = 15700 floats. A checkpoint at 11775 would end at 19625, so the
    // reader keeps the 3925 that remain instead of refusing the file.
    const std::size_t tiny = 7850;
    std::string header = R"({"format":"quorvane-model","architecture":)" + kTinyArchitecture +
                         R"(,"parameterCount":7850,"payloadBytes":)" + std::to_string(4 * 2 * tiny) +
                         R"(,"checkpoints":[{"epoch":4,"offset":11775}]})";
    std::vector<std::uint8_t> bytes = craft(header, 2 * tiny);
    LoadedModel loaded = ModelContainer::read(bytes);
    ASSERT_EQ(loaded.checkpoints.size(), 1u);
    EXPECT_EQ(loaded.checkpoints[0].size(), 2 * tiny - 11775);

    // An offset whose end would wrap past 2^64 lies wholly outside the payload.
    const std::string wrapping = headerText(kTinyArchitecture, tiny, 4 * 2 * tiny,
                                            R"(,"checkpoints":[{"epoch":1,"offset":18446744073709551615}])");
    // With 7850 floats added, 2^64 − 1 wraps to 7849, which a plain comparison of the end with
    // 15700 would let through. The checkpoint keeps its place in the list, but empty.
    LoadedModel cut = ModelContainer::read(craft(wrapping, 2 * tiny));
    ASSERT_EQ(cut.checkpoints.size(), 1u);
    EXPECT_TRUE(cut.checkpoints[0].empty());
}

TEST(ModelContainer, HeadersThatAreNotOneShallowJsonValueAreRefusedInFrench) {
    const std::size_t tiny = 7850;
    const std::string valid = headerText(kTinyArchitecture, tiny, 4 * tiny);
    auto nested = [&](int levels) {
        // The header object is the first level; the field adds the others.
        return headerText(kTinyArchitecture, tiny, 4 * tiny,
                          R"(,"x":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']'));
    };
    struct Case {
        std::string what;
        std::string header;
        std::string message;
    };
    // The length 8 passed to std::string is needed because the literal would otherwise end at its
    // leading NUL. The limit is tested on both sides, 64 levels accepted and 65 refused, and 1e400
    // lies beyond the largest double, about 1.8e308.
    const std::vector<Case> cases{
        {"NUL then garbage", valid + std::string("\0garbage", 8),
         "JSON invalide : octet nul en position " + std::to_string(valid.size())},
        {"65 levels", nested(65), "JSON invalide : imbrication de plus de 64 niveaux"},
        {"60 000 levels", nested(60000), "JSON invalide : imbrication de plus de 64 niveaux"},
        {"number beyond the doubles", headerText(kTinyArchitecture, tiny, 4 * tiny, R"(,"x":1e400)"),
         "JSON invalide : number overflow parsing '1e400'"},
        {"64 levels", nested(64), "(accepted)"},
    };
    for (const Case& c : cases) EXPECT_EQ(readFailure(craft(c.header, tiny)), c.message) << c.what;

    const std::string malformed = readFailure(craft(R"({"format":)", 0));
    EXPECT_TRUE(malformed.starts_with("JSON invalide : parse error at line 1")) << malformed;
}

TEST(ModelContainer, WriterRefusesACheckpointOfTheWrongLength) {
    Network network = standardNetwork();
    // The second checkpoint has 10 floats where the network has 52650. The error names its epoch,
    // 3, rather than its index, 1.
    std::vector<Checkpoint> checkpoints{{0, network.flatten()}, {3, std::vector<float>(10)}};
    try {
        ModelContainer::write(fieldsFor(network), network, checkpoints);
        FAIL();
    } catch (const EngineError& error) {
        EXPECT_STREQ(error.what(), "Checkpoint 3 incohérent");
    }
}

TEST(CompactJson, NumbersInTheirShortestFormAndNonFiniteAsNull) {
    Json value;
    value["integral"] = 2.0;
    value["negativeZero"] = -0.0;
    value["tenth"] = 0.1;
    value["third"] = 1.0 / 3.0;
    value["nan"] = std::nan("");
    value["inf"] = INFINITY;
    value["big"] = 1e21;
    value["int"] = -7;
    value["text"] = "entraînement \"x\"";
    value["list"] = {true, nullptr};
    // Whole doubles lose their decimal point, and JSON has no NaN or infinity, so both become
    // null. Accented letters stay as UTF-8 while quotes are escaped.
    EXPECT_EQ(compactJson(value), R"({"integral":2,"negativeZero":0,"tenth":0.1,"third":0.3333333333333333,"nan":null,)"
                                  R"("inf":null,"big":1e+21,"int":-7,"text":"entraînement \"x\"","list":[true,null]})");
}

TEST(RecordsJson, DatasetDescriptionsAndTimestamps) {
    SubsetSpec subset;
    EXPECT_EQ(datasetDescription(subset), "MNIST");
    subset.limit = 500;
    subset.includeUserDigits = true;
    EXPECT_EQ(datasetDescription(subset), "MNIST, limité à 500 images, + dessins utilisateur");
    // The fractions are all zero: their presence alone adds the phrase about unbalanced classes.
    subset.classFractions = std::array<double, 10>{};
    EXPECT_EQ(datasetDescription(subset), "MNIST, limité à 500 images, classes déséquilibrées, + dessins utilisateur");

    EXPECT_EQ(isoTimestampUtc(0), "1970-01-01T00:00:00.000Z");
    // 2000 is divisible by 400 and so a leap year; 999 milliseconds must stay in the same second
    // rather than round up.
    EXPECT_EQ(isoTimestampUtc(951782400999), "2000-02-29T00:00:00.999Z");
    EXPECT_EQ(isoTimestampUtc(1700000000123), "2023-11-14T22:13:20.123Z");
}
