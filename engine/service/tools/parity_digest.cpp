// Runs a fixed short training through the engine service natively and prints the digest of
// what it produced. The Node tests run the same messages through the WebAssembly build and
// must print the same digest: the engine promises bit-identical numbers on both.
//
// Output: one JSON line {"digest": "<16 hex digits>", "params": <count>, "history": <count>}.

#include <cstdio>
#include <vector>

#include "service/engine_service.h"
#include "tests/manual_environment.h"
#include "tools/parity_run.h"
#include "tools/synthetic_digits.h"

int main() {
    using namespace quorvane;
    ManualEnvironment environment;
    environment.advancePerRead = 0.01;
    std::vector<json> outbox;
    EngineService service(environment, [&](json&& message) { outbox.push_back(std::move(message)); });

    for (json& message : parityRunMessages()) {
        service.handle(std::move(message));
        while (environment.fireTimer(service)) {}
    }
    const ParityDigest digest = parityDigest(outbox);
    std::printf("{\"digest\": \"%016llx\", \"params\": %zu, \"history\": %zu}\n",
                static_cast<unsigned long long>(digest.value), digest.paramCount, digest.historyCount);
    return digest.paramCount > 0 ? 0 : 1;
}
