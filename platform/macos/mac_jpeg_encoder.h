#pragma once

#import <CoreImage/CoreImage.h>
#import <Foundation/Foundation.h>

#include "platform/jpeg_encoder.h"

namespace kestrim::macos {

// JPEG through CoreImage and ImageIO. A captured frame's pixel buffer is
// rendered into a CGImage by one hardware CIContext, made once, without a
// CPU lock; only where that fails are its pixels locked for the CPU, and
// wrapped as a CGImage where they lie until the JPEG is written. Pixels
// without a pixel buffer of their own are wrapped the same way. An ImageIO
// destination of the JPEG type writes the image at the requested lossy
// quality into one buffer that serves every frame.
//
// Threads: as JpegEncoder's. Each call drains an autorelease pool of its own.
class MacJpegEncoder final : public JpegEncoder {
public:
    MacJpegEncoder();

    std::optional<std::span<const uint8_t>> encodeJpeg(const ImageView& image, double quality) override;

private:
    CGImageRef render(CVPixelBufferRef buffer, const ImageView& image);
    std::optional<std::span<const uint8_t>> encode(CGImageRef image, double quality);
    bool writeJpeg(CGImageRef image, double quality);

    CIContext* context_;
    NSMutableData* jpeg_;
};

}  // namespace kestrim::macos
