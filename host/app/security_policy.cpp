/*
 * Builds the content security policies as strings and chooses one by request path. policyFor()
 * tests exact names and the hashed worker pattern in turn, and a path that matches none gets no
 * policy.
 */
#include "security_policy.h"

#include "app_config.h"

namespace quorvane::app {

std::string documentPolicy() {
    return std::string(
               "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
               "img-src 'self' data: blob:; worker-src 'self' blob:; connect-src ") +
           bridgeEndpoint() + "; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";
}

std::string workerPolicy() {
    // The trailing slash of "/assets/" makes the source cover the paths below it; without the
    // slash it would match that single path only.
    return std::string("default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src ") +
           std::string(kOrigin) + "/assets/; object-src 'none'; base-uri 'none'";
}

std::string scriptsOnlyWorkerPolicy() {
    return "default-src 'none'; script-src 'self'; object-src 'none'; base-uri 'none'";
}

// The command name is joined straight onto the endpoint, which narrows connect-src from the whole
// bridge to one command.
std::string fileReaderWorkerPolicy() {
    return "default-src 'none'; script-src 'self'; connect-src " + bridgeEndpoint() +
           "mnist_read; object-src 'none'; base-uri 'none'";
}

namespace {

// "/assets/<name>.worker-<hash>.js", directly in the assets folder.
bool isAssetScript(std::string_view path, std::string_view name) {
    const std::string prefix = "/assets/" + std::string(name) + ".worker-";
    // "/assets/engine.worker-1a2b.js" passes; "/assets/engine.worker-x/y.js" fails because a slash
    // follows the prefix.
    return path.starts_with(prefix) && path.ends_with(".js") && path.find('/', prefix.size()) == std::string_view::npos;
}

}  // namespace

bool isWorkerScript(std::string_view path) { return isAssetScript(path, "engine"); }

std::optional<std::string> policyFor(std::string_view path) {
    if (path == "/index.html") return documentPolicy();
    if (isWorkerScript(path)) return workerPolicy();
    if (isAssetScript(path, "fetchBytes")) return fileReaderWorkerPolicy();
    // A new compute-only worker must be named here, or its script is sent without a policy.
    for (const std::string_view name : {"linkPainter", "foregroundPainter", "mnistDecoder", "inflate"}) {
        if (isAssetScript(path, name)) return scriptsOnlyWorkerPolicy();
    }
    return std::nullopt;
}

}  // namespace quorvane::app
