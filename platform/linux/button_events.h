#pragma once

#include <linux/input-event-codes.h>

#include <cstdint>
#include <optional>

#include "platform/input_event.h"

namespace kestrim::linux_common {

// A desktop's codes for the three buttons the protocol knows.
struct ButtonCodes {
    uint32_t left, middle, right;
};

// The evdev codes, which the Wayland and GNOME desktops take.
inline constexpr ButtonCodes kEvdevButtons{BTN_LEFT, BTN_MIDDLE, BTN_RIGHT};

struct ButtonEvent {
    uint32_t button;
    bool press;
};

// The button a mouse event presses or lets go, in `codes`; nothing for moves
// and drags, which are motion alone (a button held down makes motion a drag).
std::optional<ButtonEvent> buttonEventOf(MouseEventType type, const ButtonCodes& codes);

}  // namespace kestrim::linux_common
