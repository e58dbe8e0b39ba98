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

}  // namespace

MacJpegEncoder::MacJpegEncoder()
    : context_([[CIContext alloc] initWithOptions:@{kCIContextUseSoftwareRenderer : @NO}]),
      jpeg_([[NSMutableData alloc] init]) {}

std::optional<std::span<const uint8_t>> MacJpegEncoder::encodeJpeg(const ImageView& image, double quality) {
    @autoreleasepool {
        CGImageRef rendered = createImage(image);
        if (!rendered) return std::nullopt;
        const bool written = writeJpeg(rendered, quality);
        CGImageRelease(rendered);
        if (!written) return std::nullopt;
        return std::span<const uint8_t>(static_cast<const uint8_t*>(jpeg_.bytes), jpeg_.length);
    }
}

// Retained: the caller releases it.
CGImageRef MacJpegEncoder::createImage(const ImageView& image) {
    if (!image.platformBuffer) return wrapPixels(image);
    auto buffer = static_cast<CVPixelBufferRef>(const_cast<void*>(image.platformBuffer));
    CIImage* frame = [[CIImage alloc] initWithCVPixelBuffer:buffer];
    if (!frame) return nullptr;
    return [context_ createCGImage:frame fromRect:CGRectMake(0, 0, image.width, image.height)];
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
