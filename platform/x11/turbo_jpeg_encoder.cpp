#include "platform/x11/turbo_jpeg_encoder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>

namespace kestrim::x11 {

TurboJpegEncoder::TurboJpegEncoder() : compressor_(tjInitCompress()) {}

TurboJpegEncoder::~TurboJpegEncoder() {
    if (buffer_) tjFree(buffer_);
    if (compressor_) tjDestroy(compressor_);
}

std::optional<std::span<const uint8_t>> TurboJpegEncoder::encodeJpeg(const ImageView& image, double quality) {
    if (!compressor_ || !image.pixels || image.width <= 0 || image.height <= 0) return std::nullopt;
    if (!(quality >= 0)) quality = 0;
    const int percent = std::clamp(static_cast<int>(std::lround(std::min(quality, 1.0) * 100)), 1, 100);
    // Sized once for the worst case of the largest frame so far, so the
    // compressor never has to grow it.
    const unsigned long needed = tjBufSize(image.width, image.height, TJSAMP_420);
    if (needed > capacity_) {
        if (buffer_) tjFree(buffer_);
        buffer_ = tjAlloc(static_cast<int>(needed));
        capacity_ = buffer_ ? needed : 0;
        if (!buffer_) return std::nullopt;
    }
    unsigned long size = capacity_;
    if (tjCompress2(compressor_, image.pixels, image.width, static_cast<int>(image.stride), image.height, TJPF_BGRX,
                    &buffer_, &size, TJSAMP_420, percent, TJFLAG_NOREALLOC) != 0)
        return std::nullopt;
    return std::span<const uint8_t>(buffer_, size);
}

}  // namespace kestrim::x11
