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
    for (KeyCode code : held.keys) {
        if (auto event = desktop.createKeyboardEvent(code, false)) desktop.post(*event);
    }
}

}  // namespace kestrim
