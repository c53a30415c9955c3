// The window shell: one window whose surface is a web view showing the embedded
// interface, with the command bridge behind it. Declared here for start-up; each platform's
// shell (host/shell/ for GTK + WebKitGTK) implements it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app_context.h"

namespace quorvane::shell {

// A failure to start the toolkit or open the window; what() is the shell's own text.
class ShellError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ShellOptions {
    // Lets a WebDriver client drive the view (test runs only).
    bool automation = false;
    // Test runs only: the folder every folder choice answers with, without a dialog (a save
    // goes there, under the name offered).
    std::optional<std::filesystem::path> chosenFolder;
    // Test runs only: the file every choice of a file to open answers with.
    std::optional<std::filesystem::path> chosenFile;
};

// Starts the toolkit. Throws ShellError (no display, for instance).
void initialiseToolkit(int& argc, char**& argv);

// The open main window; destroying it releases the view.
class MainWindow {
  public:
    virtual ~MainWindow() = default;
    // True while a command still runs on the worker pool (a download, for instance).
    virtual bool hasRunningCommands() const = 0;
    // Brings the window in front of the others (a second start on the same data folder).
    // False when the window is already closing.
    virtual bool present() = 0;
};

// Opens the main window on the start page, serving `context` and answering commands
// in `dataDir`. `context` must outlive the window. Throws ShellError.
std::unique_ptr<MainWindow> openMainWindow(const app::AppContext& context, const std::filesystem::path& dataDir,
                                           const ShellOptions& options);

// Runs the event loop until the main window is closed.
void runEventLoop();

}  // namespace quorvane::shell
