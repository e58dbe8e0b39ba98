#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestrim::wayland {

// The evdev codes of the text slots: from 126 up to the last keycode an XKB
// keymap commonly holds, less those of the US layout's keys up there (Menu,
// F13..F20).
std::span<const uint32_t> slotCodes();

// A keymap of the agent's own, compiled and ready to upload.
struct CompiledKeymap {
    std::string text;  // as libxkbcommon writes it, for the compositor to compile again
    // The modifier masks of this keymap.
    uint32_t shift = 0, capsLock = 0, control = 0, alt = 0, super = 0;
};

// The US layout's keys plus one key per text slot holding `slots[i]` (none
// for NoSymbol). Nothing when libxkbcommon refuses it.
std::optional<CompiledKeymap> compileKeymap(xkb_context* context, std::span<const xkb_keysym_t> slots);

}  // namespace kestrim::wayland
