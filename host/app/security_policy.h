// Content security policies sent with the embedded files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane::app {

// The document's policy. The page may load only its own files and may reach nothing but
// the command bridge's endpoint: every download goes through the host.
std::string documentPolicy();

// The engine worker's policy. A dedicated worker does not inherit the document's policy
// but takes the one sent with its own script, so it gets its own: its scripts, the
// compilation of its WebAssembly module, and the fetch of that module's file. Sending no
// policy here would leave the worker unrestricted.
std::string workerPolicy();

// The policy of the workers that only compute on what the page hands them (the diagram
// painter, the MNIST decoder and inflater): their scripts only, no fetch, no compilation.
std::string scriptsOnlyWorkerPolicy();

// The policy of the worker that reads the MNIST files through the command bridge for the page:
// its scripts, and that one command.
std::string fileReaderWorkerPolicy();

// True for the engine worker's script ("/assets/engine.worker-<hash>.js").
bool isWorkerScript(std::string_view path);

// The policy to send with a file, if any: the document and the worker scripts carry one;
// other scripts run under the policy of the context that loads them.
std::optional<std::string> policyFor(std::string_view path);

}  // namespace quorvane::app
