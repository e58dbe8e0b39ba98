#pragma once

#include <CoreGraphics/CoreGraphics.h>
#include <CoreVideo/CoreVideo.h>
#include <Foundation/Foundation.h>

typedef NSString* CIContextOption;
extern CIContextOption const kCIContextUseSoftwareRenderer;

@interface CIImage : NSObject
- (instancetype)initWithCVPixelBuffer:(CVPixelBufferRef)pixelBuffer;
@end

@interface CIContext : NSObject
- (instancetype)initWithOptions:(NSDictionary<CIContextOption, id>*)options;
// The image is returned retained: release it with CGImageRelease.
- (CGImageRef)createCGImage:(CIImage*)image fromRect:(CGRect)fromRect;
@end
