// Turning one bridge request (a command name and its body) into a call that is ready to
// run: the command is chosen by exact name and its arguments are checked before any of
// its own code runs, so a command only ever sees arguments of the declared types.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "progress_channel.h"

namespace quorvane::app {

using Bytes = std::vector<std::uint8_t>;

// A failure travels to the page as this text, unchanged.
struct CommandFailure {
    std::string text;
};

// What a command gives back: JSON (null for "nothing"), raw bytes, or a failure text.
using CommandOutcome = std::variant<nlohmann::json, Bytes, CommandFailure>;

// Asks the learner to pick a folder, with the window's own chooser; nullopt when the choice
// is cancelled. Called from a worker thread, it waits for the answer.
using FolderChooser = std::function<std::optional<std::filesystem::path>(const std::string& title)>;

// A file the learner is asked for with the window's own dialog: one to open, or a place to save
// to, offered under `suggestedName`. Only files matching `pattern` ("*.qvmodel") are listed.
struct FileChoice {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    std::string title;
    std::string suggestedName;  // for Save only
    std::string filterName;
    std::string pattern;
};

// Asks for a file as FileChoice says; nullopt when cancelled. Called from a worker thread, it
// waits for the answer.
using FileChooser = std::function<std::optional<std::filesystem::path>(const FileChoice& choice)>;

enum class ArgumentKind { Text, Channel };
enum class RunsOn { MainThread, WorkerPool };

struct ArgumentSpec {
    std::string_view name;
    ArgumentKind kind;
};

// The arguments of one call, already checked against the command's declaration.
struct CommandCall {
    std::filesystem::path dataDir;
    std::map<std::string, std::string, std::less<>> texts;
    std::map<std::string, std::shared_ptr<ProgressChannel>, std::less<>> channels;
    Bytes body;  // only for commands that take a raw body
    // Empty where there is no window to ask from.
    FolderChooser chooseFolder = {};
    FileChooser chooseFile = {};

    const std::string& text(std::string_view name) const { return texts.find(name)->second; }
    ProgressChannel& channel(std::string_view name) const { return *channels.find(name)->second; }
};

struct CommandSpec {
    std::string_view name;
    // A raw-body command takes the request body as bytes instead of named arguments.
    bool takesRawBody = false;
    std::vector<ArgumentSpec> arguments;
    RunsOn runsOn = RunsOn::MainThread;
    std::function<CommandOutcome(const CommandCall&)> run;
};

struct BridgeRequest {
    std::string_view command;
    std::span<const std::uint8_t> body;
    bool bodyIsBinary = false;  // sent as raw bytes rather than as JSON arguments
};

// A checked call. run() may be moved to a worker thread: it owns everything it uses.
// It runs the command, turns any exception into its text, and ends the call's channels
// (after the command's last message), so the page can release them.
struct PreparedCall {
    std::string_view command;
    RunsOn runsOn = RunsOn::MainThread;
    std::function<CommandOutcome()> run;
};

// Checks the request against `table`. Returns the bridge's own French text when the
// command is unknown or an argument is missing or of the wrong type; channels named in
// a refused request are ended at once.
std::variant<PreparedCall, CommandFailure> prepareCall(std::span<const CommandSpec> table, const BridgeRequest& request,
                                                       const std::filesystem::path& dataDir,
                                                       const ChannelSink& channelSink,
                                                       const FolderChooser& chooseFolder = {},
                                                       const FileChooser& chooseFile = {});

}  // namespace quorvane::app
