#include "storage_commands.h"

#include "../storage/commands.h"

namespace quorvane::app {
namespace {

namespace storage = quorvane::storage;
using nlohmann::json;

const ArgumentSpec kKey{"key", ArgumentKind::Text};
const ArgumentSpec kId{"id", ArgumentKind::Text};
const ArgumentSpec kJson{"json", ArgumentKind::Text};
const ArgumentSpec kOnEvent{"onEvent", ArgumentKind::Channel};

CommandOutcome mnistStatus(const CommandCall& call) { return storage::mnistStatus(call.dataDir); }

CommandOutcome mnistDownload(const CommandCall& call) {
    ProgressChannel& channel = call.channel("onEvent");
    return storage::mnistDownload(call.dataDir, [&channel](const json& event) { channel.send(event); });
}

CommandOutcome mnistRead(const CommandCall& call) { return storage::mnistRead(call.dataDir, call.text("key")); }

// The folder comes from the learner's choice in the window's own chooser, never from the
// page, so the page cannot name a path to read from.
CommandOutcome mnistImport(const CommandCall& call) {
    if (!call.chooseFolder) return CommandFailure{"aucune fenêtre pour choisir un dossier"};
    const std::optional<std::filesystem::path> folder = call.chooseFolder("Importer des fichiers MNIST");
    if (!folder) return json(nullptr);  // the learner cancelled
    return storage::mnistImport(call.dataDir, *folder);
}

CommandOutcome modelSave(const CommandCall& call) { return json(storage::modelSave(call.dataDir, call.body)); }

CommandOutcome modelList(const CommandCall& call) { return storage::modelList(call.dataDir); }

CommandOutcome modelLoad(const CommandCall& call) { return storage::modelLoad(call.dataDir, call.text("id")); }

CommandOutcome modelDelete(const CommandCall& call) {
    storage::modelDelete(call.dataDir, call.text("id"));
    return json(nullptr);
}

CommandOutcome userDigitsLoad(const CommandCall& call) { return json(storage::userDigitsLoad(call.dataDir)); }

CommandOutcome userDigitsSave(const CommandCall& call) {
    storage::userDigitsSave(call.dataDir, call.text("json"));
    return json(nullptr);
}

}  // namespace

void appendStorageCommands(std::vector<CommandSpec>& commands) {
    commands.push_back({"mnist_status", false, {}, RunsOn::WorkerPool, mnistStatus});
    commands.push_back({"mnist_download", false, {kOnEvent}, RunsOn::WorkerPool, mnistDownload});
    commands.push_back({"mnist_read", false, {kKey}, RunsOn::WorkerPool, mnistRead});
    commands.push_back({"mnist_import", false, {}, RunsOn::WorkerPool, mnistImport});
    commands.push_back({"model_save", true, {}, RunsOn::MainThread, modelSave});
    commands.push_back({"model_list", false, {}, RunsOn::MainThread, modelList});
    commands.push_back({"model_load", false, {kId}, RunsOn::MainThread, modelLoad});
    commands.push_back({"model_delete", false, {kId}, RunsOn::MainThread, modelDelete});
    commands.push_back({"user_digits_load", false, {}, RunsOn::MainThread, userDigitsLoad});
    commands.push_back({"user_digits_save", false, {kJson}, RunsOn::MainThread, userDigitsSave});
}

}  // namespace quorvane::app
