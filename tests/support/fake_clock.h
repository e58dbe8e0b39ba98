#pragma once

#include <atomic>

#include "core/clock.h"

namespace kestrim::test {

// Time that moves only when told to, or when someone sleeps.
class FakeClock final : public Clock {
public:
    double now() const override { return now_.load(); }
    void sleepFor(double seconds) override { advance(seconds); }
    void advance(double seconds) {
        double t = now_.load();
        while (!now_.compare_exchange_weak(t, t + seconds)) {
        }
    }
    void set(double t) { now_.store(t); }

private:
    std::atomic<double> now_{1000.0};
};

}  // namespace kestrim::test
