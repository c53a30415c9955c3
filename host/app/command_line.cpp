/*
 * Runs one action from the command line and turns its result into an exit status. The first
 * argument selects an entry of kActions, the operand count is checked against that entry, and its
 * function then receives the operands without the flag. Errors are thrown by the actions and
 * caught in one place, where the entry's own prefix is put before the text.
 */
#include "command_line.h"

#include <exception>
#include <string>
#include <vector>

#include "../export/onnx_export.h"
#include "../storage/commands.h"
#include "../storage/model_transfer.h"
#include "../storage/safe_file.h"
#include "app_config.h"
#include "unicode_text.h"

namespace quorvane::app {
namespace {

// The operand count excludes the flag and is checked before run is called, so the functions index
// their operands directly.
struct Action {
    std::string_view flag;
    std::size_t operands;
    std::string_view usage;
    std::string_view failurePrefix;
    // Returns what the action prints on standard output (nothing for an export).
    std::function<std::string(std::span<const std::string_view> operands,
                              const std::function<std::filesystem::path()>& dataDir)>
        run;
};

std::filesystem::path operandPath(std::string_view operand) { return std::filesystem::path(std::string(operand)); }

std::string exportOnnx(std::span<const std::string_view> operands, const std::function<std::filesystem::path()>&) {
    const std::vector<std::uint8_t> model = storage::readModelFile(operandPath(operands[0]));
    // The conversion is finished before replaceOutsideFile is entered, so a model that cannot be
    // converted leaves the output file untouched.
    storage::replaceOutsideFile(operandPath(operands[1]), exporting::onnxFromModel(model, kVersion));
    return {};
}

std::string importModel(std::span<const std::string_view> operands,
                        const std::function<std::filesystem::path()>& dataDir) {
    // The newline puts the new id on a line of its own for the calling script.
    return storage::modelImport(dataDir(), operandPath(operands[0])) + "\n";
}

std::string exportModel(std::span<const std::string_view> operands,
                        const std::function<std::filesystem::path()>& dataDir) {
    const std::vector<std::uint8_t> model = storage::modelLoad(dataDir(), std::string(operands[0]));
    storage::replaceOutsideFile(operandPath(operands[1]), model);
    return {};
}

const Action kActions[] = {
    {"--export-onnx", 2, "quorvane --export-onnx <modèle.qvmodel> <sortie.onnx>",
     "exportation ONNX impossible : ", exportOnnx},
    {"--import-model", 1, "quorvane --import-model <fichier.qvmodel>", "importation impossible : ", importModel},
    {"--export-model", 2, "quorvane --export-model <identifiant> <fichier.qvmodel>",
     "exportation impossible : ", exportModel},
};

void writeUsage(std::ostream& err) {
    err << "usage :\n";
    for (const Action& action : kActions) err << "  " << action.usage << "\n";
}

}  // namespace

std::optional<int> runCommandLineAction(std::span<const std::string_view> arguments,
                                        const std::function<std::filesystem::path()>& dataDir, std::ostream& out,
                                        std::ostream& err) {
    if (arguments.empty()) return std::nullopt;
    const Action* action = nullptr;
    for (const Action& candidate : kActions) {
        if (arguments[0] == candidate.flag) action = &candidate;
    }
    // An unknown first argument is not an error here: nullopt lets start-up go on, as it must for
    // flags such as --automation.
    if (!action) return std::nullopt;
    // The size includes the flag: --export-onnx has 2 operands, so exactly 3 arguments are
    // accepted, and extra ones are refused too.
    if (arguments.size() != 1 + action->operands) {
        err << "Quorvane : " << action->flag << " attend " << action->operands
            << (action->operands == 1 ? " argument" : " arguments") << ".\n";
        writeUsage(err);
        return kExitUsage;
    }
    try {
        // An action that throws has printed nothing on out, because its text is only written once
        // it has returned.
        out << action->run(arguments.subspan(1), dataDir) << std::flush;
        return 0;
    } catch (const std::exception& error) {
        err << "Quorvane : " << action->failurePrefix << toValidUtf8(error.what()) << "\n";
        return kExitActionFailed;
    }
}

}  // namespace quorvane::app
