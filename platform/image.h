#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace kestrim {

// A view of pixels in memory: 4 bytes a pixel in the order blue, green, red
// and one unused byte, rows top to bottom, `stride` bytes from one row to the
// next. Whoever hands out the view says how long the pixels stay valid.
struct ImageView {
    // Null when the pixels lie only in platformBuffer, not mapped for the
    // CPU (a captured frame on macOS): only an encoder of that backend can
    // read them then.
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0;
    // The capture backend's own buffer holding these pixels, when it has one
    // (a CoreVideo pixel buffer on macOS), so that an encoder of the same
    // backend can read them where they already are; null otherwise. Valid as
    // long as the pixels.
    const void* platformBuffer = nullptr;
};

// Rows `top` up to, not including, `bottom` of an image; where a change is
// described, only columns `left` up to `right` of those rows changed (by
// default any column may have).
struct RowSpan {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = std::numeric_limits<int>::max();
    bool operator==(const RowSpan&) const = default;
};

}  // namespace kestrim
