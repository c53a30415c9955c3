/*
 * Gathers the embedded files, the host's commands and the bridge script into one context, and
 * throws when the start page is absent or the script is empty.
 */
#include "app_context.h"

#include "command_table.h"

namespace quorvane::app {

AppContext buildAppContext(std::span<const EmbeddedFile> files, std::string_view bridge) {
    AppContext context{EmbeddedFiles(files), hostCommands(), bridge};
    if (!context.files.find("/index.html")) {
        throw std::runtime_error("les fichiers de l'interface ne contiennent pas /index.html");
    }
    if (bridge.empty()) {
        throw std::runtime_error("le script du pont de commandes est vide");
    }
    return context;
}

}  // namespace quorvane::app
