#pragma once

#include <spa/pod/builder.h>

#include <cstdint>
#include <vector>

namespace kestrim::gnome {

// mutter draws the pointer's image at this size, whatever the pointer's own:
// cursor metadata with room for less silently goes missing.
inline constexpr uint32_t kCursorBitmapSide = 384;

// What the agent's screen-cast consumer asks PipeWire for, built into `b`.
// The pods live as long as the builder's buffer.
//
// The video it takes: BGRx or BGRA (the agent's pixel order) of any size,
// at most `maxFramesPerSecond` frames a second.
const spa_pod* videoFormats(spa_pod_builder& b, int maxFramesPerSecond);
// Once the format is fixed: buffers of `stride` by `height` in shared
// memory, with a header, the pointer's metadata and damage, where mutter
// sends them.
std::vector<const spa_pod*> bufferParams(spa_pod_builder& b, int32_t stride, int32_t height);

}  // namespace kestrim::gnome
