#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/jpeg_encoder.h"

namespace kestrim {

// A stand-in encoder for tests: its "JPEG" is a readable line such as
// "jpeg 752x490 q=0.80", and it can be told to fail.
class SimJpegEncoder final : public JpegEncoder {
public:
    static std::string describe(int width, int height, double quality);

    // The next `count` encodes fail.
    void failNext(int count);
    // How many images it was asked to encode, failures included.
    int encodeCount() const;

    std::optional<std::span<const uint8_t>> encodeJpeg(const ImageView& image, double quality) override;

private:
    mutable std::mutex lock_;
    int failures_ = 0;
    int encodes_ = 0;
    std::string bytes_;
};

}  // namespace kestrim
