#pragma once

// An engine service on a hand-driven clock, with the messages it posts collected in order.

#include <string>
#include <vector>

#include "service/engine_service.h"
#include "tests/manual_environment.h"
#include "tools/synthetic_digits.h"

namespace quorvane {

// 784 → 8 → 10, batches of 32, 2 epochs, history every 5 updates; with the harness's 1200
// training images and validationSize 100, an epoch is 1100 images in 35 batches.
inline json smallSetup() {
    return {{"name", "essai"},
            {"architecture", {{"inputSize", 784}, {"hidden", {8}}, {"outputSize", 10}, {"activation", "relu"}}},
            {"config",
             {{"learningRate", 0.05},
              {"momentum", 0.9},
              {"weightDecay", 0},
              {"batchSize", 32},
              {"epochs", 2},
              {"seed", 42},
              {"logEvery", 5}}},
            {"subset", json::object()},
            {"validationSize", 100}};
}

class EngineHarness {
  public:
    ManualEnvironment environment;
    std::vector<json> posted;
    EngineService service{environment, [this](json&& message) { posted.push_back(std::move(message)); }};

    void send(json message) { service.handle(std::move(message)); }

    // Datasets then setup, with the messages they caused cleared.
    void start(const json& setup = smallSetup()) {
        send(syntheticDatasetsMessage(1200, 200));
        send({{"type", "setup"}, {"setup", setup}});
        posted.clear();
    }

    // Fires the timer until it is no longer armed (bounded, in case it never stops).
    int drainTimer(int limit = 100000) {
        int ticks = 0;
        while (ticks < limit && environment.fireTimer(service)) ++ticks;
        return ticks;
    }

    std::vector<json> take() {
        std::vector<json> messages = std::move(posted);
        posted.clear();
        return messages;
    }

    std::vector<json> snapshots() const {
        std::vector<json> result;
        for (const json& message : posted) {
            if (message["type"] == "snapshot") result.push_back(message["snapshot"]);
        }
        return result;
    }

    json lastSnapshot() const {
        for (auto it = posted.rbegin(); it != posted.rend(); ++it) {
            if ((*it)["type"] == "snapshot") return (*it)["snapshot"];
        }
        return nullptr;
    }

    // The single reply of a request, or null.
    json reply(const std::string& type) const {
        for (const json& message : posted) {
            if (message["type"] == type) return message;
        }
        return nullptr;
    }
};

}  // namespace quorvane
