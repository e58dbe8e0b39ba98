#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/daemon_state.h"
#include "platform/desktop.h"

namespace kestrim {

inline constexpr double kMaxRelativeStep = 32768.0;
inline constexpr int32_t kMaxScrollAmount = 2000;

// One move to `to`: a drag of the first held button (left, then right, then
// center), or a plain move when none is held.
void postPointerMove(DaemonState& state, Desktop& desktop, Point to);

// M: moves by (dx, dy) from where the pointer is, each step clamped, and
// keeps the pointer on the main display, bringing it back from any other.
// Steps that are not finite are ignored.
void movePointerBy(DaemonState& state, Desktop& desktop, double dx, double dy);

// A: moves to the fractions (x, y) of the main display, each clamped to
// 0..1, unrounded; then performs the action keyword, if any, there.
// Fractions that are not finite are ignored, action included.
void movePointerTo(DaemonState& state, Desktop& desktop, double x, double y,
                   std::optional<std::string_view> action);

// S: one pixel scroll event, each amount clamped; the first amount goes to
// the horizontal wheel, the second to the vertical one.
void scrollBy(Desktop& desktop, int32_t horizontal, int32_t vertical);

}  // namespace kestrim
