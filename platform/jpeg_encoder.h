#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/image.h"

namespace kestrim {

// What an encoder that keeps the last frame it made may reuse of it.
struct EncodeHint {
    // Nothing is reused: a keyframe.
    bool fresh = false;
    // Where known, the rows (and columns within them) that may differ from
    // the image of the previous call; every other pixel is the same. Unknown: any row may differ.
    std::optional<std::vector<RowSpan>> changedRows;
};

// Compresses captured images to JPEG.
//
// Threads: one call at a time (the frame pipeline's delivery queue is its
// only caller); an encoder keeps its compressor and output buffer from one
// call to the next.
class JpegEncoder {
public:
    virtual ~JpegEncoder() = default;

    // A complete JPEG image of `image` at `quality`, from 0 (worst) to 1
    // (best); nothing when it cannot be encoded. The bytes stay valid until
    // the next call.
    virtual std::optional<std::span<const uint8_t>> encodeJpeg(const ImageView& image, double quality) = 0;
    // The same for the next frame of a stream, where `hint` says what may
    // have changed since the image of the previous call. An encoder that
    // keeps nothing of earlier frames encodes the whole image (the default).
    virtual std::optional<std::span<const uint8_t>> encodeFrame(const ImageView& image, double quality,
                                                               const EncodeHint& hint) {
        (void)hint;
        return encodeJpeg(image, quality);
    }
};

}  // namespace kestrim
