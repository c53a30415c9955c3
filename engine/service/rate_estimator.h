#pragma once

// Images per second over roughly the last two seconds: a sliding window of (time, samples
// seen) pairs. Two pairs are always kept so that a slow "paced" run (one image every two
// seconds or more) still shows a rate.

#include <cstdint>
#include <deque>

namespace quorvane {

class RateEstimator {
  public:
    void addSample(double nowMs, std::int64_t samplesSeen);
    void clear() { samples_.clear(); }

    // 0 with fewer than two pairs or when no time has passed between the oldest and newest.
    double imagesPerSecond() const;

  private:
    struct Sample {
        double timeMs;
        std::int64_t seen;
    };
    static constexpr double kWindowMs = 2000;
    std::deque<Sample> samples_;
};

}  // namespace quorvane
