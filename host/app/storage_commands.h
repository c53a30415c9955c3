// The commands that work on the data directory's files, as bridge commands over the
// storage library's functions.
#pragma once

#include <vector>

#include "command_dispatcher.h"

namespace quorvane::app {

// The MNIST commands run on the worker pool (digests and decompression take a while and
// the page reads the four files at once; the import waits for the learner's choice of a
// folder), and so do the model exports and the model import (they wait for the learner's
// choice of a file); the others are quick and run on the main thread.
void appendStorageCommands(std::vector<CommandSpec>& commands);

}  // namespace quorvane::app
