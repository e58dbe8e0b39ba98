#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>
#include <span>

#include "platform/input_event.h"

namespace kestrim::linux_common {

// One key of the US layout, as the Linux backends that press keys by evdev
// code see it: its code, what it types alone and with Shift (none: the same
// keysym).
struct UsKey {
    uint32_t evdevCode;
    xkb_keysym_t plain;
    xkb_keysym_t shifted = XKB_KEY_NoSymbol;
};

// Every key of the layout: the keys a chord names and those typing reaches
// without Shift.
std::span<const UsKey> usKeys();

// The evdev code of the key whose plain keysym is `keysym`, if the layout has one.
std::optional<uint32_t> usKeyTyping(xkb_keysym_t keysym);

// The evdev code of the key a virtual key code names (Command is the left
// Super key); nothing for codes the agent never sends.
std::optional<uint32_t> usKeyOfKeyCode(KeyCode code);

}  // namespace kestrim::linux_common
