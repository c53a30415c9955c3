// The actions a script can run without a window (nor the toolkit):
//
//   quorvane --export-onnx <modèle.qvmodel> <sortie.onnx>    a model file as an ONNX model
//   quorvane --import-model <fichier.qvmodel>                into the data folder; prints the new id
//   quorvane --export-model <identifiant> <fichier.qvmodel>  a stored model out of the data folder
//
// Each checks its files as the window's own actions do, and writes its output safely (a
// temporary file beside it, renamed over it once complete). A failure writes one French line on
// standard error and ends with status 1; wrong arguments write the usage and end with status 2.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace quorvane::app {

inline constexpr int kExitActionFailed = 1;
inline constexpr int kExitUsage = 2;

// The exit status of the action the arguments (without the program's name) ask for, or nullopt
// when they ask for none: the window starts then. `dataDir` is only asked for by the actions
// that use the data folder.
std::optional<int> runCommandLineAction(std::span<const std::string_view> arguments,
                                        const std::function<std::filesystem::path()>& dataDir, std::ostream& out,
                                        std::ostream& err);

}  // namespace quorvane::app
