#pragma once

#include "platform/jpeg_encoder.h"

namespace kestrim::x11 {

// JPEG through libjpeg-turbo: BGRX in, 4:2:0 chroma, quality the 0..1 value
// times 100, rounded. One compressor and one output buffer serve every frame.
class TurboJpegEncoder final : public JpegEncoder {
public:
    TurboJpegEncoder();
    ~TurboJpegEncoder() override;
    TurboJpegEncoder(const TurboJpegEncoder&) = delete;
    TurboJpegEncoder& operator=(const TurboJpegEncoder&) = delete;

    std::optional<std::span<const uint8_t>> encodeJpeg(const ImageView& image, double quality) override;

private:
    void* compressor_;  // a tjhandle
    unsigned char* buffer_ = nullptr;
    unsigned long capacity_ = 0;
};

}  // namespace kestrim::x11
