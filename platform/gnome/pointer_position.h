#pragma once

#include <mutex>
#include <optional>

#include "core/clock.h"
#include "platform/geometry.h"

namespace kestrim::gnome {

// Where the pointer is. mutter tells no client; the screen cast tells where
// it drew it, with each frame and with each move between frames, but only
// while a stream runs, and a frame or two late. So the position is the one
// the agent last moved the pointer to until the stream confirms it, or
// kSettleSeconds have passed without: a sighting then wins, so a pointer
// moved by hand shows while streaming. Sightings that come before the
// stream caught up with the agent's move show where the pointer was.
//
// Threads: any; a leaf lock of its own.
class PointerPosition {
public:
    static constexpr double kSettleSeconds = 0.25;
    // A sighting this close to the agent's move confirms it: mutter keeps
    // whole pixels.
    static constexpr double kSamePlace = 1.0;

    explicit PointerPosition(Clock& clock) : clock_(clock) {}

    // The agent moved the pointer to `to`.
    void moved(Point to);
    // The stream shows the pointer at `at`.
    void seen(Point at);
    // The last known position; nothing before the first move or sighting.
    std::optional<Point> location() const;

private:
    Clock& clock_;
    mutable std::mutex lock_;
    std::optional<Point> position_;
    std::optional<double> unconfirmedSince_;  // when the agent's last move was made, until a sighting confirms it
};

}  // namespace kestrim::gnome
