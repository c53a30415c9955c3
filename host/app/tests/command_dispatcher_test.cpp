/*
 * Tests the path of a bridge call: prepareCall() checks the command name, body and arguments
 * against a table, and gives either a refusal or a prepared call that the test then runs itself.
 * Most tests use a small local table and a sink that records what the channels deliver, so the
 * order and numbering of messages can be compared. The last two tests look at the host's real
 * command table instead.
 */
#include "command_dispatcher.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "command_table.h"

using nlohmann::json;
using namespace quorvane::app;

namespace {

// One call of the sink as recorded; an empty message stands for the end marker.
struct Delivery {
    std::uint32_t channel;
    std::uint64_t index;
    std::optional<json> message;
};

// A small table with one command of each shape the host uses.
std::vector<CommandSpec> testTable() {
    // "store" answers its body reversed, which shows that the bytes reached the command and that
    // the result came from it. "broken" throws, to exercise the failure path.
    return {
        {"echo",
         false,
         {{"key", ArgumentKind::Text}},
         RunsOn::MainThread,
         [](const CommandCall& call) -> CommandOutcome { return json(call.text("key")); }},
        {"count",
         false,
         {{"onEvent", ArgumentKind::Channel}},
         RunsOn::WorkerPool,
         [](const CommandCall& call) -> CommandOutcome {
             // The command never calls end() itself, so an end marker seen by a test comes from
             // the code that runs the call.
             call.channel("onEvent").send(json{{"step", 1}});
             call.channel("onEvent").send(json{{"step", 2}});
             return json("fini");
         }},
        {"store",
         true,
         {},
         RunsOn::MainThread,
         [](const CommandCall& call) -> CommandOutcome { return Bytes(call.body.rbegin(), call.body.rend()); }},
        {"broken",
         false,
         {},
         RunsOn::MainThread,
         [](const CommandCall&) -> CommandOutcome { throw std::runtime_error("lecture : Permission non accordée"); }},
    };
}

// Borrows the text's memory without copying, so the text must live as long as the span is used.
std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class DispatcherTest : public ::testing::Test {
  protected:
    std::variant<PreparedCall, CommandFailure> prepare(std::string_view command, std::string_view body,
                                                       bool binary = false) {
        return prepareCall(table_, {command, bytes(body), binary}, "/data", sink_);
    }
    // Prepares and runs in one step. A refusal is recorded with ADD_FAILURE, which does not
    // return, because FAIL cannot be used in a function that returns a value; the refusal is then
    // passed back as the outcome.
    CommandOutcome runOk(std::string_view command, std::string_view body, bool binary = false) {
        auto prepared = prepare(command, body, binary);
        if (auto* failure = std::get_if<CommandFailure>(&prepared)) {
            ADD_FAILURE() << "refused: " << failure->text;
            return CommandFailure{failure->text};
        }
        return std::get<PreparedCall>(prepared).run();
    }

    std::vector<CommandSpec> table_ = testTable();
    std::vector<Delivery> deliveries_;
    // Copies the message, because the pointer is only good during the call: "count" sends
    // temporaries. A null pointer becomes an empty optional. The sink writes through `this`, so it
    // must not be used after the fixture is gone.
    ChannelSink sink_ = [this](std::uint32_t id, std::uint64_t index, const json* message) {
        deliveries_.push_back({id, index, message ? std::optional<json>(*message) : std::nullopt});
    };
};

}  // namespace

TEST_F(DispatcherTest, RefusesUnknownCommandsAndBadArgumentsWithItsOwnTextBeforeTheCommandRuns) {
    // Each row holds the command, the body, whether the body is binary, and the expected text.
    // Names must match exactly, including case and trailing spaces. An empty body counts as having
    // no arguments, and a null argument as missing, while a wrong type gets its own text. For
    // "store", an empty binary body is refused just like a JSON one.
    const std::vector<std::tuple<const char*, std::string, bool, std::string>> cases = {
        {"nope", "{}", false, "commande inconnue : nope"},
        {"Echo", R"({"key":"a"})", false, "commande inconnue : Echo"},
        {"echo ", R"({"key":"a"})", false, "commande inconnue : echo "},
        {"", "{}", false, "commande inconnue : "},
        {"echo", "{}", false, "argument manquant : key"},
        {"echo", "", false, "argument manquant : key"},
        {"echo", R"({"key":null})", false, "argument manquant : key"},
        {"echo", R"({"Key":"a"})", false, "argument manquant : key"},
        {"echo", R"({"key":42})", false, "argument invalide : key doit être un texte"},
        {"echo", R"({"key":["a"]})", false, "argument invalide : key doit être un texte"},
        {"echo", R"(["a"])", false, "arguments invalides : un objet JSON était attendu"},
        {"echo", R"({"key":)", false, "arguments invalides : un objet JSON était attendu"},
        {"echo", "\x01\x02", true, "arguments invalides : des arguments JSON étaient attendus, pas un corps binaire"},
        {"count", R"({"onEvent":"channel"})", false, "argument invalide : onEvent doit être un canal de progression"},
        {"count", R"({"onEvent":{"__quorvaneChannel":-4}})", false,
         "argument invalide : onEvent doit être un canal de progression"},
        {"store", "", true, "corps binaire attendu"},
        {"store", R"({"bytes":[1,2]})", false, "corps binaire attendu"},
    };
    for (const auto& [command, body, binary, expected] : cases) {
        // Names the row in a failure message, since the rows share the same checks.
        SCOPED_TRACE(std::string(command) + " " + body);
        auto prepared = prepare(command, body, binary);
        // Must be the fatal form: the std::get below would throw on a call that was accepted.
        ASSERT_TRUE(std::holds_alternative<CommandFailure>(prepared));
        EXPECT_EQ(std::get<CommandFailure>(prepared).text, expected);
    }
}

