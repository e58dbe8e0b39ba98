#pragma once

#include <macos_availability.h>
#include <CoreGraphics/CoreGraphics.h>
#include <CoreVideo/CoreVideo.h>
#include <Foundation/Foundation.h>

typedef NSString* CIContextOption;
extern CIContextOption const kCIContextUseSoftwareRenderer MACOS_INTRODUCED(10.4);

MACOS_INTRODUCED(10.4)
@interface CIImage : NSObject
- (instancetype)initWithCVPixelBuffer:(CVPixelBufferRef)pixelBuffer MACOS_INTRODUCED(10.11);
@end

MACOS_INTRODUCED(10.4)
@interface CIContext : NSObject
- (instancetype)initWithOptions:(NSDictionary<CIContextOption, id>*)options MACOS_INTRODUCED(10.4);
// The image is returned retained: release it with CGImageRelease.
- (CGImageRef)createCGImage:(CIImage*)image fromRect:(CGRect)fromRect MACOS_INTRODUCED(10.4);
@end
