#include "input/pointer_motion.h"

#include <algorithm>
#include <cmath>

#include "input/mouse_buttons.h"
#include "input/pointer_location.h"

namespace kestrim {
namespace {

struct MoveEvent {
    MouseEventType type;
    MouseButton button;
};

MoveEvent moveEventFor(std::optional<MouseButton> held) {
    if (!held) return {MouseEventType::MouseMoved, kLeftButton};
    switch (*held) {
    case kRightButton: return {MouseEventType::RightMouseDragged, kRightButton};
    case kCenterButton: return {MouseEventType::OtherMouseDragged, kCenterButton};
    default: return {MouseEventType::LeftMouseDragged, kLeftButton};
    }
}

}  // namespace

void postPointerMove(DaemonState& state, Desktop& desktop, Point to) {
    const MoveEvent move = moveEventFor(state.firstHeldButton());
    if (auto event = desktop.createMouseEvent(move.type, to, move.button)) desktop.post(*event);
}

void movePointerBy(DaemonState& state, Desktop& desktop, double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    const Point from = currentPointerLocation(desktop);
    const Rect display = desktop.mainDisplayBounds();
    const double nx = from.x + std::clamp(dx, -kMaxRelativeStep, kMaxRelativeStep);
    const double ny = from.y + std::clamp(dy, -kMaxRelativeStep, kMaxRelativeStep);
    // Upper bound first: a display under one point wide still yields its origin.
    postPointerMove(state, desktop,
                    Point{std::max(display.x, std::min(nx, display.maxX() - 1)),
                          std::max(display.y, std::min(ny, display.maxY() - 1))});
}

void movePointerTo(DaemonState& state, Desktop& desktop, double x, double y,
                   std::optional<std::string_view> action) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    const Rect display = desktop.mainDisplayBounds();
    const Point to{std::max(display.width - 1, 1.0) * std::clamp(x, 0.0, 1.0) + display.x,
                   std::max(display.height - 1, 1.0) * std::clamp(y, 0.0, 1.0) + display.y};
    postPointerMove(state, desktop, to);
    if (action) performAbsoluteAction(state, desktop, *action, to);
}

void scrollBy(Desktop& desktop, int32_t horizontal, int32_t vertical) {
    const int32_t h = std::clamp(horizontal, -kMaxScrollAmount, kMaxScrollAmount);
    const int32_t v = std::clamp(vertical, -kMaxScrollAmount, kMaxScrollAmount);
    if (auto event = desktop.createScrollEvent(v, h, 0)) desktop.post(*event);
}

}  // namespace kestrim
