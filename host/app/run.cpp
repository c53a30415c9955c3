#include "run.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_config.h"
#include "app_context.h"
#include "command_line.h"
#include "data_dir.h"
#include "platform.h"
#include "window_shell.h"

namespace quorvane::app {
namespace {

// The context holds the large generated tables; it is built on a thread of its own with
// a generous stack so its construction never depends on the main thread's stack size.
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

std::optional<AppContext> buildContextOnOwnThread() {
    std::optional<AppContext> context;
    const bool ran = shell::runOnThreadWithStack(kContextStackBytes, [&] {
        try {
            context.emplace(buildAppContext(interfaceFiles(), bridgeScript()));
        } catch (...) {
            context.reset();
        }
    });
    if (!ran) return std::nullopt;
    return context;
}

void printLine(std::string_view text) {
    const std::string line = std::string(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

int fatal(std::string_view text) {
    printLine(std::string(kFatalPrefix) + std::string(text));
    return kExitSetupFailed;
}

bool hasFlag(int argc, char** argv, std::string_view flag) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == flag) return true;
    }
    return false;
}

// The value of "--name=value" among the arguments, if given.
std::optional<std::string> flagValue(int argc, char** argv, std::string_view prefix) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument.starts_with(prefix)) return std::string(argument.substr(prefix.size()));
    }
    return std::nullopt;
}

shell::ShellOptions shellOptions(int argc, char** argv) {
    shell::ShellOptions options;
    options.automation = hasFlag(argc, argv, kAutomationFlag);
    // Only a test run may skip the learner's own choice of a folder.
    if (options.automation) {
        if (const std::optional<std::string> folder = flagValue(argc, argv, kChosenFolderFlag)) {
            options.chosenFolder = std::filesystem::path(*folder);
        }
        if (const std::optional<std::string> file = flagValue(argc, argv, kChosenFileFlag)) {
            options.chosenFile = std::filesystem::path(*file);
        }
    }
    return options;
}

}  // namespace

int run(int argc, char** argv) {
    // A scripted action needs neither the window nor the claim on the data folder: it may run
    // beside an open window.
    const std::vector<std::string_view> arguments(argc > 1 ? argv + 1 : argv, argc > 1 ? argv + argc : argv);
    const auto dataDir = [] { return resolveDataDir(shell::dataDirPlatform()); };
    if (const std::optional<int> status = runCommandLineAction(arguments, dataDir, std::cout, std::cerr)) {
        return *status;
    }
    try {
        // Settled first: a second copy on the same folder only forwards the request and ends,
        // without a window or the interface's files.
        const std::filesystem::path dataDir = resolveDataDir(shell::dataDirPlatform());
        const app::DataDirClaim claim = shell::claimDataDir(dataDir);
        if (claim.outcome == ClaimOutcome::OtherCopyAnswered) {
            printLine(kAlreadyOpenText);
            return 0;
        }
        if (claim.outcome == ClaimOutcome::OtherCopySilent) return fatal(kAlreadyOpenSilentText);

        const std::optional<AppContext> context = buildContextOnOwnThread();
        if (!context) return kExitContextFailed;

        const shell::ShellOptions options = shellOptions(argc, argv);
        shell::initialiseToolkit(argc, argv);
        const std::unique_ptr<shell::MainWindow> window = shell::openMainWindow(*context, dataDir, options);
        std::unique_ptr<shell::RequestWatch> watch;
        if (claim.claim) watch = shell::watchRequests(*claim.claim, [&window] { return window->present(); });
        shell::runEventLoop();
        if (window->hasRunningCommands()) {
            // A command still running (a download) is abandoned with the process; ending
            // here keeps it from racing the teardown of the libraries it uses.
            std::fflush(stdout);
            std::_Exit(0);
        }
    } catch (const std::exception& error) {
        return fatal(error.what());
    }
    return 0;
}

}  // namespace quorvane::app
