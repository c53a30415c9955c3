/*
 * Builds the list that requests are matched against: data_location, which takes no arguments and
 * runs on the main thread, then the storage commands.
 */
#include "command_table.h"

#include "storage_commands.h"
#include "unicode_text.h"

namespace quorvane::app {

CommandOutcome dataLocation(const CommandCall& call) { return nlohmann::json(pathText(call.dataDir)); }

std::vector<CommandSpec> hostCommands() {
    std::vector<CommandSpec> commands;
    commands.push_back({"data_location", false, {}, RunsOn::MainThread, dataLocation});
    appendStorageCommands(commands);
    return commands;
}

}  // namespace quorvane::app