TEST_F(DispatcherTest, RunsACheckedCallWithItsArgumentsAndExtraArgumentsIgnored) {
    EXPECT_EQ(std::get<json>(runOk("echo", R"({"key":"train-images-idx3-ubyte","other":1})")),
              json("train-images-idx3-ubyte"));
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end. The bytes 00 01 FF come back as FF 01 00.
    EXPECT_EQ(std::get<Bytes>(runOk("store", std::string("\x00\x01\xFF", 3), true)), (Bytes{0xFF, 0x01, 0x00}));
    EXPECT_EQ(std::get<PreparedCall>(prepare("count", R"({"onEvent":{"__quorvaneChannel":1}})")).runsOn,
              RunsOn::WorkerPool);
}

// The exception does not leave run(): it comes back as a CommandFailure carrying what() as it
// stands, accents included.
TEST_F(DispatcherTest, AThrowingCommandFailsWithTheErrorTextUnchanged) {
    EXPECT_EQ(std::get<CommandFailure>(runOk("broken", "{}")).text, "lecture : Permission non accordée");
}

TEST_F(DispatcherTest, ChannelMessagesAreFollowedByTheEndMarkerOnlyOnceTheCommandHasRun) {
    auto prepared = prepare("count", R"({"onEvent":{"__quorvaneChannel":9}})");
    ASSERT_TRUE(std::holds_alternative<PreparedCall>(prepared));
    // Preparing alone must send nothing; the channel stays open until the command runs.
    EXPECT_TRUE(deliveries_.empty());

    EXPECT_EQ(std::get<json>(std::get<PreparedCall>(prepared).run()), json("fini"));

    ASSERT_EQ(deliveries_.size(), 3u);
    EXPECT_EQ(deliveries_[0].message, (json{{"step", 1}}));
    EXPECT_EQ(deliveries_[1].message, (json{{"step", 2}}));
    // The two messages take numbers 0 and 1, so the marker carries 2, which tells the page how
    // many messages came before it.
    EXPECT_EQ(deliveries_[2].index, 2u);
    EXPECT_FALSE(deliveries_[2].message.has_value());
    for (const auto& delivery : deliveries_) EXPECT_EQ(delivery.channel, 9u);
}

// Three ways a channel can end up without a user: an unknown command (4), a refused argument
// beside it (5), and an accepted call that does not declare it (6). Each must still get its end
// marker, and the third gets it although the call is never run.
TEST_F(DispatcherTest, ChannelsOfARefusedCallOrOfArgumentsNobodyReadsAreReleasedAtOnce) {
    prepare("nope", R"({"onEvent":{"__quorvaneChannel":4}})");
    prepare("echo", R"({"key":1,"onEvent":{"__quorvaneChannel":5}})");
    auto prepared = prepare("echo", R"({"key":"a","spare":{"__quorvaneChannel":6}})");
    ASSERT_TRUE(std::holds_alternative<PreparedCall>(prepared));

    ASSERT_EQ(deliveries_.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The ids 4, 5 and 6 follow the order of the calls above. Nothing was sent on these
        // channels, so their markers carry number 0.
        EXPECT_EQ(deliveries_[i].channel, 4u + i);
        EXPECT_EQ(deliveries_[i].index, 0u);
        EXPECT_FALSE(deliveries_[i].message.has_value());
    }
}

TEST(HostCommands, DataLocationAnswersTheDataDirectoryAsUnicodeText) {
    const std::vector<CommandSpec> commands = hostCommands();
    const ChannelSink ignore = [](std::uint32_t, std::uint64_t, const json*) {};
    // The literal is split because a hex escape takes as many hex digits as follow: unsplit, the
    // "e" of "es" would join \xE9. That lone byte is not valid UTF-8, so the answer must hold
    // U+FFFD in its place.
    auto prepared = prepareCall(commands, {"data_location", {}, false},
                                "/srv/donn\xE9"
                                "es/Quorvane-donnees",
                                ignore);
    ASSERT_TRUE(std::holds_alternative<PreparedCall>(prepared));
    const PreparedCall& call = std::get<PreparedCall>(prepared);
    EXPECT_EQ(call.runsOn, RunsOn::MainThread);
    EXPECT_EQ(std::get<json>(call.run()), json("/srv/donn\uFFFDes/Quorvane-donnees"));
}

TEST(HostCommands, TheTableHoldsTheCommandsWithTheThreadEachRunsOn) {
    std::map<std::string, RunsOn> where;
    // The names are copied into strings, so the map does not depend on the temporary table.
    for (const CommandSpec& command : hostCommands()) where[std::string(command.name)] = command.runsOn;
    const std::map<std::string, RunsOn> expected = {
        {"data_location", RunsOn::MainThread},     {"mnist_status", RunsOn::WorkerPool},
        {"mnist_download", RunsOn::WorkerPool},    {"mnist_read", RunsOn::WorkerPool},
        {"mnist_import", RunsOn::WorkerPool},      {"model_save", RunsOn::MainThread},
        {"model_list", RunsOn::MainThread},        {"model_load", RunsOn::MainThread},
        {"model_delete", RunsOn::MainThread},      {"user_digits_load", RunsOn::MainThread},
        {"user_digits_save", RunsOn::MainThread},  {"model_export", RunsOn::WorkerPool},
        {"model_export_onnx", RunsOn::WorkerPool}, {"model_import", RunsOn::WorkerPool},
    };
    // Comparing whole maps catches a missing command, an extra one and a changed thread alike, so
    // a new host command must be added to the list above.
    EXPECT_EQ(where, expected);
}
