/*
 * Checks a bridge request against the command table and packs it into a closure that can run
 * later, on another thread if need be. prepareCall splits early: a raw-body command takes the
 * bytes as they are, while for the others the body is parsed as JSON and matched against the
 * declared arguments. On the JSON path the channels are collected before the first refusal, so
 * that refuse can end them whatever the reason. An accepted call keeps its declared channels open
 * until the closure has run the command.
 */
#include "command_dispatcher.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "unicode_text.h"

namespace quorvane::app {
namespace {

// The bridge's own texts, in one place.
std::string unknownCommandText(std::string_view name) { return "commande inconnue : " + toValidUtf8(name); }
std::string missingArgumentText(std::string_view name) { return "argument manquant : " + std::string(name); }
std::string wrongTypeText(const ArgumentSpec& argument) {
    const char* expected = argument.kind == ArgumentKind::Text ? "un texte" : "un canal de progression";
    return "argument invalide : " + std::string(argument.name) + " doit être " + expected;
}
const std::string kArgumentsNotObject = "arguments invalides : un objet JSON était attendu";
const std::string kArgumentsBinary = "arguments invalides : des arguments JSON étaient attendus, pas un corps binaire";
const std::string kRawBodyExpected = "corps binaire attendu";

const CommandSpec* findCommand(std::span<const CommandSpec> table, std::string_view name) {
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const CommandSpec& command) { return command.name == name; });
    // The pointer leads into the caller's table, so it holds only while that table stays in place.
    return found == table.end() ? nullptr : &*found;
}

// Every channel named at the top level of the arguments, so a refused call can still
// release them on the page.
std::vector<std::shared_ptr<ProgressChannel>> channelsIn(const nlohmann::json& arguments, const ChannelSink& sink) {
    std::vector<std::shared_ptr<ProgressChannel>> channels;
    if (!arguments.is_object()) return channels;
    for (const auto& [name, value] : arguments.items()) {
        if (const auto id = channelIdOf(value)) {
            channels.push_back(std::make_shared<ProgressChannel>(*id, sink));
        }
    }
    return channels;
}

CommandFailure refuse(std::string text, const std::vector<std::shared_ptr<ProgressChannel>>& channels) {
    for (const auto& channel : channels) channel->end();
    return CommandFailure{std::move(text)};
}

// Exceptions stop here and become failures, which lets the caller go on to end the channels. The
// text of what() has no guaranteed encoding, hence the conversion; a thrown value that is not a
// std::exception has no text, so the command's name is given instead.
CommandOutcome runGuarded(const CommandSpec& command, const CommandCall& call) {
    try {
        return command.run(call);
    } catch (const std::exception& error) {
        return CommandFailure{toValidUtf8(error.what())};
    } catch (...) {
        return CommandFailure{"erreur inattendue dans la commande " + std::string(command.name)};
    }
}

PreparedCall makePrepared(const CommandSpec& command, CommandCall call) {
    PreparedCall prepared{command.name, command.runsOn, {}};
    // The call is moved into the closure but the command is captured by reference, so the table
    // entry must outlive the closure.
    prepared.run = [&command, call = std::move(call)]() {
        CommandOutcome outcome = runGuarded(command, call);
        for (const auto& [name, channel] : call.channels) channel->end();
        return outcome;
    };
    return prepared;
}

}  // namespace

std::variant<PreparedCall, CommandFailure> prepareCall(std::span<const CommandSpec> table, const BridgeRequest& request,
                                                       const std::filesystem::path& dataDir,
                                                       const ChannelSink& channelSink,
                                                       const FolderChooser& chooseFolder,
                                                       const FileChooser& chooseFile) {
    const CommandSpec* command = findCommand(table, request.command);

    // Handled before any parsing, since these bytes need not be JSON. An empty body is refused
    // just like one sent as JSON arguments.
    if (command && command->takesRawBody) {
        if (!request.bodyIsBinary || request.body.empty()) return CommandFailure{kRawBodyExpected};
        CommandCall call{dataDir, {}, {}, Bytes(request.body.begin(), request.body.end()), chooseFolder, chooseFile};
        return makePrepared(*command, std::move(call));
    }

    // Starting from an empty object makes an empty body mean "no arguments", which a command that
    // declares none accepts.
    nlohmann::json arguments = nlohmann::json::object();
    if (!request.bodyIsBinary && !request.body.empty()) {
        // With exceptions turned off, malformed JSON gives a discarded value. That is not an
        // object, so it is refused below instead of throwing.
        arguments = nlohmann::json::parse(request.body.begin(), request.body.end(), nullptr, false);
    }
    const std::vector<std::shared_ptr<ProgressChannel>> channels = channelsIn(arguments, channelSink);

    if (!command) return refuse(unknownCommandText(request.command), channels);
    if (request.bodyIsBinary) return refuse(kArgumentsBinary, channels);
    if (!arguments.is_object()) return refuse(kArgumentsNotObject, channels);

    CommandCall call{dataDir, {}, {}, {}, chooseFolder, chooseFile};
    for (const ArgumentSpec& argument : command->arguments) {
        const auto value = arguments.find(argument.name);
        // An explicit null counts as missing, so it gets that text and not the wrong-type one.
        if (value == arguments.end() || value->is_null()) return refuse(missingArgumentText(argument.name), channels);
        if (argument.kind == ArgumentKind::Text) {
            if (!value->is_string()) return refuse(wrongTypeText(argument), channels);
            call.texts.emplace(std::string(argument.name), value->get<std::string>());
        } else {
            const auto id = channelIdOf(*value);
            if (!id) return refuse(wrongTypeText(argument), channels);
            // channelsIn built a channel from this same top-level value, so the search finds one
            // and the result is dereferenced without a check.
            const auto channel = std::find_if(channels.begin(), channels.end(),
                                              [&](const auto& candidate) { return candidate->id() == *id; });
            call.channels.emplace(std::string(argument.name), *channel);
        }
    }
    // Channels the command does not declare still get their end marker now.
    for (const auto& channel : channels) {
        // Compares the shared pointers, not the ids. If a page sends channels 4 and 7 and the
        // command declares only the argument holding 4, then 7 ends here and 4 ends after the run.
        const bool used = std::any_of(call.channels.begin(), call.channels.end(),
                                      [&](const auto& entry) { return entry.second == channel; });
        if (!used) channel->end();
    }
    return makePrepared(*command, std::move(call));
}

}  // namespace quorvane::app
