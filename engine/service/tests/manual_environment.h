#pragma once

// A hand-driven clock and timer for the engine service: time moves only when the test says
// so (or by a fixed amount per clock read, standing in for computing time), and the timer
// fires only when the test fires it.

#include <optional>
#include <vector>

#include "service/engine_environment.h"
#include "service/engine_service.h"

namespace quorvane {

class ManualEnvironment final : public EngineEnvironment {
  public:
    double now = 1000;
    double advancePerRead = 0;
    double wallClock = 1765800000123.0;  // 2025-12-15T12:00:00.123Z
    std::optional<double> timerDue;
    std::vector<double> armedDelays;

    double nowMs() override {
        const double t = now;
        now += advancePerRead;
        return t;
    }
    double wallClockMs() override { return wallClock; }
    void armTimer(double delayMs) override {
        timerDue = now + delayMs;
        armedDelays.push_back(delayMs);
    }
    void cancelTimer() override { timerDue.reset(); }

    // Moves the clock to the pending timer's due time and fires it; false when none is pending.
    bool fireTimer(EngineService& service) {
        if (!timerDue) return false;
        if (*timerDue > now) now = *timerDue;
        timerDue.reset();
        service.onTimer();
        return true;
    }
};

}  // namespace quorvane
