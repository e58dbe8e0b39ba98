#include "input/mouse_buttons.h"

#include <array>
#include <string>

#include "core/unicode_text.h"
#include "input/pointer_location.h"

namespace kestrim {
namespace {

struct AbsoluteAction {
    std::string_view keyword;
    std::string_view button;
    std::string_view action;
};

constexpr std::array<AbsoluteAction, 5> kAbsoluteActions{{
    {"click", "left", "click"},
    {"rclick", "right", "click"},
    {"dbl", "left", "dbl"},
    {"down", "left", "down"},
    {"up", "left", "up"},
}};

// A button pressed while K|chord|down holds modifiers carries their flags
// (a shift+click), as a key would.
void postButton(DaemonState& state, Desktop& desktop, MouseEventType type, Point at, MouseButton button,
                std::optional<int64_t> clickState = std::nullopt) {
    auto event = desktop.createMouseEvent(type, at, button);
    if (!event) return;
    event->clickState = clickState;
    if (const EventFlags flags = state.standingKeyFlags()) event->flags = flags;
    desktop.post(*event);
}

}  // namespace

MouseButtonEvents parseMouseButton(std::string_view name) {
    const std::string lower = unicode::toLower(name);
    if (lower == "right") return mouseButtonEvents(kRightButton);
    if (lower == "middle" || lower == "center") return mouseButtonEvents(kCenterButton);
    return mouseButtonEvents(kLeftButton);
}

void performButtonAction(DaemonState& state, Desktop& desktop, std::string_view buttonName,
                         std::string_view action, std::optional<Point> at) {
    const Point p = at ? *at : currentPointerLocation(desktop);
    const MouseButtonEvents b = parseMouseButton(buttonName);
    const std::string a = unicode::toLower(action);
    if (a == "down") {
        state.pressButton(b.button);
        postButton(state, desktop, b.press, p, b.button);
    } else if (a == "up") {
        postButton(state, desktop, b.release, p, b.button);
        state.releaseButton(b.button);
    } else if (a == "dbl") {
        state.pressButton(b.button);
        postButton(state, desktop, b.press, p, b.button, 1);
        postButton(state, desktop, b.release, p, b.button, 1);
        postButton(state, desktop, b.press, p, b.button, 2);
        postButton(state, desktop, b.release, p, b.button, 2);
        state.releaseButton(b.button);
    } else {
        state.pressButton(b.button);
        postButton(state, desktop, b.press, p, b.button);
        postButton(state, desktop, b.release, p, b.button);
        state.releaseButton(b.button);
    }
}

void performAbsoluteAction(DaemonState& state, Desktop& desktop, std::string_view keyword, Point at) {
    for (const auto& entry : kAbsoluteActions) {
        if (entry.keyword == keyword) {
            performButtonAction(state, desktop, entry.button, entry.action, at);
            return;
        }
    }
}

}  // namespace kestrim
