// The host's commands: their names, arguments and the thread each runs on.
#pragma once

#include <vector>

#include "command_dispatcher.h"

namespace quorvane::app {

// Built once at start-up and kept for the life of the process (prepared calls refer to it).
// Holds data_location and the storage commands.
std::vector<CommandSpec> hostCommands();

// The data directory as the page sees it: the path as Unicode text.
CommandOutcome dataLocation(const CommandCall& call);

}  // namespace quorvane::app
