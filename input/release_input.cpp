#include "input/release_input.h"

#include "input/pointer_location.h"
#include "input/mouse_button_table.h"

namespace kestrim {

void releaseAllInput(DaemonState& state, Desktop& desktop) {
    const HeldInput::Taken held = state.takeHeldInput();
    if (held.buttons.empty() && held.keys.empty()) return;
    const Point at = currentPointerLocation(desktop);
    for (MouseButton button : held.buttons) {
        if (auto event = desktop.createMouseEvent(mouseButtonEvents(button).release, at, button))
            desktop.post(*event);
    }
    // With no modifier flag: nothing is held once these are up, and a key's
    // release must not report its own modifier still down.
    for (KeyCode code : held.keys) {
        if (auto event = desktop.createKeyboardEvent(code, false)) {
            event->flags = 0;
            desktop.post(*event);
        }
    }
}

}  // namespace kestrim
