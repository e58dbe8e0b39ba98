#pragma once

#include <cstdint>

#include "platform/image.h"

namespace kestrim::wayland {

// How the compositor's buffer of an output is turned into the picture the
// output shows: the buffer holds what the device scans out, so an output
// rotated or flipped (wl_output's transform) holds its picture turned.
struct OutputTurn {
    int clockwiseDegrees = 0;  // 0, 90, 180 or 270, after the mirroring
    bool mirrored = false;     // left and right swapped first
    bool operator==(const OutputTurn&) const = default;
};
OutputTurn turnOf(int32_t transform);

// The output's buffer `buffer` (its rows bottom to top when `yInverted`),
// scaled and turned into the picture the output shows, `width` by `height`
// pixels, into `to` (rows packed, 4 bytes a pixel).
void drawOutputPicture(const ImageView& buffer, bool yInverted, int32_t transform, int width, int height, uint8_t* to);

}  // namespace kestrim::wayland
