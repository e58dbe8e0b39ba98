#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/image.h"

namespace kestrim {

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
};

}  // namespace kestrim
