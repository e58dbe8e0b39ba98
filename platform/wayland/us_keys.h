#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>
#include <span>

namespace kestrim::wayland {

// One key of the US layout the agent's keymap starts from: its evdev code,
// what it types alone and with Shift (none: the same keysym).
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

}  // namespace kestrim::wayland
