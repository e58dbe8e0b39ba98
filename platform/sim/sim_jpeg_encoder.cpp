#include "platform/sim/sim_jpeg_encoder.h"

#include <cstdio>

namespace kestrim {

std::string SimJpegEncoder::describe(int width, int height, double quality) {
    char text[64];
    std::snprintf(text, sizeof text, "jpeg %dx%d q=%.2f", width, height, quality);
    return text;
}

void SimJpegEncoder::failNext(int count) {
    std::lock_guard guard(lock_);
    failures_ = count;
}

int SimJpegEncoder::encodeCount() const {
    std::lock_guard guard(lock_);
    return encodes_;
}

std::optional<std::span<const uint8_t>> SimJpegEncoder::encodeJpeg(const ImageView& image, double quality) {
    std::lock_guard guard(lock_);
    ++encodes_;
    if (failures_ > 0) {
        --failures_;
        return std::nullopt;
    }
    bytes_ = describe(image.width, image.height, quality);
    return std::span(reinterpret_cast<const uint8_t*>(bytes_.data()), bytes_.size());
}

}  // namespace kestrim
