#include "storage_commands.h"

#include "../export/onnx_export.h"
#include "../storage/commands.h"
#include "../storage/model_store.h"
#include "../storage/model_transfer.h"
#include "../storage/safe_file.h"
#include "app_config.h"
#include "unicode_text.h"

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

// The files come from the learner's choice in the window's own dialog, never from the page: the
// page names a stored model by its checked id, and nothing else.
const std::string kNoWindowForFile = "aucune fenêtre pour choisir un fichier";

FileChoice modelFileChoice(FileChoice::Kind kind, std::string title, std::string suggestedName = {}) {
    return {kind, std::move(title), std::move(suggestedName), "Modèles Quorvane", "*.qvmodel"};
}

// The exported file's path as the page shows it; null when the learner cancelled.
CommandOutcome exportAs(const CommandCall& call, const FileChoice& choice, std::span<const std::uint8_t> bytes) {
    if (!call.chooseFile) return CommandFailure{kNoWindowForFile};
    const std::optional<std::filesystem::path> file = call.chooseFile(choice);
    if (!file) return json(nullptr);
    storage::replaceOutsideFile(*file, bytes);
    return json(pathText(*file));
}

CommandOutcome modelExport(const CommandCall& call) {
    const std::vector<std::uint8_t> bytes = storage::modelLoad(call.dataDir, call.text("id"));
    const std::string name = storage::modelNameOf(storage::validateModel(bytes));
    return exportAs(
        call, modelFileChoice(FileChoice::Kind::Save, "Exporter le modèle", storage::exportFileName(name, ".qvmodel")),
        bytes);
}

// The graph is built before the dialog opens, so a model that cannot be exported is refused
// without asking for a place first.
CommandOutcome modelExportOnnx(const CommandCall& call) {
    const std::vector<std::uint8_t> bytes = storage::modelLoad(call.dataDir, call.text("id"));
    const std::string name = storage::modelNameOf(storage::validateModel(bytes));
    const std::vector<std::uint8_t> onnx = exporting::onnxFromModel(bytes, kVersion);
    const FileChoice choice{FileChoice::Kind::Save, "Exporter en ONNX", storage::exportFileName(name, ".onnx"),
                            "Modèles ONNX", "*.onnx"};
    return exportAs(call, choice, onnx);
}

// The new model's id, or null when the learner cancelled.
CommandOutcome modelImport(const CommandCall& call) {
    if (!call.chooseFile) return CommandFailure{kNoWindowForFile};
    const std::optional<std::filesystem::path> file =
        call.chooseFile(modelFileChoice(FileChoice::Kind::Open, "Importer un modèle"));
    if (!file) return json(nullptr);
    return json(storage::modelImport(call.dataDir, *file));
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
    // On the worker pool: they wait for the learner's answer to a dialog shown on the main thread.
    commands.push_back({"model_export", false, {kId}, RunsOn::WorkerPool, modelExport});
    commands.push_back({"model_export_onnx", false, {kId}, RunsOn::WorkerPool, modelExportOnnx});
    commands.push_back({"model_import", false, {}, RunsOn::WorkerPool, modelImport});
    commands.push_back({"user_digits_load", false, {}, RunsOn::MainThread, userDigitsLoad});
    commands.push_back({"user_digits_save", false, {kJson}, RunsOn::MainThread, userDigitsSave});
}

}  // namespace quorvane::app
