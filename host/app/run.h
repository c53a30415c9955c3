// The host's run function: start-up, then the event loop until the window closes.
#pragma once

namespace quorvane::app {

// Returns the process exit status: 0 after the window closed, 1 after the fatal
// start-up message, 101 when the application context could not be built. Arguments that ask
// for a command-line action (command_line.h) run it instead, without a window.
int run(int argc, char** argv);

}  // namespace quorvane::app
