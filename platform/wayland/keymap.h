#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestrim::wayland {

// The evdev code of text slot 0; slot i is this plus i, up to the last
// keycode an XKB keymap commonly holds.
inline constexpr uint32_t kFirstSlotCode = 126;
inline constexpr size_t kSlotCount = 255 - 8 - kFirstSlotCode + 1;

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
