#pragma once

#include <mutex>
#include <optional>

#include "core/clock.h"
#include "platform/geometry.h"

namespace kestrim::gnome {

// Where the pointer is. mutter tells no client; the screen cast tells where
// it drew it, with each frame and with each move between frames, but only
// while a stream runs, a frame or two late, and rounded down to a pixel
// that may be one short of it. So the position is the one the agent last
// moved the pointer to until the stream shows the pointer elsewhere, once
// it had kSettleSeconds to catch up with the move: a pointer moved by hand
// then shows while streaming. Sightings that come before the stream caught
// up show where the pointer was.
//
// Threads: any; a leaf lock of its own.
class PointerPosition {
public:
    static constexpr double kSettleSeconds = 0.25;
    // A sighting this close to the position shows the pointer there.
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
    std::optional<double> unconfirmedSince_;  // when the agent last moved it, until a sighting shows it there
};

}  // namespace kestrim::gnome
