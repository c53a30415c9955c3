// The application's context: everything fixed before the window exists (the embedded
// interface files and the command table), built once at start-up.
#pragma once

#include <span>
#include <stdexcept>
#include <vector>

#include "command_dispatcher.h"
#include "embedded_files.h"

namespace quorvane::app {

// Provided by the generated source of the interface build.
std::span<const EmbeddedFile> interfaceFiles();
// Provided by the generated source of bridge.js.
std::string_view bridgeScript();

struct AppContext {
    EmbeddedFiles files;
    std::vector<CommandSpec> commands;
    std::string_view bridgeScript;
};

// Throws std::runtime_error when the context cannot be built: an executable without the
// interface's start page could only ever show an empty window.
AppContext buildAppContext(std::span<const EmbeddedFile> files, std::string_view bridge);

}  // namespace quorvane::app
