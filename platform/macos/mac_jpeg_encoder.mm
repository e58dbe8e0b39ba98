#include "platform/macos/mac_jpeg_encoder.h"

#import <ImageIO/ImageIO.h>
#import <UniformTypeIdentifiers/UniformTypeIdentifiers.h>

namespace kestrim::macos {
namespace {

// BGRX rows as they lie in memory, read in place while the image lives.
CGImageRef wrapPixels(const ImageView& image) {
    if (!image.pixels || image.width <= 0 || image.height <= 0) return nullptr;
    const size_t width = static_cast<size_t>(image.width);
    const size_t height = static_cast<size_t>(image.height);
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, image.pixels, image.stride * height, nullptr);
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    const CGBitmapInfo layout = static_cast<CGBitmapInfo>(kCGBitmapByteOrder32Little) |
                                static_cast<CGBitmapInfo>(kCGImageAlphaNoneSkipFirst);
    CGImageRef wrapped = CGImageCreate(width, height, 8, 32, image.stride, space, layout, provider, nullptr, false,
                                       kCGRenderingIntentDefault);
    CGColorSpaceRelease(space);
    CGDataProviderRelease(provider);
    return wrapped;
}

// A pixel buffer's memory, locked for reading on the CPU while the view
// lives; the image has no pixels when the buffer cannot be locked.
class LockedPixels {
public:
    explicit LockedPixels(CVPixelBufferRef buffer) : buffer_(buffer) {
        if (CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly) != kCVReturnSuccess) return;
        locked_ = true;
        image_.pixels = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
        image_.width = static_cast<int>(CVPixelBufferGetWidth(buffer));
        image_.height = static_cast<int>(CVPixelBufferGetHeight(buffer));
        image_.stride = CVPixelBufferGetBytesPerRow(buffer);
    }
    ~LockedPixels() {
        if (locked_) CVPixelBufferUnlockBaseAddress(buffer_, kCVPixelBufferLock_ReadOnly);
    }
    LockedPixels(const LockedPixels&) = delete;
    LockedPixels& operator=(const LockedPixels&) = delete;

    const ImageView& image() const { return image_; }

private:
    CVPixelBufferRef buffer_;
    bool locked_ = false;
    ImageView image_;
};

}  // namespace

MacJpegEncoder::MacJpegEncoder()
    : context_([[CIContext alloc] initWithOptions:@{kCIContextUseSoftwareRenderer : @NO}]),
      jpeg_([[NSMutableData alloc] init]) {}

std::optional<std::span<const uint8_t>> MacJpegEncoder::encodeJpeg(const ImageView& image, double quality) {
    @autoreleasepool {
        if (!image.platformBuffer) return encode(wrapPixels(image), quality);
        auto buffer = static_cast<CVPixelBufferRef>(const_cast<void*>(image.platformBuffer));
        if (CGImageRef rendered = render(buffer, image)) return encode(rendered, quality);
        // CoreImage could not render it: read the pixels on the CPU instead,
        // locked only until the JPEG is written.
        const LockedPixels locked(buffer);
        return encode(wrapPixels(locked.image()), quality);
    }
}

// Rendered on the GPU, which needs no CPU lock of the buffer. Retained: the
// caller releases it.
CGImageRef MacJpegEncoder::render(CVPixelBufferRef buffer, const ImageView& image) {
    CIImage* frame = [[CIImage alloc] initWithCVPixelBuffer:buffer];
    if (!frame) return nullptr;
    return [context_ createCGImage:frame fromRect:CGRectMake(0, 0, image.width, image.height)];
}

// Takes over `image` and releases it.
std::optional<std::span<const uint8_t>> MacJpegEncoder::encode(CGImageRef image, double quality) {
    if (!image) return std::nullopt;
    const bool written = writeJpeg(image, quality);
    CGImageRelease(image);
    if (!written) return std::nullopt;
    return std::span<const uint8_t>(static_cast<const uint8_t*>(jpeg_.bytes), jpeg_.length);
}

bool MacJpegEncoder::writeJpeg(CGImageRef image, double quality) {
    jpeg_.length = 0;
    CGImageDestinationRef destination = CGImageDestinationCreateWithData(
        (__bridge CFMutableDataRef)jpeg_, (__bridge CFStringRef)UTTypeJPEG.identifier, 1, nullptr);
    if (!destination) return false;
    NSDictionary* properties = @{(__bridge NSString*)kCGImageDestinationLossyCompressionQuality : @(quality)};
    CGImageDestinationAddImage(destination, image, (__bridge CFDictionaryRef)properties);
    const bool finished = CGImageDestinationFinalize(destination);
    CFRelease(destination);
    return finished;
}

}  // namespace kestrim::macos
