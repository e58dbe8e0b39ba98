#pragma once

#include <optional>

namespace kestrim::x11 {

// When a change on the monitor has settled enough to grab. A client's
// drawing often reaches the server as several requests (Xlib cuts a large
// image into strips of 256 KiB), and the server serves other clients between
// them: a grab taken at the first damage shows half of the change, and the
// rest waits a whole frame interval. So a grab that damage woke from idle
// waits until no damage has come for kQuietSeconds, but never longer than
// kLongestWaitSeconds after the first. Damage that came while a grab was
// due anyway (the stream busy or paced) has had its time and waits for
// nothing more.
//
// Times are seconds of one monotonic clock.
// Threads: none of its own; the grab thread owns it.
class DamageSettle {
public:
    static constexpr double kQuietSeconds = 0.002;
    static constexpr double kLongestWaitSeconds = 0.010;

    // Damage seen at `now`; `fromIdle` when nothing was waiting to be grabbed before it.
    void damaged(double now, bool fromIdle);
    // A grab took the monitor as it is now.
    void grabbed();
    // The earliest moment to grab; none when a grab need not wait.
    std::optional<double> settledAt() const;

private:
    std::optional<double> firstDamage_;  // of the change being waited for
    double lastDamage_ = 0;
};

}  // namespace kestrim::x11
