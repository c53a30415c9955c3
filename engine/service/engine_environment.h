#pragma once

// What the engine service needs from the thread it runs on: a monotonic clock, the date,
// and one single-shot timer. The worker backs these with performance.now() and setTimeout; native
// tests back them with a fake clock so that the whole protocol runs deterministically.

namespace quorvane {

class EngineEnvironment {
  public:
    virtual ~EngineEnvironment() = default;

    // Milliseconds of a monotonic clock with sub-millisecond resolution.
    virtual double nowMs() = 0;

    // Milliseconds since 1970-01-01T00:00:00Z: the creation time written into model files.
    virtual double wallClockMs() = 0;

    // Schedules one call of the service's onTimer() after delayMs, replacing any pending one.
    virtual void armTimer(double delayMs) = 0;

    // Drops the pending timer, if any; harmless when none is pending.
    virtual void cancelTimer() = 0;
};

}  // namespace quorvane
