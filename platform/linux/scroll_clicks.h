#pragma once

#include <cstdint>

namespace kestrim::linux_common {

// X11 wheels scroll in clicks; pixel amounts are turned into one click per
// 30 pixels, about what a click scrolls on the desktop the protocol comes from.
inline constexpr int32_t kPixelsPerScrollClick = 30;

// One wheel axis: whole clicks for each amount, with the remainder carried to
// the next amount in the same direction, so a stream of small amounts still
// scrolls. A change of direction drops the remainder; a zero amount keeps it.
//
// Threads: none of its own; its owner guards it.
class ScrollAxis {
public:
    // Signed click count for `pixels`: positive scrolls up (or left).
    int32_t clicksFor(int32_t pixels);

private:
    int32_t remainder_ = 0;
};

}  // namespace kestrim::linux_common
