#pragma once

namespace kestrim {

// The agent's one source of time. Every throttle, timeout and periodic loop
// reads and waits through it, so tests drive time by hand.
//
// Threads: callable from any thread.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic scale; only differences are meaningful.
    virtual double now() const = 0;
    virtual void sleepFor(double seconds) = 0;
};

// Monotonic time and real sleeping.
class SystemClock final : public Clock {
public:
    double now() const override;
    void sleepFor(double seconds) override;
};

}  // namespace kestrim
