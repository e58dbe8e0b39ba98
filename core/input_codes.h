#pragma once

#include <cstdint>

namespace kestrim {

// The protocol's names for what a command presses: the buttons of C, and the
// virtual key codes and modifier flags of K and T. The daemon state keeps
// them as held input; each desktop maps them onto its own buttons and keys.

// Mouse buttons: 0 left, 1 right, 2 center.
using MouseButton = uint32_t;
inline constexpr MouseButton kLeftButton = 0;
inline constexpr MouseButton kRightButton = 1;
inline constexpr MouseButton kCenterButton = 2;

// Virtual key codes of the desktop's keyboard (the macOS numbering, on every backend).
using KeyCode = uint16_t;

// Modifier flag bits carried by events (the macOS ones, on every backend).
using EventFlags = uint64_t;
inline constexpr EventFlags kFlagShift = 0x20000;
inline constexpr EventFlags kFlagControl = 0x40000;
inline constexpr EventFlags kFlagAlternate = 0x80000;
inline constexpr EventFlags kFlagCommand = 0x100000;

}  // namespace kestrim
