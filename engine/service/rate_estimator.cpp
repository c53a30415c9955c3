/*
 * Keeps a sliding window of timed image counts and divides the gain between its two ends by the
 * time between them.
 */
#include "service/rate_estimator.h"

namespace quorvane {

void RateEstimator::addSample(double nowMs, std::int64_t samplesSeen) {
    samples_.push_back({nowMs, samplesSeen});
    while (samples_.size() > 2 && nowMs - samples_.front().timeMs > kWindowMs) samples_.pop_front();
}

double RateEstimator::imagesPerSecond() const {
    if (samples_.size() < 2) return 0;
    const Sample& oldest = samples_.front();
    const Sample& newest = samples_.back();
    if (newest.timeMs <= oldest.timeMs) return 0;
    // Example: 40 more images over 500 ms give 40 * 1000 / 500 = 80.
    return static_cast<double>(newest.seen - oldest.seen) * 1000.0 / (newest.timeMs - oldest.timeMs);
}

}  // namespace quorvane
