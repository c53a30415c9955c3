#include "security_policy.h"

#include "app_config.h"

namespace quorvane::app {

std::string documentPolicy() {
    return std::string(
               "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
               "img-src 'self' data: blob:; worker-src 'self' blob:; connect-src ") +
           std::string(kBridgeEndpoint) + "; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";
}

std::string workerPolicy() {
    return std::string("default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src ") +
           std::string(kOrigin) + "/assets/; object-src 'none'; base-uri 'none'";
}

bool isWorkerScript(std::string_view path) {
    constexpr std::string_view prefix = "/assets/engine.worker-";
    return path.starts_with(prefix) && path.ends_with(".js") && path.find('/', prefix.size()) == std::string_view::npos;
}

std::optional<std::string> policyFor(std::string_view path) {
    if (path == "/index.html") return documentPolicy();
    if (isWorkerScript(path)) return workerPolicy();
    return std::nullopt;
}

}  // namespace quorvane::app
