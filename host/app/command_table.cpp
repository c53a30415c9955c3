#include "command_table.h"

#include "unicode_text.h"

#if QUORVANE_WITH_STORAGE
#include "storage_commands.h"
#endif

namespace quorvane::app {

CommandOutcome dataLocation(const CommandCall& call) { return nlohmann::json(pathText(call.dataDir)); }

std::vector<CommandSpec> hostCommands() {
    std::vector<CommandSpec> commands;
    commands.push_back({"data_location", false, {}, RunsOn::MainThread, dataLocation});
#if QUORVANE_WITH_STORAGE
    appendStorageCommands(commands);
#endif
    return commands;
}

}  // namespace quorvane::app
