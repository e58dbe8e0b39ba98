#pragma once

#include <optional>

#include "core/clock.h"

namespace kestrim {

// Decides, after each command, whether the events the desktop holds back go
// out now. While further command lines are already waiting, a burst's events
// go out together (one write for many moves), yet never later than
// `maxHoldSeconds` after the first of them; once the input has run dry they
// go out at once.
//
// Threads: the command loop's only.
class FlushPacer {
public:
    FlushPacer(Clock& clock, double maxHoldSeconds) : clock_(clock), maxHold_(maxHoldSeconds) {}

    // A command has run; `lineWaiting` tells whether the next one is already
    // there. True when the desktop should send what it holds now.
    bool afterCommand(bool lineWaiting);

private:
    Clock& clock_;
    double maxHold_;
    std::optional<double> holdingSince_;
};

}  // namespace kestrim
